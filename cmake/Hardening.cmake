# What we ship on Linux carries the distribution's own hardening, as every Debian package
# does: dpkg-buildflags with all its hardening features (format checks, _FORTIFY_SOURCE,
# the strong stack protector, read-only relocations bound at start; the compiler's default
# PIE is kept). Asked of dpkg-buildflags rather than written here, so that the flags follow
# the distribution's policy of the day.
#
# Only the hardening is taken: the optimisation and debug options dpkg-buildflags adds are
# stripped (the build type chooses those), through its documented *_MAINT_STRIP variables.

function(korvalis_distribution_hardening)
  if(CMAKE_CROSSCOMPILING OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    message(FATAL_ERROR "KORVALIS_HARDENING takes Debian's flags: a native Linux build only")
  endif()
  if(KORVALIS_SANITIZE OR KORVALIS_FUZZ)
    # _FORTIFY_SOURCE and the sanitizers each replace the same library calls.
    message(FATAL_ERROR "KORVALIS_HARDENING is for the shipped build, not a sanitized one")
  endif()
  find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
  foreach(kind CPPFLAGS CXXFLAGS CFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env
              DEB_BUILD_MAINT_OPTIONS=hardening=+all
              "DEB_CFLAGS_MAINT_STRIP=-g -O2" "DEB_CXXFLAGS_MAINT_STRIP=-g -O2"
              ${DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE value
      OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed (${status})")
    endif()
    separate_arguments(value UNIX_COMMAND "${value}")
    set(flags_${kind} ${value})
  endforeach()
  # Debian 12's dpkg-buildflags predates two protections that hardening-check asks for and
  # that later Debian releases add to the same list: stack clash protection and control-flow
  # protection (CET branch and return tracking, amd64).
  include(CheckCXXCompilerFlag)
  foreach(flag -fstack-clash-protection -fcf-protection=full)
    if(NOT "${flag}" IN_LIST flags_CXXFLAGS)
      string(MAKE_C_IDENTIFIER "korvalis_has${flag}" supported)
      check_cxx_compiler_flag(${flag} ${supported})
      if(${supported})
        list(APPEND flags_CXXFLAGS ${flag})
        list(APPEND flags_CFLAGS ${flag})
      endif()
    endif()
  endforeach()
  foreach(flag IN LISTS flags_CPPFLAGS flags_CXXFLAGS)
    add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${flag}>")
  endforeach()
  foreach(flag IN LISTS flags_CPPFLAGS flags_CFLAGS)
    add_compile_options("$<$<COMPILE_LANGUAGE:C>:${flag}>")
  endforeach()
  add_link_options(${flags_LDFLAGS})
  list(JOIN flags_CPPFLAGS " " shown_preprocess)
  list(JOIN flags_CXXFLAGS " " shown_compile)
  list(JOIN flags_LDFLAGS " " shown_link)
  message(STATUS "Hardening: ${shown_preprocess} ${shown_compile}; linking ${shown_link} "
                 "(dpkg-buildflags, with stack clash and CET protection added)")
endfunction()
