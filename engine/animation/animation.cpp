#include "engine/animation/animation.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "engine/animation/animator.h"
#include "engine/core/content_location.h"
#include "engine/core/runtime.h"

namespace engine {

namespace {

// Controller names come from scene files: keep them to plain file names inside the folder.
bool IsPlainName(std::string_view name) {
    if (name.empty() || name.front() == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-' || c == '.' || c == ' ';
    });
}

}  // namespace

Animation::Animation(Runtime& runtime) : runtime_(runtime) {}

std::shared_ptr<const AnimatorController> Animation::LoadController(std::string_view name,
                                                                    std::string* error) {
    auto it = cache_.find(std::string(name));
    if (it == cache_.end()) {
        CacheEntry entry;
        // Controllers are read from <content root>/animators/<name>.json.
        const std::string folder = runtime_.Get<ContentLocation>().Folder("animators").string();
        const std::string path = fmt::format("{}/{}.json", folder, name);
        if (!IsPlainName(name)) {
            entry.error = fmt::format("animator controller \"{}\": not a plain file name under {}",
                                      name, folder);
        } else if (std::ifstream file(path, std::ios::binary); !file) {
            entry.error =
                fmt::format("{}: /: cannot read the animator controller \"{}\"", path, name);
        } else {
            std::ostringstream text;
            text << file.rdbuf();
            auto parsed = AnimatorController::Parse(text.str(), path, name);
            entry.controller = std::move(parsed.controller);
            entry.error = std::move(parsed.error);
        }
        if (!entry.error.empty()) runtime_.log.Error(entry.error);
        it = cache_.emplace(std::string(name), std::move(entry)).first;
    }
    if (error) *error = it->second.error;
    return it->second.controller;
}

std::string Animation::CheckController(std::string_view name) {
    std::string error;
    LoadController(name, &error);
    return error;
}

void Animation::Register(Animator& animator) {
    if (std::find(animators_.begin(), animators_.end(), &animator) == animators_.end()) {
        animators_.push_back(&animator);
    }
}

void Animation::Unregister(Animator& animator) {
    auto it = std::find(animators_.begin(), animators_.end(), &animator);
    if (it == animators_.end()) return;
    // The list may be mid-pass: leave a hole, closed after the pass.
    *it = nullptr;
    compactPending_ = true;
}

void Animation::OnAnimate() {
    const float deltaTime = runtime_.time.deltaTime;
    // Animators enabled by a callback of this pass start with the next frame.
    const size_t count = animators_.size();
    for (size_t i = 0; i < count; ++i) {
        // A crowd's bones do not stay in the cache from one frame to the next: ask for the
        // next animators' while this one is evaluated.
        if (i + 3 < count && animators_[i + 3]) __builtin_prefetch(&animators_[i + 3]->bones_);
        if (i + 2 < count && animators_[i + 2]) animators_[i + 2]->PrefetchBones();
        if (i + 1 < count && animators_[i + 1]) animators_[i + 1]->PrefetchBoneTransforms();
        if (Animator* animator = animators_[i]) animator->Evaluate(deltaTime);
        // A callback may disable or destroy the animator; it then stops where it is.
        if (Animator* animator = animators_[i]) animator->HandleRootMotion();
        if (Animator* animator = animators_[i]) animator->WritePose();
        if (Animator* animator = animators_[i]) animator->RunIKPasses();
    }
    if (compactPending_) {
        animators_.erase(std::remove(animators_.begin(), animators_.end(), nullptr),
                         animators_.end());
        compactPending_ = false;
    }
}

}  // namespace engine
