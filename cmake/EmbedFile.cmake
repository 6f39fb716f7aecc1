# Files built into the executables: each becomes a constant at build time, a
# `const std::string_view` whose bytes are the file's bytes exactly (no terminator counted).
#
# Included, this file gives the build one function:
#   korvalis_embed_file(<target> <file> <namespace> <name>)
# which adds to <target> a generated source defining `<namespace>::<name>`; whoever reads it
# declares `extern const std::string_view <name>;` in that namespace. Editing the file
# rebuilds just its constant.
#
# Run as a script (cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DNAMESPACE=<ns> -DNAME=<id>
# -P EmbedFile.cmake), it writes that source. The bytes are a string literal of \x escapes:
# every escape is followed by another backslash or the closing quote, so no escape can
# swallow the next byte, and the view is constant-initialised (no start-up order to worry
# about).

if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(KORVALIS_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

  function(korvalis_embed_file target input namespace name)
    get_filename_component(input "${input}" ABSOLUTE)
    set(output "${CMAKE_CURRENT_BINARY_DIR}/embedded/${name}.cpp")
    add_custom_command(
      OUTPUT "${output}"
      COMMAND "${CMAKE_COMMAND}" "-DINPUT=${input}" "-DOUTPUT=${output}"
              "-DNAMESPACE=${namespace}" "-DNAME=${name}" "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}"
              -P "${KORVALIS_EMBED_SCRIPT}"
      DEPENDS "${input}" "${KORVALIS_EMBED_SCRIPT}"
      COMMENT "Embedding ${name}"
      VERBATIM)
    target_sources(${target} PRIVATE "${output}")
  endfunction()
  return()
endif()

foreach(required INPUT OUTPUT NAMESPACE NAME SOURCE_DIR)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "EmbedFile.cmake: ${required} is not set")
  endif()
endforeach()

file(SIZE "${INPUT}" size)
if(size EQUAL 0)
  message(FATAL_ERROR "EmbedFile.cmake: ${INPUT} is empty")
endif()
file(READ "${INPUT}" hex HEX)
# 32 bytes (64 hex digits) per line.
string(REPEAT "[0-9a-f]" 64 line_of_hex)
string(REGEX REPLACE "(${line_of_hex})" "\\1\n" lines "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" lines "${lines}")
string(REGEX REPLACE "\n$" "" lines "${lines}")
string(REPLACE "\n" "\"\n    \"" lines "${lines}")

# A file of the build tree (a configured copy) is named from there.
file(RELATIVE_PATH shown "${SOURCE_DIR}" "${INPUT}")
if(shown MATCHES "^\\.\\./")
  set(shown "${INPUT}")
endif()
set(text "// Generated from ${shown} by cmake/EmbedFile.cmake: edit the source file instead.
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
