/*
 * Turns a pair of shader sources into a linked GL program, or 0 with a message naming the program
 * and the stage that failed. BuildProgram compiles both stages through Compile, links them and
 * frees intermediate objects on each path. A GL context must be current, and the caller owns the
 * returned program.
 */
#include "engine/render/gl_program.h"

#include <vector>

#include "engine/platform/platform.h"

namespace engine {
namespace {

GLuint Compile(GLenum stage, const char* source, std::string& log) {
    GLuint shader = glCreateShader(stage);
    // The prelude goes first because a #version line must precede other shader code. The null
    // length array tells GL that both strings are null-terminated.
    const char* parts[] = {platform::ShaderPrelude(), source};
    glShaderSource(shader, 2, parts, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        // The extra zero byte keeps the text terminated even when the driver reports a log length
        // of 0.
        std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
        glGetShaderInfoLog(shader, length, nullptr, text.data());
        log = text.data();
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

GLuint BuildProgram(const char* name, const char* vertexSource, const char* fragmentSource,
                    std::string& error) {
    std::string log;
    GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource, log);
    if (!vs) {
        error = std::string(name) + " vertex shader: " + log;
        return 0;
    }
    GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentSource, log);
    if (!fs) {
        // Compile has already deleted its own failed shader, so only the vertex shader is left to
        // free.
        glDeleteShader(vs);
        error = std::string(name) + " fragment shader: " + log;
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Attached shaders are only marked for deletion and go when the program does, so the
    // link-failure path need not free them.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        GLint length = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
        glGetProgramInfoLog(program, length, nullptr, text.data());
        error = std::string(name) + " link: " + text.data();
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

}  // namespace engine
