#pragma once
// OpenGL for the renderer: libepoxy's loader for GL 3.3 core on the desktop, GL ES 3.0
// (WebGL 2) in the browser. The renderer keeps to what both have.

#if defined(__EMSCRIPTEN__)
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif
