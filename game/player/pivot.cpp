/*
 * Finds the rig's camera and takes the camera's parent as the pivot that gets tilted; Update and
 * Follow do nothing here.
 */
#include "game/player/pivot.h"

#include "engine/core/runtime.h"
#include "engine/render/camera.h"

namespace game {

void Pivot::Awake() {
    FindCamera();
}

void Pivot::Update() {}

void Pivot::Follow(float) {}

void Pivot::FindCamera() {
    // Cleared first, so a search that finds no camera leaves both empty.
    cam = nullptr;
    pivot = nullptr;
    if (auto* camera = GetComponentInChildren<engine::Camera>(true)) {
        cam = &camera->gameObject();
        if (engine::Transform* parent = camera->transform().parent()) pivot = &parent->gameObject();
    }
}

void Pivot::Describe(engine::TypeInfo<Pivot>& t) {
    t.Inherit<FollowTarget>();
    t.Name("Pivot");
}

}  // namespace game
