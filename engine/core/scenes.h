#pragma once
// The build list and scene loading. A load is requested at any time and applied at the end
// of the frame; objects kept across loads survive, every other object is destroyed.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Runtime;

struct SceneInfo {
    std::string name;
    int buildIndex = -1;  // -1: not in the build list (a scene built in code)
};

// Turns a scene name into a function that builds it. It returns no builder, with the reason
// in `error`, when the scene cannot be loaded; the running scene then stays as it is.
using SceneBuilder = std::function<void(Runtime&)>;
using SceneSource = std::function<std::optional<SceneBuilder>(Runtime&, const std::string& name,
                                                              std::string& error)>;

class Scenes {
public:
    explicit Scenes(Runtime& runtime) : runtime_(runtime) {}

    void SetBuildList(std::vector<std::string> sceneNames) { buildList_ = std::move(sceneNames); }
    const std::vector<std::string>& buildList() const { return buildList_; }
    int BuildIndexOf(std::string_view name) const;
    void SetSource(SceneSource source) { source_ = std::move(source); }

    // Requests a load at the end of this frame; a later request in the same frame wins.
    void LoadScene(std::string_view name);
    void LoadScene(int buildIndex);
    const SceneInfo& GetActiveScene() const { return active_; }
    bool loadPending() const { return pending_.has_value(); }
    // True while a loading scene's objects are made and awakened: its static world is not
    // whole yet. Services hear OnSceneLoaded after.
    bool loading() const { return loading_; }

    // Names the scene of objects built in code (tests, the demo).
    void SetActiveSceneInfo(SceneInfo info) { active_ = std::move(info); }

    // Loads a scene now (start of a run); false, with the error logged, when it fails.
    bool LoadNow(const std::string& name);

private:
    friend class Runtime;
    void ApplyPending();

    Runtime& runtime_;
    std::vector<std::string> buildList_;
    SceneSource source_;
    SceneInfo active_;
    std::optional<std::string> pending_;
    bool loading_ = false;
};

}  // namespace engine
