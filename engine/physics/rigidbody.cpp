/*
 * Routes a component's motion calls either to its live Bullet body or, while no body is in the
 * world, to values held on the component. Enabling hands the component to the physics world and
 * disabling takes it out; in between, the shared `record_` leads to the body. Velocities and
 * forces act on that body directly, while MovePosition and MoveRotation only leave a request in
 * the record. Pose reads come from the body when it is live and from the transform otherwise.
 */
#include "engine/physics/rigidbody.h"

#include "engine/core/runtime.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"

namespace engine {

using physics_internal::FromBt;
using physics_internal::ToBt;

namespace {

// A record can exist while its body is out of the world, so both are checked; null tells callers
// to use their fallback.
btRigidBody* LiveBody(physics_internal::BodyRecord* record) {
    return record && record->inWorld ? record->body.get() : nullptr;
}

}  // namespace

Rigidbody::~Rigidbody() {
    // TryGet, because the Physics service may already be gone when the component dies; there is
    // then no world to leave.
    if (record_) {
        if (auto* physics = runtime().TryGet<Physics>()) physics->world().RemoveBody(*this);
    }
}

void Rigidbody::OnEnable() {
    runtime().Get<Physics>().world().AddBody(*this);
}

void Rigidbody::OnDisable() {
    if (auto* physics = runtime().TryGet<Physics>()) physics->world().RemoveBody(*this);
}

void Rigidbody::OnDestroy() {}

// Only the pending velocities are cleared here; the described fields are left as they are.
void Rigidbody::ResetForPool() {
    pendingVelocity_ = Vector3(0.0f);
    pendingAngularVelocity_ = Vector3(0.0f);
}

Vector3 Rigidbody::velocity() const {
    if (btRigidBody* body = LiveBody(record_)) return FromBt(body->getLinearVelocity());
    return pendingVelocity_;
}

void Rigidbody::SetVelocity(const Vector3& v) {
    if (btRigidBody* body = LiveBody(record_)) {
        body->setLinearVelocity(ToBt(v));
        // Bullet does not wake a body when its velocity is set, so a sleeping one would stay put.
        // A zero velocity needs no waking, and a resting body can go on sleeping.
        if (v != Vector3(0.0f)) body->activate(true);
    } else {
        pendingVelocity_ = v;
    }
}

Vector3 Rigidbody::angularVelocity() const {
    if (btRigidBody* body = LiveBody(record_)) return FromBt(body->getAngularVelocity());
    return pendingAngularVelocity_;
}

void Rigidbody::SetAngularVelocity(const Vector3& w) {
    if (btRigidBody* body = LiveBody(record_)) {
        body->setAngularVelocity(ToBt(w));
        if (w != Vector3(0.0f)) body->activate(true);
    } else {
        pendingAngularVelocity_ = w;
    }
}

void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
    btRigidBody* body = LiveBody(record_);
    if (!body) {
        // Without a body, only the two modes that change velocity at once can be kept: an impulse
        // of 10 on a mass of 2 adds 5 m/s. Force and Acceleration need a step to act over and are
        // dropped.
        if (mode == ForceMode::VelocityChange) pendingVelocity_ += force;
        if (mode == ForceMode::Impulse && mass > 0.0f) pendingVelocity_ += force / mass;
        return;
    }
    if (isKinematic) return;
    body->activate(true);
    switch (mode) {
        case ForceMode::Force:
            body->applyCentralForce(ToBt(force));
            break;
        case ForceMode::Acceleration:
            // Dividing by the inverse mass multiplies by the mass, which Bullet divides out again
            // in the step: 3 m/s^2 on 2 kg becomes 6 N, hence 3 m/s^2.
            body->applyCentralForce(ToBt(force) / body->getInvMass());
            break;
        case ForceMode::Impulse:
            body->applyCentralImpulse(ToBt(force));
            break;
        case ForceMode::VelocityChange:
            // Bullet's force and impulse calls apply the linear factor themselves; setting the
            // velocity does not, so locked axes are masked here.
            body->setLinearVelocity(body->getLinearVelocity() +
                                    ToBt(force) * body->getLinearFactor());
            break;
    }
}

void Rigidbody::AddForceAtPosition(const Vector3& force, const Vector3& worldPosition,
                                   ForceMode mode) {
    btRigidBody* body = LiveBody(record_);
    // AddForce ignores a kinematic body; for one not in the world it keeps the linear part, and
    // the turning effect is lost.
    if (!body || isKinematic) return AddForce(force, mode);
    body->activate(true);
    // Bullet takes the lever arm from the centre of mass, in world axes: a force (0, 2, 0) at
    // offset (1, 0, 0) gives a torque of (0, 0, 2).
    const btVector3 offset = ToBt(worldPosition) - body->getCenterOfMassPosition();
    switch (mode) {
        case ForceMode::Force:
            body->applyForce(ToBt(force), offset);
            break;
        case ForceMode::Acceleration:
            body->applyForce(ToBt(force) / body->getInvMass(), offset);
            break;
        case ForceMode::Impulse:
            body->applyImpulse(ToBt(force), offset);
            break;
        case ForceMode::VelocityChange:
            body->applyImpulse(ToBt(force) / body->getInvMass(), offset);
            break;
    }
}

