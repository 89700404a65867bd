# Every third-party library comes from Debian's archive (scripts/setup installs them); the
# browser build's are built from Debian's source packages (cmake/WebDependencies.cmake).
if(EMSCRIPTEN)
    include(${CMAKE_CURRENT_LIST_DIR}/WebDependencies.cmake)
    return()
endif()

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(glm REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(CLI11 REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenAL REQUIRED)

# Bullet's own CMake config file is broken on Debian; its .pc file is not.
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)

# Recast/Detour ship neither a config file nor a .pc file.
find_path(RECAST_INCLUDE_DIR Recast.h PATH_SUFFIXES recastnavigation REQUIRED)
foreach(lib Recast Detour DetourCrowd)
    find_library(${lib}_LIBRARY ${lib} REQUIRED)
    add_library(recast::${lib} UNKNOWN IMPORTED)
    set_target_properties(recast::${lib} PROPERTIES
        IMPORTED_LOCATION ${${lib}_LIBRARY}
        INTERFACE_INCLUDE_DIRECTORIES ${RECAST_INCLUDE_DIR})
endforeach()

if(BACKSTREETS_WINDOW)
    find_package(SDL2 REQUIRED)
    pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
    pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
    pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
endif()

if(BACKSTREETS_TESTS)
    find_package(GTest REQUIRED)
endif()
if(BACKSTREETS_BENCH)
    find_package(benchmark REQUIRED)
endif()
