#pragma once
// Rigidbody: makes its object, and the colliders on it and below it, move by physics.
// A dynamic body writes its pose to its transform after every physics step; setting the
// transform by code moves the body there at the next step (a teleport; velocity is kept).
// A kinematic body is moved by its transform (or MovePosition) and pushes dynamic bodies
// aside; it is not moved by forces or contacts.
//
// Fields are read at every physics step, so game code may change them at any time.

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/type_info.h"

namespace engine {

namespace physics_internal {
struct BodyRecord;
struct World;
}  // namespace physics_internal

enum class ForceMode {
    Force,           // [N] over the step, mass applies
    Acceleration,    // [m/s^2] over the step, mass ignored
    Impulse,         // [N s] at once, mass applies
    VelocityChange,  // [m/s] at once, mass ignored
};

class Rigidbody : public Component {
public:
    using SealedType = Rigidbody;  // no subtypes: found without a cast
    ~Rigidbody() override;

    // Described fields.
    float mass = 1.0f;          // [Units: kg] [Limit: > 0]
    float drag = 0.0f;          // [Units: 1/s] [Limit: >= 0] linear slow-down, 0 = none
    float angularDrag = 0.05f;  // [Units: 1/s] [Limit: >= 0]
    bool useGravity = true;
    bool isKinematic = false;
    bool freezeRotation = false;  // no rotation from contacts or torques, about any axis
    bool freezeRotationX = false;
    bool freezeRotationY = false;
    bool freezeRotationZ = false;
    Vector3 centerOfMass{0.0f};  // [Units: m] in the object's local frame

    // World velocity. Read between steps it is the velocity after the last step plus any
    // change made since.
    Vector3 velocity() const;
    void SetVelocity(const Vector3& velocity);
    Vector3 angularVelocity() const;  // [Units: rad/s] world axis times rate
    void SetAngularVelocity(const Vector3& angularVelocity);

    // Forces apply at the next physics step (Force, Acceleration) or at once (the others).
    void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(const Vector3& force, const Vector3& worldPosition,
                            ForceMode mode = ForceMode::Force);
    void AddTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
    // Moves the body to a world pose at the next step: a kinematic body travels there
    // within the step (pushing what is in the way); a dynamic body is placed there.
    void MovePosition(const Vector3& position);
    void MoveRotation(const Quaternion& rotation);

    // The body's world pose as the physics world holds it.
    Vector3 position() const;
    Quaternion rotation() const;

    bool IsSleeping() const;
    void WakeUp();
    void Sleep();

    void OnEnable();
    void OnDisable();
    void OnDestroy();
    // A pooled instance given out again starts at rest, as a new body does.
    void ResetForPool();

    static void Describe(TypeInfo<Rigidbody>& t);

private:
    friend struct physics_internal::World;
    physics_internal::BodyRecord* record_ = nullptr;
    // Kept while the body is not in a world (before OnEnable, or disabled).
    Vector3 pendingVelocity_{0.0f};
    Vector3 pendingAngularVelocity_{0.0f};
};

}  // namespace engine
