#pragma once
// A follow rig with a camera on a tilting pivot: root (follows and turns about the vertical)
// -> pivot (tilts) -> camera.

#include "engine/core/math.h"
#include "game/player/follow_target.h"

namespace game {

class Pivot : public FollowTarget {
public:
    engine::Ref<engine::GameObject> cam;    // the first camera on this object or below it
    engine::Ref<engine::GameObject> pivot;  // the camera's parent, the part that tilts

    // Overridable, after the base's.
    virtual void Awake();
    virtual void Update();
    void Follow(float deltaTime) override;

    static void Describe(engine::TypeInfo<Pivot>& t);

protected:
    void FindCamera();
};

}  // namespace game
