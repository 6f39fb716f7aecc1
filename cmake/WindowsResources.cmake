include(${CMAKE_CURRENT_LIST_DIR}/Signing.cmake)
set(KORVALIS_PE_CHECKSUM_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/../desktop/windows/pe_checksum.py)
cmake_path(NORMAL_PATH KORVALIS_PE_CHECKSUM_SCRIPT)

# korvalis_windows_resources(<target> [DESCRIPTION <text>]): gives a Windows executable its
# icon, version resource and application manifest, all taken from the configuration
# (cmake/AppConfig.cmake), with DESCRIPTION as its FileDescription instead of the package's
# description (a companion tool must not read like the program in Task Manager),
# and registers the test that reads them back from the built file under Wine. When a
# code-signing certificate is configured (cmake/Signing.cmake), the file is signed after each
# link too: every executable we ship passes here, and Windows names its publisher only from
# the signature. Nothing happens on other systems, so callers need no condition of their own.
function(korvalis_windows_resources target)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESCRIPTION" "")
  set(description "${KORVALIS_DESCRIPTION}")
  if(arg_DESCRIPTION)
    set(description "${arg_DESCRIPTION}")
  endif()
  set(templates ${PROJECT_SOURCE_DIR}/desktop/windows)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)

  get_target_property(output_name ${target} OUTPUT_NAME)
  if(NOT output_name)
    set(output_name ${target})
  endif()
  set(RC_INTERNAL_NAME ${output_name})
  set(RC_ORIGINAL_FILENAME ${output_name}.exe)
  set(RC_VERSION_COMMAS
      "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(RC_VERSION_TEXT
      "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  # The program carries the bare identifier; a companion tool gets its own name under it.
  if(output_name STREQUAL PROJECT_NAME)
    set(RC_ASSEMBLY_NAME ${KORVALIS_IDENTIFIER})
  else()
    set(RC_ASSEMBLY_NAME ${KORVALIS_IDENTIFIER}.${output_name})
  endif()
  set(RC_ICON ${PROJECT_SOURCE_DIR}/desktop/${KORVALIS_ICON_ICO})
  set(RC_MANIFEST ${out}.manifest)
  # The resource script is read as UTF-8 (#pragma code_page in the template); the strings
  # are escaped for its string syntax only.
  foreach(field PRODUCT_NAME AUTHOR)
    string(REPLACE "\"" "\"\"" RC_${field} "${KORVALIS_${field}}")
  endforeach()
  string(REPLACE "\"" "\"\"" RC_DESCRIPTION "${description}")

  configure_file(${templates}/app.manifest.in ${out}.manifest @ONLY)
  configure_file(${templates}/resources.rc.in ${out}.rc @ONLY)
  target_sources(${target} PRIVATE ${out}.rc)
  # windres does not see through the script to the files it pulls in.
  set_property(SOURCE ${out}.rc APPEND PROPERTY OBJECT_DEPENDS ${RC_ICON} ${out}.manifest)
  # The PE checksum after the last change to the file, before its signing.
  find_program(PYTHON3_EXECUTABLE python3 REQUIRED)
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND ${PYTHON3_EXECUTABLE} ${KORVALIS_PE_CHECKSUM_SCRIPT}
                             $<TARGET_FILE:${target}>
                     VERBATIM)
  korvalis_sign_after_build(${target})

  if(KORVALIS_TESTS)
    add_test(NAME ${target}_resources COMMAND windows_resources_test --gtest_brief=1)
    set_tests_properties(${target}_resources PROPERTIES ENVIRONMENT
      "KORVALIS_SOURCE_DIR=${PROJECT_SOURCE_DIR};KORVALIS_RESOURCE_EXE=$<TARGET_FILE:${target}>;KORVALIS_RESOURCE_KIND=program")
  endif()
endfunction()
