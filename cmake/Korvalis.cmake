# Project-wide build settings and helpers.

include(${CMAKE_CURRENT_LIST_DIR}/WindowsResources.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/EmbedFile.cmake)

macro(korvalis_compile_settings)
  # C and C++ only: the resource compiler (windres) takes none of these.
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-Wall;-Wextra;-Werror>")
  if(KORVALIS_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
  endif()
  if(KORVALIS_FUZZ)
    # Coverage instrumentation for every library, so that libFuzzer steers by the code
    # under test and not only by the fuzz target's own file.
    add_compile_options(-fsanitize=fuzzer-no-link)
  endif()
  if(MINGW)
    # One self-contained .exe: no libstdc++/winpthread DLLs to hunt for under Wine or on a till.
    add_link_options(-static -static-libgcc -static-libstdc++)
  endif()
endmacro()

# korvalis_add_test(NAME <name> SOURCES <files...> LIBS <targets...>)
# One test executable, registered with CTest as one test. When cross-compiling,
# CTest runs it through CMAKE_CROSSCOMPILING_EMULATOR (Wine).
function(korvalis_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT KORVALIS_TESTS)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_brief=1)
  set_tests_properties(${T_NAME} PROPERTIES
    ENVIRONMENT "KORVALIS_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# korvalis_add_fuzzer(NAME <name> SOURCES <files...> LIBS <targets...> [DICT <file>])
# DICT: a libFuzzer dictionary of the input's tokens, copied beside the executable as
# <name>.dict, where the fuzz stage of scripts/test finds it.
function(korvalis_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;DICT" "SOURCES;LIBS" ${ARGN})
  if(NOT KORVALIS_FUZZ)
    return()
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  if(F_DICT)
    get_filename_component(dict "${F_DICT}" ABSOLUTE)
    add_custom_command(TARGET ${F_NAME} POST_BUILD
                       COMMAND ${CMAKE_COMMAND} -E copy_if_different "${dict}"
                               "$<TARGET_FILE:${F_NAME}>.dict")
  endif()
endfunction()

# korvalis_add_benchmark(NAME <name> SOURCES <files...> LIBS <targets...>)
function(korvalis_add_benchmark)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT KORVALIS_BENCH)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()
