# Signs one Windows file in place (Authenticode, SHA-256), with the settings that
# cmake/Signing.cmake wrote at configure time:
#   cmake -DSETTINGS=<build>/signing/settings.cmake -DFILE=<file> -P sign.cmake
# Run after each link of a shipped executable, and by makensis on the uninstaller and the
# installer. osslsigncode reads the password from its file: it never appears on a command
# line, where the build's logs would show it.

foreach(variable SETTINGS FILE)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "sign.cmake: -D${variable}=... is missing")
  endif()
endforeach()
include(${SETTINGS})

# osslsigncode cannot write over its input: the signed copy replaces the file only when whole,
# so a failure never leaves a half-written file that looks built.
set(signed "${FILE}.signed")
file(REMOVE "${signed}")
set(timestamp)
if(SIGN_TIMESTAMP_URL)
  set(timestamp -ts ${SIGN_TIMESTAMP_URL})
endif()
execute_process(
  COMMAND ${SIGN_TOOL} sign -pkcs12 ${SIGN_PKCS12} -readpass ${SIGN_PASSWORD_FILE}
          -h sha256 -n ${SIGN_DESCRIPTION} ${timestamp} -in ${FILE} -out ${signed}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT EXISTS "${signed}")
  file(REMOVE "${signed}")
  string(STRIP "${output}" output)
  message(FATAL_ERROR "signing ${FILE} failed (osslsigncode ${result}):\n${output}")
endif()
file(RENAME "${signed}" "${FILE}")
cmake_path(GET FILE FILENAME name)
message(STATUS "Signed ${name}")
