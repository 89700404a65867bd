#pragma once
// Content files: the build list, scene files and template files (formats in
// docs/content-rules.md, "Scene and template files").
//
// One per Runtime: runtime.Get<Assets>(). At start-up the app (or a test) calls Install,
// which reads <content root>/build.json into runtime.scenes and makes scene loads read
// <content root>/scenes/<Name>.json. A scene file is read, parsed and checked in full
// before anything of the running scene changes; a bad file is refused with one message,
// "<file>: <JSON path>: <reason>", and the running scene stays.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/core/ref.h"
#include "engine/core/scenes.h"
#include "engine/core/service.h"
#include "engine/core/type_info.h"

namespace engine {

class GameObject;
class Runtime;
struct TemplateCache;

class Assets : public Service {
public:
    // [Limit: objects of one scene, or of one template, with every template in it expanded]
    // Nested templates multiply: ten instances of a template of ten instances of ... reach
    // millions of objects from a few lines, so a file past this is refused before it is built.
    static constexpr size_t kMaxObjectsPerFile = 200000;
    // [Limit] An object's "position" (m), "rotation" (Euler angles, degrees) and "scale", on
    // each axis, as a file gives them (in the parent's space).
    static constexpr FieldRange kPositionRange{-1e5, 1e5};
    static constexpr FieldRange kRotationRange{-36000, 36000};
    static constexpr FieldRange kScaleRange{-1e4, 1e4};

    explicit Assets(Runtime& runtime);
    ~Assets() override;

    // Where content is read from: the run's ContentLocation, which every reader of content
    // asks (scenes, templates, the build list, animator controllers, sounds, baked navmeshes).
    void SetContentRoot(std::filesystem::path root);
    const std::filesystem::path& contentRoot() const;

    // LoadBuildList, InstallSceneSource and LoadAdsConfig. False, with the reason, for a bad
    // build list or ad settings file.
    bool Install(std::string& error);
    // Configures the Ads service from <content root>/ads.json when there is one; false, with
    // the reason, for a bad file.
    bool LoadAdsConfig(std::string& error);
    // Reads <content root>/build.json into runtime.scenes; on failure the list is unchanged.
    bool LoadBuildList(std::string& error);
    // Scene loads (runtime.scenes) read scene files from the content root from now on.
    void InstallSceneSource();

    // Reads and checks <content root>/scenes/<name>.json and returns the function that
    // builds it; nullopt, with the message, when the file is refused.
    std::optional<SceneBuilder> PrepareScene(const std::string& name, std::string& error);
    // The same for scene text; `fileLabel` names it in messages.
    std::optional<SceneBuilder> PrepareSceneText(const std::string& fileLabel,
                                                 std::string_view text, std::string& error);

    // The root of a template (<content root>/templates/<name>.json), loaded once on first
    // use and kept for the run; null, with the message, when the file is refused.
    GameObject* GetTemplate(std::string_view name, std::string& error);
    // The template name of a template root this loader made, else an empty string.
    std::string TemplateNameOf(const GameObject& object) const;

    // Objects of the active scene by their file id ("player" for "@player"), while they live.
    GameObject* FindById(std::string_view id) const;
    // The file id of an object of the active scene, else an empty string.
    std::string IdOf(const GameObject& object) const;

    struct Loader;  // the file reader; defined in scene_loader.cpp

private:
    friend struct Loader;

    Runtime& runtime_;
    std::unique_ptr<TemplateCache> templates_;
    std::unordered_map<std::string, Ref<GameObject>> sceneIds_;
    std::unordered_map<const Object*, std::string> idOfObject_;
};

}  // namespace engine
