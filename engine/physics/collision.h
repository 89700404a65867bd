#pragma once
// What OnCollisionEnter(Collision&) is told: the other side of a new contact. Pointers are
// valid for the duration of the call only; keep Refs to hold on to anything.

#include <vector>

#include "engine/core/math.h"

namespace engine {

class Collider;
class Rigidbody;
class GameObject;
class Transform;

struct ContactPoint {
    Vector3 point{0.0f};      // [Units: m] world position of the contact
    Vector3 normal{0.0f};     // unit normal, pointing from the other collider towards this one
    float separation = 0.0f;  // [Units: m] negative while the two overlap
};

struct Collision {
    Collider* collider = nullptr;        // the other collider
    Rigidbody* rigidbody = nullptr;      // the other collider's body, null for a static one
    GameObject* gameObject = nullptr;    // the other collider's object
    Transform* transform = nullptr;      // its transform
    Vector3 relativeVelocity{0.0f};      // [Units: m/s] of the other body relative to this one
    std::vector<ContactPoint> contacts;  // at least one

    const ContactPoint& contact() const { return contacts.front(); }
};

}  // namespace engine
