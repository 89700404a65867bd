#pragma once
// What differs between the desktop and the browser build, and nothing else: the rest of the
// game is one source for both.
//
//   desktop: a blocking frame loop, saved progress in a folder, threads, GL 3.3 core
//   browser: the frame loop is a callback on the browser's frame, saved progress on
//            IndexedDB (a folder in memory, synced after each write and when the page
//            hides), no threads (what a thread does on the desktop is stepped from the frame),
//            WebGL 2 (GL ES 3.0)

#include <filesystem>
#include <functional>
#include <string>

namespace engine::platform {

// WebAssembly: the page's build, and the headless one that node runs for the scenarios
// (BACKSTREETS_NODE: the real file system, no page).
#if defined(__EMSCRIPTEN__)
inline constexpr bool kWasm = true;
#else
inline constexpr bool kWasm = false;
#endif
#if defined(__EMSCRIPTEN__) && !defined(BACKSTREETS_NODE)
inline constexpr bool kBrowser = true;
#else
inline constexpr bool kBrowser = false;
#endif

// Whether the build may start threads. Without them, work that a desktop thread does (the ads
// SDK's jobs, the navmesh bake's tiles) runs on the frame loop's own thread.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr bool kThreads = false;
#else
inline constexpr bool kThreads = true;
#endif

// The GL context the window asks for: 3.3 core on the desktop, ES 3.0 (WebGL 2) in the browser.
struct GlContextVersion {
    int major = 3;
    int minor = 3;
    bool es = false;
    const char* name = "OpenGL 3.3 core";
};
GlContextVersion GlContext();

// The first lines of every shader: the GLSL version and, for GL ES, default precisions.
// The shaders themselves are written once, in the subset GLSL 3.30 and GLSL ES 3.00 share.
const char* ShaderPrelude();

// The GLSL version line Dear ImGui's OpenGL back end is started with.
const char* UiShaderVersion();

// SQLite's journal mode for the settings store. The desktop uses a write-ahead log; the
// browser's files live in memory and reach IndexedDB only by a sync, where a write-ahead log
// and its shared-memory file could be caught half way by a killed tab: there (and in every
// WebAssembly build, whose files have no shared memory) a rollback journal, so that any
// synced state of the folder is a whole store.
const char* StoreJournalMode();

// Where saved progress lives when no --data-dir is given, or an empty path when the platform
// decides it itself (the browser's IndexedDB-backed folder).
std::filesystem::path SavedDataMount();

// Asks for the saved-progress folder to reach lasting storage: nothing on the desktop (every
// write is on disk when it commits); on the browser, a sync to IndexedDB (one at a time; a
// request during a sync is run after it).
void PersistSavedData();

// Runs `frame` until it returns false. The desktop loops here and returns afterwards; the
// browser calls it once per animation frame and returns at once: the caller must keep what
// `frame` refers to alive on its own (on the heap), and finish its run inside `frame`.
void RunFrameLoop(std::function<bool()> frame);

// Whether there is anything to play sound on. The desktop looks for a sound server's socket
// or a card the kernel knows; the browser always has Web Audio (started by the first tap).
bool SoundOutputPresent();

// The browser page's questions to the running game (its page test reads the scene, the money
// and where the controls are through Module.queryGame()): `answer` gives the reply, as JSON.
// Nothing on the desktop. An empty function withdraws it.
void ServePageQueries(std::function<std::string()> answer);

}  // namespace engine::platform
