#pragma once
// Small OpenGL helpers of the renderer (internal): shader programs and uniforms.

#include <string>

#include <epoxy/gl.h>

namespace engine {

// Compiles and links a program; 0 with the reason (stage and driver log) on failure.
GLuint BuildProgram(const char* name, const char* vertexSource, const char* fragmentSource,
                    std::string& error);

}  // namespace engine
