# Turns one file into a C++ constant: a std::string_view named NAME in namespace
# NAMESPACE, whose bytes are the file's bytes exactly (no terminator counted).
# Usage: cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DNAMESPACE=<ns> -DNAME=<id> -P embed.cmake
#
# The bytes are written as a string literal of \x escapes: every escape is followed by
# another backslash or the closing quote, so no escape can swallow the next byte, and
# the view is constant-initialised (no start-up order to worry about).

foreach(required INPUT OUTPUT NAMESPACE NAME)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "embed.cmake: ${required} is not set")
  endif()
endforeach()

file(SIZE "${INPUT}" size)
if(size EQUAL 0)
  message(FATAL_ERROR "embed.cmake: ${INPUT} is empty")
endif()
file(READ "${INPUT}" hex HEX)
# 32 bytes (64 hex digits) per line.
string(REPEAT "[0-9a-f]" 64 line_of_hex)
string(REGEX REPLACE "(${line_of_hex})" "\\1\n" lines "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" lines "${lines}")
string(REGEX REPLACE "\n$" "" lines "${lines}")
string(REPLACE "\n" "\"\n    \"" lines "${lines}")

file(RELATIVE_PATH shown "${CMAKE_CURRENT_LIST_DIR}/../.." "${INPUT}")
set(text "// Generated from ${shown} by desktop/pages/embed.cmake: edit the source file instead.
#include <string_view>

namespace ${NAMESPACE} {

extern const std::string_view ${NAME};

namespace {
constexpr char ${NAME}_bytes[] =
    \"${lines}\";
static_assert(sizeof(${NAME}_bytes) == ${size} + 1);
}  // namespace

const std::string_view ${NAME}{${NAME}_bytes, ${size}};

}  // namespace ${NAMESPACE}
")
file(WRITE "${OUTPUT}.tmp" "${text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
