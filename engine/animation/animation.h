#pragma once
// Animation: the runtime's animation service. It loads and shares animator controllers and,
// each frame after Update and the scheduled calls, evaluates every enabled Animator (see
// animator.h for the steps).

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/animation/controller.h"
#include "engine/core/service.h"

namespace engine {

class Animator;
class Runtime;

class Animation : public Service {
public:
    explicit Animation(Runtime& runtime);

    void OnAnimate() override;

    // The named controller, read on first use and shared afterwards. On failure, null and
    // `error` (if given) says which file, where in it and why.
    std::shared_ptr<const AnimatorController> LoadController(std::string_view name,
                                                             std::string* error = nullptr);
    // Empty when the named controller loads, else the reason (for load-time checks).
    std::string CheckController(std::string_view name);

    size_t animatorCount() const { return animators_.size(); }

private:
    friend class Animator;
    void Register(Animator& animator);
    void Unregister(Animator& animator);

    Runtime& runtime_;
    std::vector<Animator*> animators_;  // enabled animators on active objects
    bool compactPending_ = false;
    struct CacheEntry {
        std::shared_ptr<const AnimatorController> controller;
        std::string error;
    };
    std::unordered_map<std::string, CacheEntry> cache_;
};

}  // namespace engine
