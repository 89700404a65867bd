/*
 * Bakes the listed scenes one after another, each in a runtime of its own that has services,
 * silent audio, game components and content set up before BakeScene is called. A scene that fails
 * to bake is reported and counted, and the rest still run; the exit code is a failure if the count
 * is not zero.
 */
#include "app/bake.h"

#include <filesystem>
#include <ostream>

#include "app/app_main.h"
#include "app/content_location.h"
#include "engine/assets/assets.h"
#include "engine/assets/component_registry.h"
#include "engine/audio/audio.h"
#include "engine/core/runtime.h"
#include "engine/navigation/navigation.h"
#include "engine/services/frame_services.h"
#include "game/register.h"

namespace app {

int RunBake(const AppOptions& options, std::ostream& out, std::ostream& err) {
    std::string contentError;
    const std::filesystem::path content = FindContentDirectory(options.content, contentError);
    if (content.empty()) {
        err << "backstreets bake: " << contentError << "\n";
        return kExitFailure;
    }
    int failures = 0;
    for (const std::string& scene : options.bakeScenes) {
        // A fresh run per scene, so one scene's objects never reach another's mesh.
        engine::Runtime runtime(engine::RuntimeOptions{.seed = options.seed, .echoLog = true});
        engine::CreateFrameServices(runtime);
        runtime.Get<engine::Audio>().OpenSilent();
        game::RegisterGameComponents(runtime.Get<engine::ComponentRegistry>());
        UseContentDirectory(runtime, content);
        runtime.Get<engine::Navigation>().loadSceneNavMesh = false;
        std::string error;
        // Unlike a failed bake this ends the whole command: the content directory is the same for
        // each scene, so the next would meet the same assets.
        if (!runtime.Get<engine::Assets>().Install(error)) {
            err << "backstreets bake: " << error << "\n";
            return kExitFailure;
        }
        std::filesystem::path written;
        if (engine::BakeScene(runtime, scene, written, error)) {
            out << "baked " << scene << " -> " << written.string() << "\n";
        } else {
            err << "backstreets bake: " << scene << ": " << error << "\n";
            ++failures;
        }
    }
    return failures == 0 ? 0 : kExitFailure;
}

}  // namespace app
