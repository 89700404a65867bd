#include "engine/platform/platform.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#endif

namespace engine::platform {

GlContextVersion GlContext() {
    if constexpr (kBrowser) {
        return {3, 0, true, "WebGL 2 (OpenGL ES 3.0)"};
    } else {
        return {};
    }
}

const char* ShaderPrelude() {
    if constexpr (kBrowser) {
        return "#version 300 es\n"
               "precision highp float;\n"
               "precision highp int;\n"
               "precision highp sampler2DShadow;\n";
    } else {
        return "#version 330 core\n";
    }
}

const char* UiShaderVersion() {
    return kBrowser ? "#version 300 es" : "#version 330 core";
}

const char* StoreJournalMode() {
    return kWasm ? "DELETE" : "WAL";  // emscripten's files have no shared memory for a WAL
}

std::filesystem::path SavedDataMount() {
    return kBrowser ? std::filesystem::path("/saved") : std::filesystem::path();
}

#if defined(__EMSCRIPTEN__) && !defined(BACKSTREETS_NODE)

// The page's script (web/page.js) owns the IndexedDB folder: it mounts it before main() and
// runs the syncs, one at a time.
EM_JS(void, backstreets_persist_saved_data, (), {
    if (Module.persistSavedData) Module.persistSavedData();
});

void PersistSavedData() {
    backstreets_persist_saved_data();
}

bool SoundOutputPresent() {
    return true;  // Web Audio, started by the page at the first tap
}

namespace {

// The page has one game: the answerer of the running one (set and withdrawn by its window).
std::function<std::string()>& PageAnswer() {
    static std::function<std::string()> answer;
    return answer;
}

}  // namespace

void ServePageQueries(std::function<std::string()> answer) {
    PageAnswer() = std::move(answer);
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* backstreets_page_query() {
    static std::string reply;
    reply = PageAnswer() ? PageAnswer()() : std::string("{}");
    return reply.c_str();
}

namespace {

void CallFrame(void* argument) {
    auto* frame = static_cast<std::function<bool()>*>(argument);
    if (!(*frame)()) {
        emscripten_cancel_main_loop();
        delete frame;
    }
}

}  // namespace

void RunFrameLoop(std::function<bool()> frame) {
    // Owned by the loop until the frame says it is the last one.
    auto* owned = new std::function<bool()>(std::move(frame));
    // 0 frames per second: on the browser's animation frame. No simulated infinite loop: this
    // returns, and main() with it, leaving the runtime alive for the callbacks.
    emscripten_set_main_loop_arg(CallFrame, owned, 0, 0);
}

#else

void PersistSavedData() {}

// A sound server's socket, or a card the kernel knows. Asking OpenAL with neither makes the sound
// libraries below it print a page of errors on their way to failing; without both the game goes
// silent at once instead.
bool SoundOutputPresent() {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const char* chosen : {"ALSOFT_DRIVERS", "PULSE_SERVER"}) {
        if (const char* value = std::getenv(chosen); value && *value) return true;
    }
    if (const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR"); runtimeDir && *runtimeDir) {
        for (const char* socket : {"pulse/native", "pipewire-0"}) {
            if (fs::exists(fs::path(runtimeDir) / socket, ec)) return true;
        }
    }
    if (fs::exists("/run/pulse/native", ec)) return true;  // a system-wide server
    for (const auto& entry : fs::directory_iterator("/dev/snd", ec)) {
        if (entry.path().filename().string().starts_with("pcm")) return true;
    }
    return false;
}

void ServePageQueries(std::function<std::string()>) {}

void RunFrameLoop(std::function<bool()> frame) {
    while (frame()) {
    }
}

#endif

}  // namespace engine::platform
