# The browser build's libraries: built for wasm32 from Debian's source packages by
# scripts/web-deps into BACKSTREETS_WEB_DEPS (include/, lib/). Each gets the imported target
# the desktop build's find_package or pkg-config gives, so the rest of the build is the same.
if(NOT BACKSTREETS_WEB_DEPS OR NOT EXISTS ${BACKSTREETS_WEB_DEPS}/.done)
    message(FATAL_ERROR "BACKSTREETS_WEB_DEPS must name a prefix built by scripts/web-deps "
                        "(got '${BACKSTREETS_WEB_DEPS}'): use `make web`")
endif()
# Exceptions are on (without them the first throw stops the page); LLVM 14's libc++ has only
# <experimental/coroutine>, which it warns will go (engine/core/routine.h takes either).
add_compile_options(-fexceptions -Wno-deprecated-experimental-coroutine)
add_link_options(-fexceptions)
option(BACKSTREETS_WEB_NODE "Build the headless WebAssembly game for node (scenarios)" OFF)
if(BACKSTREETS_WEB_NODE)
    add_compile_definitions(BACKSTREETS_NODE)
endif()

set(WEB_INCLUDE ${BACKSTREETS_WEB_DEPS}/include)
set(WEB_LIB ${BACKSTREETS_WEB_DEPS}/lib)

function(web_library target)
    cmake_parse_arguments(ARG "" "" "LIBS;INCLUDES;DEFINES" ${ARGN})
    add_library(${target} INTERFACE IMPORTED GLOBAL)
    set(files)
    foreach(lib ${ARG_LIBS})
        list(APPEND files ${WEB_LIB}/lib${lib}.a)
    endforeach()
    set_target_properties(${target} PROPERTIES
        INTERFACE_LINK_LIBRARIES "${files}"
        INTERFACE_INCLUDE_DIRECTORIES "${ARG_INCLUDES}"
        INTERFACE_COMPILE_DEFINITIONS "${ARG_DEFINES}")
endfunction()

# No threads in the browser build (engine/platform/): an empty stand-in.
add_library(Threads::Threads INTERFACE IMPORTED GLOBAL)
web_library(fmt::fmt LIBS fmt INCLUDES ${WEB_INCLUDE})
web_library(glm::glm INCLUDES ${WEB_INCLUDE})
web_library(nlohmann_json::nlohmann_json INCLUDES ${WEB_INCLUDE})
web_library(CLI11::CLI11 INCLUDES ${WEB_INCLUDE})
web_library(SQLite::SQLite3 LIBS sqlite3 INCLUDES ${WEB_INCLUDE})
web_library(ZLIB::ZLIB LIBS z INCLUDES ${WEB_INCLUDE})
# Emscripten's own OpenAL over Web Audio (-lopenal).
add_library(OpenAL::OpenAL INTERFACE IMPORTED GLOBAL)
set_target_properties(OpenAL::OpenAL PROPERTIES INTERFACE_LINK_LIBRARIES "-lopenal")
web_library(PkgConfig::BULLET LIBS BulletSoftBody BulletDynamics BulletCollision LinearMath
            INCLUDES ${WEB_INCLUDE}/bullet)
foreach(lib Recast Detour DetourCrowd)
    web_library(recast::${lib} LIBS ${lib} INCLUDES ${WEB_INCLUDE}/recastnavigation)
endforeach()
web_library(SDL2::SDL2 LIBS SDL2 INCLUDES ${WEB_INCLUDE}/SDL2)
web_library(PkgConfig::IMGUI LIBS imgui INCLUDES ${WEB_INCLUDE}/imgui)
# stb's PNG writer (screenshots): Debian's libstb holds the implementation; here it is
# compiled from its header.
# (written only when it changes, so a warm build links nothing again)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/stb_image_write.c
     CONTENT "#define STB_IMAGE_WRITE_IMPLEMENTATION\n#include <stb_image_write.h>\n")
add_library(web_stb STATIC ${CMAKE_BINARY_DIR}/stb_image_write.c)
target_include_directories(web_stb PUBLIC ${WEB_INCLUDE}/stb)
add_library(PkgConfig::STB ALIAS web_stb)
# WebGL 2 comes with the link flags (-sMAX_WEBGL_VERSION=2); no loader.
add_library(PkgConfig::EPOXY INTERFACE IMPORTED GLOBAL)
