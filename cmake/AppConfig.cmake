# The program's identity, read from its configuration (desktop/app/app.json) at configure
# time. The program embeds that same file, so what the build stamps on the executables and
# the packages cannot disagree with what the program says of itself.

# korvalis_read_app_config(<app.json>) sets, in the caller's scope:
#   KORVALIS_VERSION       identity.version, numeric MAJOR.MINOR.PATCH (the project's version)
#   KORVALIS_PRODUCT_NAME  identity.product_name
#   KORVALIS_IDENTIFIER    identity.identifier
#   KORVALIS_AUTHOR        package.author
#   KORVALIS_DESCRIPTION   package.description (UTF-8)
#   KORVALIS_ICONS         build.icons: the icon files, relative to the application folder
#   KORVALIS_ICON_ICO      the .ico among them
# and reconfigures when the file changes.
function(korvalis_read_app_config app_json_file)
  file(READ ${app_json_file} app_json)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${app_json_file})
  string(JSON version GET "${app_json}" identity version)
  string(JSON package_version GET "${app_json}" package version)
  if(NOT package_version STREQUAL version)
    message(FATAL_ERROR "${app_json_file}: package.version ${package_version} differs from "
                        "identity.version ${version}")
  endif()
  # Windows version resources and Debian versions both need plain numbers here.
  if(NOT version MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
    message(FATAL_ERROR "${app_json_file}: version ${version} is not MAJOR.MINOR.PATCH")
  endif()
  set(KORVALIS_VERSION ${version} PARENT_SCOPE)
  string(JSON value GET "${app_json}" identity product_name)
  set(KORVALIS_PRODUCT_NAME ${value} PARENT_SCOPE)
  string(JSON value GET "${app_json}" identity identifier)
  set(KORVALIS_IDENTIFIER ${value} PARENT_SCOPE)
  string(JSON value GET "${app_json}" package author)
  set(KORVALIS_AUTHOR ${value} PARENT_SCOPE)
  string(JSON value GET "${app_json}" package description)
  set(KORVALIS_DESCRIPTION ${value} PARENT_SCOPE)
  string(JSON icon_count LENGTH "${app_json}" build icons)
  set(icons)
  set(ico)
  set(index 0)
  while(index LESS icon_count)
    string(JSON icon GET "${app_json}" build icons ${index})
    list(APPEND icons ${icon})
    if(icon MATCHES "\\.ico$")
      set(ico ${icon})
    endif()
    math(EXPR index "${index} + 1")
  endwhile()
  if(NOT ico)
    message(FATAL_ERROR "${app_json_file}: build.icons names no .ico file")
  endif()
  set(KORVALIS_ICONS ${icons} PARENT_SCOPE)
  set(KORVALIS_ICON_ICO ${ico} PARENT_SCOPE)
endfunction()
