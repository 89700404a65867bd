#pragma once
// The result of a ray cast. A cast empties the record first, so after a miss it names no
// object, its point is (0, 0, 0) and its normal zero. The record holds Refs, so it may be
// kept across frames: a hit object destroyed since then reads as gone.

#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace engine {

class Collider;
class Rigidbody;

struct RaycastHit {
    Vector3 point{0.0f};    // [Units: m] world position where the ray met the collider
    Vector3 normal{0.0f};   // unit surface normal there, facing the ray's origin side
    float distance = 0.0f;  // [Units: m] from the ray's origin to `point`
    Ref<Collider> collider;
    Ref<GameObject> gameObject;  // the object of the collider that was hit
    Ref<Rigidbody> rigidbody;    // the body that collider belongs to, if any

    // The transform of the hit collider's object; null after a miss.
    Transform* transform() const { return gameObject ? &gameObject->transform() : nullptr; }
    explicit operator bool() const { return static_cast<bool>(collider); }
    void Clear() { *this = RaycastHit(); }
};

}  // namespace engine
