# Helpers that give every target of our own the same standard and warnings. Include paths
# are relative to the repository root ("engine/core/runtime.h").

set(BACKSTREETS_WARNINGS -Wall -Wextra -Werror)
# g++ 12's -O2/-O3 flow analysis reports writes "past the end" inside libstdc++'s own string
# concatenation and vector indexing (GCC bugs 105329 and 105651, mended in 13): false alarms
# that would fail every optimised build of the tests.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(APPEND BACKSTREETS_WARNINGS -Wno-restrict -Wno-stringop-overflow)
endif()

# backstreets_library(NAME SOURCES ... [DEPS ...]): a static library of our own code.
function(backstreets_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${name} PRIVATE ${BACKSTREETS_WARNINGS})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# An executable of our own code linked with DEPS and the given framework libraries.
function(backstreets_executable name sources deps)
    add_executable(${name} ${sources})
    target_compile_options(${name} PRIVATE ${BACKSTREETS_WARNINGS})
    target_link_libraries(${name} PRIVATE ${deps} ${ARGN})
endfunction()

# backstreets_test(NAME SOURCES ... [DEPS ...] [LABELS ...]): a GoogleTest program registered
# with ctest. Tests run from the repository root so that they can read content/. The label
# "threads" marks the programs the ThreadSanitizer build runs.
function(backstreets_test name)
    if(NOT BACKSTREETS_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
    backstreets_executable(${name} "${ARG_SOURCES}" "${ARG_DEPS}" GTest::gtest GTest::gmock GTest::gtest_main)
    set(labels)
    if(ARG_LABELS)
        set(labels PROPERTIES LABELS "${ARG_LABELS}")
    endif()
    gtest_discover_tests(${name}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        ${labels})
endfunction()

# backstreets_bench(NAME SOURCES ... [DEPS ...]): a Google Benchmark program.
function(backstreets_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    backstreets_executable(${name} "${ARG_SOURCES}" "${ARG_DEPS}" benchmark::benchmark)
endfunction()