void Rigidbody::AddTorque(const Vector3& torque, ForceMode mode) {
    btRigidBody* body = LiveBody(record_);
    // Unlike AddForce, nothing is held for later: a torque on a body not in the world is dropped
    // in all modes.
    if (!body || isKinematic) return;
    body->activate(true);
    switch (mode) {
        case ForceMode::Force:
            body->applyTorque(ToBt(torque));
            break;
        case ForceMode::Impulse:
            body->applyTorqueImpulse(ToBt(torque));
            break;
        case ForceMode::Acceleration: {
            // Torque is inertia times angular acceleration, and Bullet stores the world inertia
            // inverted, so it is inverted back first.
            const btVector3 inertiaTorque =
                body->getInvInertiaTensorWorld().inverse() * ToBt(torque);
            body->applyTorque(inertiaTorque);
            break;
        }
        case ForceMode::VelocityChange:
            body->setAngularVelocity(body->getAngularVelocity() +
                                     ToBt(torque) * body->getAngularFactor());
            break;
    }
}

void Rigidbody::MovePosition(const Vector3& p) {
    if (!record_) {
        transform().SetPosition(p);
        return;
    }
    // The record holds one target, not a queue: a second call before it is used replaces the
    // first.
    record_->hasMovePosition = true;
    record_->movePosition = p;
}

void Rigidbody::MoveRotation(const Quaternion& r) {
    if (!record_) {
        transform().SetRotation(r);
        return;
    }
    record_->hasMoveRotation = true;
    // Normalized because a quaternion off unit length is not a pure rotation.
    record_->moveRotation = glm::normalize(r);
}

Vector3 Rigidbody::position() const {
    // Bullet's own origin is the centre of mass, so the object's origin is taken from ObjectPose;
    // rotation() can read the body directly.
    if (LiveBody(record_)) return FromBt(record_->ObjectPose().getOrigin());
    return transform().position();
}

Quaternion Rigidbody::rotation() const {
    if (btRigidBody* body = LiveBody(record_))
        return FromBt(body->getWorldTransform().getRotation());
    return transform().rotation();
}

bool Rigidbody::IsSleeping() const {
    btRigidBody* body = LiveBody(record_);
    // A kinematic body never counts as sleeping, whatever its activation state.
    return body && !isKinematic && !body->isActive();
}

void Rigidbody::WakeUp() {
    if (btRigidBody* body = LiveBody(record_)) body->activate(true);
}

void Rigidbody::Sleep() {
    btRigidBody* body = LiveBody(record_);
    if (!body || isKinematic) return;
    // Changing the activation state does not itself clear the velocities; without this velocity()
    // would still report the old motion.
    body->setLinearVelocity(btVector3(0, 0, 0));
    body->setAngularVelocity(btVector3(0, 0, 0));
    body->setActivationState(ISLAND_SLEEPING);
}

void Rigidbody::Describe(TypeInfo<Rigidbody>& t) {
    t.Name("Rigidbody");
    t.Poolable(&Rigidbody::ResetForPool);
    t.Field("mass", &Rigidbody::mass, {0.001, 1e6});
    t.Field("drag", &Rigidbody::drag, {0, 1000});
    t.Field("angularDrag", &Rigidbody::angularDrag, {0, 1000});
    t.Field("useGravity", &Rigidbody::useGravity);
    t.Field("isKinematic", &Rigidbody::isKinematic);
    t.Field("freezeRotation", &Rigidbody::freezeRotation);
    t.Field("freezeRotationX", &Rigidbody::freezeRotationX);
    t.Field("freezeRotationY", &Rigidbody::freezeRotationY);
    t.Field("freezeRotationZ", &Rigidbody::freezeRotationZ);
    t.Field("centerOfMass", &Rigidbody::centerOfMass, {-100, 100});
    // An empty string means the check passed. Both checks test for the good case, so a NaN, which
    // fails any comparison, is reported too.
    t.Check([](const Rigidbody& r) {
        return r.mass > 0.0f ? std::string() : std::string("mass must be above 0");
    });
    t.Check([](const Rigidbody& r) {
        return r.drag >= 0.0f && r.angularDrag >= 0.0f ? std::string()
                                                       : std::string("drag must not be negative");
    });
}

}  // namespace engine
