#pragma once
// Small OpenGL helpers of the renderer (internal): shader programs and uniforms.

#include <string>

#include "engine/platform/gl.h"

namespace engine {

// Compiles and links a program from sources without a #version line (the platform's shader
// prelude comes first); 0 with the reason (stage and driver log) on failure.
GLuint BuildProgram(const char* name, const char* vertexSource, const char* fragmentSource,
                    std::string& error);

}  // namespace engine
