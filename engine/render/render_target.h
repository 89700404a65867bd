#pragma once
// An offscreen target of the renderer (internal).

#include "engine/platform/gl.h"

namespace engine {

// An offscreen target. Multisampled (samples > 0): colour and depth renderbuffers, resolved
// by a blit. Otherwise its colour is a texture, which the window samples to scale it: a
// shaded triangle over the window costs a software rasteriser a fraction of a scaling blit.
struct RenderTarget {
    GLuint framebuffer = 0, color = 0, depth = 0;
    bool colorIsTexture = false;
    int width = 0, height = 0, samples = 0;

    void Release() {
        if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
        if (color && colorIsTexture) glDeleteTextures(1, &color);
        if (color && !colorIsTexture) glDeleteRenderbuffers(1, &color);
        if (depth) glDeleteRenderbuffers(1, &depth);
        *this = {};
    }
    void Ensure(int w, int h, int s, bool withDepth) {
        if (framebuffer && w == width && h == height && s == samples && (depth != 0) == withDepth)
            return;
        Release();
        width = w;
        height = h;
        samples = s;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        colorIsTexture = s == 0;
        if (colorIsTexture) {
            glGenTextures(1, &color);
            glBindTexture(GL_TEXTURE_2D, color);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
        } else {
            glGenRenderbuffers(1, &color);
            glBindRenderbuffer(GL_RENDERBUFFER, color);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_RGBA8, w, h);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        }
        if (withDepth) {
            glGenRenderbuffers(1, &depth);
            glBindRenderbuffer(GL_RENDERBUFFER, depth);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_DEPTH_COMPONENT24, w, h);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        }
    }
};

}  // namespace engine
