# Authenticode signing of what the Windows build ships (the executables, the uninstaller and
# the installer), with osslsigncode and the owner's code-signing certificate:
#   KORVALIS_SIGN_PKCS12          the certificate and its private key, a PKCS#12 file
#   KORVALIS_SIGN_PASSWORD_FILE   a file holding the PKCS#12 file's password (one line)
#   KORVALIS_SIGN_TIMESTAMP_URL   optional: an RFC 3161 time-stamping authority, so that the
#                                 signatures stay valid after the certificate expires
# Without a certificate the build is unsigned. Only paths reach the build's commands and
# logs: the password is read from its file by osslsigncode itself.
#
# Sets KORVALIS_SIGNING (ON when signing), KORVALIS_SIGN_SETTINGS (the settings file the
# signing script reads) and KORVALIS_SIGN_DEPENDS (the files whose change calls for signing
# again), and defines korvalis_sign_command() and korvalis_sign_after_build().

set(KORVALIS_SIGNING OFF)
set(KORVALIS_SIGN_SETTINGS ${CMAKE_BINARY_DIR}/signing/settings.cmake)
set(KORVALIS_SIGN_DEPENDS)
set(korvalis_sign_script ${CMAKE_CURRENT_LIST_DIR}/../desktop/windows/sign.cmake)
cmake_path(NORMAL_PATH korvalis_sign_script)

if(WIN32)
  set(KORVALIS_SIGN_PKCS12 "" CACHE FILEPATH
      "Windows code-signing certificate with its private key (PKCS#12); empty: unsigned build")
  set(KORVALIS_SIGN_PASSWORD_FILE "" CACHE FILEPATH
      "File holding the password of KORVALIS_SIGN_PKCS12")
  set(KORVALIS_SIGN_TIMESTAMP_URL "" CACHE STRING
      "RFC 3161 time-stamping authority for the signatures (optional)")
  if(KORVALIS_SIGN_PKCS12)
    if(NOT KORVALIS_SIGN_PASSWORD_FILE)
      message(FATAL_ERROR "KORVALIS_SIGN_PKCS12 is set, KORVALIS_SIGN_PASSWORD_FILE is not: "
                          "name the file that holds the certificate's password")
    endif()
    foreach(variable KORVALIS_SIGN_PKCS12 KORVALIS_SIGN_PASSWORD_FILE)
      if(NOT EXISTS "${${variable}}" OR IS_DIRECTORY "${${variable}}")
        message(FATAL_ERROR "${variable}: no such file: ${${variable}}")
      endif()
    endforeach()
    if(KORVALIS_SIGN_TIMESTAMP_URL AND NOT KORVALIS_SIGN_TIMESTAMP_URL MATCHES "^https?://")
      message(FATAL_ERROR "KORVALIS_SIGN_TIMESTAMP_URL is not an http or https address: "
                          "${KORVALIS_SIGN_TIMESTAMP_URL}")
    endif()
    find_program(KORVALIS_OSSLSIGNCODE osslsigncode)
    if(NOT KORVALIS_OSSLSIGNCODE)
      message(FATAL_ERROR "signing needs osslsigncode (scripts/install-deps installs it)")
    endif()
    set(KORVALIS_SIGNING ON)
    cmake_path(ABSOLUTE_PATH KORVALIS_SIGN_PKCS12 OUTPUT_VARIABLE pkcs12)
    cmake_path(ABSOLUTE_PATH KORVALIS_SIGN_PASSWORD_FILE OUTPUT_VARIABLE password_file)
    # Bracket arguments: whatever a path holds is taken literally by the script.
    string(CONCAT settings
      "# Written by cmake/Signing.cmake at configure time; read by desktop/windows/sign.cmake.\n"
      "set(SIGN_TOOL [==[${KORVALIS_OSSLSIGNCODE}]==])\n"
      "set(SIGN_PKCS12 [==[${pkcs12}]==])\n"
      "set(SIGN_PASSWORD_FILE [==[${password_file}]==])\n"
      "set(SIGN_TIMESTAMP_URL [==[${KORVALIS_SIGN_TIMESTAMP_URL}]==])\n"
      "set(SIGN_DESCRIPTION [==[${KORVALIS_PRODUCT_NAME}]==])\n")
    # Written only when it changes, so that an unchanged configuration signs nothing again.
    file(CONFIGURE OUTPUT ${KORVALIS_SIGN_SETTINGS} CONTENT "${settings}")
    set(KORVALIS_SIGN_DEPENDS ${KORVALIS_SIGN_SETTINGS} ${pkcs12} ${password_file}
                              ${korvalis_sign_script})
    if(KORVALIS_SIGN_TIMESTAMP_URL)
      set(timestamp "timestamped by ${KORVALIS_SIGN_TIMESTAMP_URL}")
    else()
      set(timestamp "not timestamped (no KORVALIS_SIGN_TIMESTAMP_URL)")
    endif()
    message(STATUS "Code signing: the Windows executables, the uninstaller and the installer "
                   "are signed (Authenticode, SHA-256) with ${pkcs12}, ${timestamp}")
  else()
    foreach(variable KORVALIS_SIGN_PASSWORD_FILE KORVALIS_SIGN_TIMESTAMP_URL)
      if(${variable})
        message(FATAL_ERROR "${variable} is set but KORVALIS_SIGN_PKCS12 is not: "
                            "name the code-signing certificate too, or clear ${variable}")
      endif()
    endforeach()
    file(REMOVE ${KORVALIS_SIGN_SETTINGS})
    message(STATUS "Code signing: none, no certificate given (KORVALIS_SIGN_PKCS12): the "
                   "Windows executables and the installer are unsigned")
  endif()
endif()

# korvalis_sign_command(<out-var> <file>): the command that signs <file> in place, as a list.
function(korvalis_sign_command out_var file)
  set(${out_var} ${CMAKE_COMMAND} -DSETTINGS=${KORVALIS_SIGN_SETTINGS} -DFILE=${file}
                 -P ${korvalis_sign_script} PARENT_SCOPE)
endfunction()

# korvalis_sign_after_build(<target>): the target's file is signed each time it is linked,
# and linked again when the certificate or the settings change. Nothing when unsigned.
function(korvalis_sign_after_build target)
  if(NOT KORVALIS_SIGNING)
    return()
  endif()
  korvalis_sign_command(command $<TARGET_FILE:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD COMMAND ${command} VERBATIM)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${KORVALIS_SIGN_DEPENDS})
endfunction()
