# Helpers that give every target of our own the same standard and warnings.

set(BACKSTREETS_WARNINGS -Wall -Wextra -Werror)

# Sources named by a target must exist. While several people build modules side by side a
# missing file skips its target with a warning instead of stopping the whole configure;
# -DBACKSTREETS_STRICT_SOURCES=ON (CI) makes it an error.
option(BACKSTREETS_STRICT_SOURCES "A missing source file is an error" OFF)
function(backstreets_sources_exist result name)
    set(missing "")
    foreach(source ${ARGN})
        if(NOT IS_ABSOLUTE ${source})
            set(source ${CMAKE_CURRENT_SOURCE_DIR}/${source})
        endif()
        if(NOT EXISTS ${source})
            list(APPEND missing ${source})
        endif()
    endforeach()
    if(missing)
        if(BACKSTREETS_STRICT_SOURCES)
            message(FATAL_ERROR "${name}: missing source files: ${missing}")
        endif()
        message(WARNING "${name}: skipped, missing source files: ${missing}")
        set(${result} FALSE PARENT_SCOPE)
    else()
        set(${result} TRUE PARENT_SCOPE)
    endif()
endfunction()

# backstreets_library(NAME SOURCES ... [DEPS ...])
# A static library of our own code; include paths are relative to the repository root
# ("engine/core/runtime.h").
function(backstreets_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    backstreets_sources_exist(ok ${name} ${ARG_SOURCES})
    if(NOT ok)
        return()
    endif()
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${name} PRIVATE ${BACKSTREETS_WARNINGS})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# backstreets_test(NAME SOURCES ... [DEPS ...])
# A GoogleTest program registered with ctest. Tests run from the repository root so that
# they can read content/.
function(backstreets_test name)
    if(NOT BACKSTREETS_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    backstreets_sources_exist(ok ${name} ${ARG_SOURCES})
    if(NOT ok)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${BACKSTREETS_WARNINGS})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${name}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60)
endfunction()

# backstreets_bench(NAME SOURCES ... [DEPS ...])
function(backstreets_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    backstreets_sources_exist(ok ${name} ${ARG_SOURCES})
    if(NOT ok)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${BACKSTREETS_WARNINGS})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()
