#pragma once
// VehicleFollowCamera: on the camera object, a smooth chase behind `target`: it stays
// `distance` metres behind the target's heading and `height` metres above it, turning and
// rising with damping, and looks at the target raised by `heightOffset`. It snaps into place
// on its first frame and whenever the target changes.

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/type_info.h"

namespace engine {

class VehicleFollowCamera : public Component {
public:
    Ref<GameObject> target;
    float distance = 6.0f;         // [Units: m] behind the target
    float height = 2.5f;           // [Units: m] above the target
    float heightOffset = 1.0f;     // [Units: m] the look-at point above the target
    float heightDamping = 2.0f;    // [Units: 1/s] 0 = the height snaps
    float rotationDamping = 3.0f;  // [Units: 1/s] 0 = the heading snaps

    void LateUpdate();
    static void Describe(TypeInfo<VehicleFollowCamera>& t);

private:
    Ref<GameObject> followed_;  // the target the camera last placed itself behind
};

}  // namespace engine
