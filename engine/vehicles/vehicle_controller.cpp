/*
 * Drives a Rigidbody as a four-wheeled car through Bullet's raycast vehicle. Awake() enters the
 * controller in VehicleSystem, whose OnFixedStep() calls BeforePhysicsStep(): it makes or checks
 * the Bullet vehicle, copies the fields to the wheels and turns input into engine force, brake and
 * steering. Bullet applies these when the world steps, since the vehicle is an action of that
 * world, and LateUpdate() then poses the wheel objects. All Bullet state sits in one record, which
 * ReleaseVehicle() empties and EnsureVehicle() fills again whenever the chassis body changes.
 */
#include "engine/vehicles/vehicle_controller.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include "engine/core/runtime.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/vehicles/vehicle_axes.h"
#include "engine/vehicles/vehicle_system.h"

namespace engine {

using physics_internal::FromBt;
using physics_internal::ToBt;

namespace vehicles_internal {

// The wheels' rays, by the engine's own ray walk: every solid collider on a layer of
// `layerMask` but the vehicle's own body (static colliders are plain collision objects, which
// Bullet's default ray caster would not take as ground).
struct ChassisRaycaster : btVehicleRaycaster {
    physics_internal::World* physicsWorld = nullptr;
    const btCollisionObject* chassis = nullptr;
    int layerMask = kAllLayers;
    // The four rays are cast a few centimetres further on at every step: the objects at rest
    // round them are found once for a box this much wider, and again once a ray leaves it.
    static constexpr btScalar kNearMargin = 4.0f;  // [Units: m]
    physics_internal::RestingNear near;

    void* castRay(const btVector3& from, const btVector3& to,
                  btVehicleRaycasterResult& result) override {
        physics_internal::RayMeeting meeting;
        if (!physics_internal::CastRayNear(*physicsWorld, from, to, layerMask, chassis, &near,
                                           kNearMargin, meeting))
            return nullptr;
        // The fraction runs from 0 at the ray's start to 1 at its end, so the hit point is found
        // by interpolating between the two.
        result.m_hitPointInWorld = from.lerp(to, meeting.fraction);
        result.m_hitNormalInWorld = meeting.normal;
        result.m_distFraction = meeting.fraction;
        const physics_internal::ColliderRecord& met = *meeting.collider;
        // A non-null pointer tells Bullet that the ray met ground. A collider with a body gives
        // that body, a static one its plain collision object.
        if (met.body) return met.body->body.get();
        return met.object.get();
    }
};

// The Bullet vehicle keeps pointers to the chassis and the raycaster, and the world keeps one to
// the vehicle, so the record must not move while a vehicle is in it; the controller holds it on
// the heap. The raycaster is declared before the vehicle and so outlives it on destruction.
struct VehicleRecord {
    Ref<Rigidbody> rigidbody;
    btRigidBody* chassis = nullptr;
    btDynamicsWorld* world = nullptr;
    ChassisRaycaster raycaster;
    btRaycastVehicle::btVehicleTuning tuning;
    // Made in place, so that a vehicle made again (a pooled car given out) allocates no record.
    std::optional<btRaycastVehicle> vehicle;
    std::array<Ref<GameObject>, 4> wheelObjects;
    // Each wheel object's rotation relative to the chassis when the vehicle was made, so that a
    // wheel modelled at an angle keeps that angle when posed.
    std::array<Quaternion, 4> wheelRestRotation{};
};

}  // namespace vehicles_internal

namespace {

// The order here is the wheel index everywhere: 0 and 1 are front, 2 and 3 rear. The steering, the
// drive split and the i < 2 tests rely on it.
constexpr const char* kWheelNames[4] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
constexpr size_t kNearObjectsReserved = 128;

// Searches depth first: a child's whole subtree is looked through before its next sibling, and the
// first match wins. The parent's own name is not tested.
Transform* FindDescendant(Transform& parent, std::string_view name) {
    for (Transform* child : parent.children()) {
        if (child->gameObject().name == name) return child;
        if (Transform* deeper = FindDescendant(*child, name)) return deeper;
    }
    return nullptr;
}

}  // namespace

// The raycast vehicle's record is made with the controller (a pooled car's, as the pool makes
// it), so that its first vehicle, made in a frame, allocates none.
VehicleController::VehicleController()
    : record_(std::make_unique<vehicles_internal::VehicleRecord>()) {}
VehicleController::~VehicleController() {
    ReleaseVehicle();
}

void VehicleController::Awake() {
    if (auto* body = GetComponent<Rigidbody>()) body->mass = mass;
    if (runEngineAtStart) engineRunning_ = true;
    runtime().Get<VehicleSystem>().Add(*this);
}

void VehicleController::OnDestroy() {
    ReleaseVehicle();
    // TryGet allows for a runtime that has no VehicleSystem at this point.
    if (auto* system = runtime().TryGet<VehicleSystem>()) system->Remove(*this);
}

// Clears run-time state and leaves the described fields as they are. The engine then stays off
// until Awake() with runEngineAtStart, or StartEngine(), turns it on.
void VehicleController::ResetForPool() {
    // The raycast vehicle went with OnDestroy (its record is kept, empty, for the next).
    ReleaseVehicle();
    engineRunning_ = moveGiven_ = false;
    moveSteer_ = moveAccel_ = moveHandbrake_ = steer_ = upsideDownSeconds_ = 0.0f;
}

void VehicleController::StartEngine() {
    engineRunning_ = true;
}
void VehicleController::StopEngine() {
    engineRunning_ = false;
}

void VehicleController::Move(float steering, float accel, float handbrake) {
    // The flag tells a given input of zero from no input at all: Move(0, 0) holds off the axes for
    // the step. If called more than once before a step, the last call counts.
    moveGiven_ = true;
    moveHandbrake_ = std::clamp(handbrake, 0.0f, 1.0f);
    moveSteer_ = std::clamp(steering, -1.0f, 1.0f);
    moveAccel_ = std::clamp(accel, -1.0f, 1.0f);
}

float VehicleController::forwardSpeed() const {
    const Rigidbody* body = GetComponent<Rigidbody>();
    return body ? glm::dot(body->velocity(), transform().forward()) : 0.0f;
}

float VehicleController::speedKmh() const {
    return forwardSpeed() * 3.6f;
}

int VehicleController::groundedWheels() const {
    if (!record_ || !record_->vehicle) return 0;
    int count = 0;
    for (int i = 0; i < record_->vehicle->getNumWheels(); ++i) {
        // Contact comes from the wheels' latest ray casts, so between steps this describes the
        // last step.
        if (record_->vehicle->getWheelInfo(i).m_raycastInfo.m_isInContact) ++count;
    }
    return count;
}

float VehicleController::steerAngle() const {
    return steer_;
}

void VehicleController::ReleaseVehicle() {
    if (!record_ || (!record_->vehicle && !record_->chassis)) return;  // empty already
    // The record is emptied and kept for the next vehicle (the chassis changes when the body is
    // made again: a pooled car given out, a body switched off and on).
    vehicles_internal::VehicleRecord& r = *record_;
    // The action must leave the world before the vehicle is destroyed, or the world would step a
    // dangling pointer.
    if (r.vehicle && r.world) r.world->removeAction(&*r.vehicle);
    r.vehicle.reset();
    r.rigidbody = {};
    r.chassis = nullptr;
    r.world = nullptr;
    r.raycaster.physicsWorld = nullptr;
    r.raycaster.chassis = nullptr;
    r.raycaster.layerMask = kAllLayers;
    r.tuning = {};
    r.wheelObjects = {};
    r.wheelRestRotation = {};
}

// Returns true when the record holds a vehicle for the body's present chassis. A missing or
// kinematic Rigidbody, or one with no Bullet body, releases the vehicle and returns false, and the
// caller must then leave the record alone.
bool VehicleController::EnsureVehicle() {
    Rigidbody* rigidbody = GetComponent<Rigidbody>();
    if (!rigidbody || rigidbody->isKinematic) {
        if (!rigidbody) {
            log().WarningOnce("VehicleController.rigidbody:" + gameObject().name,
                              "VehicleController on '" + gameObject().name +
                                  "' has no Rigidbody; it does not drive");
        }
        ReleaseVehicle();
        return false;
    }
    Physics& physics = runtime().Get<Physics>();
    // Brings the physics world up to date with the components before the Bullet body is asked for,
    // as the comparison below depends on having the current one.
    physics.world().SyncStructure();
    btRigidBody* chassis = physics_internal::BulletBody(*rigidbody);
    if (!chassis) {
        ReleaseVehicle();
        return false;
    }
    // Both must match: a rebuilt body brings a new chassis pointer, and the vehicle, its wheels
    // and the world action all belong to the old one.
    if (record_ && record_->chassis == chassis && record_->rigidbody.get() == rigidbody)
        return true;
    ReleaseVehicle();

    auto& r = *record_;
    r.rigidbody = Ref<Rigidbody>(rigidbody);
    r.chassis = chassis;
    r.world = &physics.world().dynamics;
    r.raycaster.physicsWorld = &physics.world();
    r.raycaster.chassis = chassis;
    r.raycaster.layerMask = ~wheelExcludeLayers;
    // Room for the objects at rest round its wheels, taken now with the vehicle rather than
    // in a later step (a crowded corner of the City holds a few dozen).
    r.raycaster.near.proxies.reserve(kNearObjectsReserved);
    r.vehicle.emplace(r.tuning, chassis, &r.raycaster);
    // The axis indices are right x, up y and forward z, matching the wheel directions given below.
    r.vehicle->setCoordinateSystem(0, 1, 2);
    chassis->setActivationState(DISABLE_DEACTIVATION);
    r.world->addAction(&*r.vehicle);

    // Wheel centres are taken to world space and then into the chassis frame, which holds even if
    // that frame differs from the object's own.
    const btTransform toChassis = chassis->getWorldTransform().inverse();
    const Vector3 fieldWheels[4] = {wheelFL, wheelFR, wheelRL, wheelRR};
    const Quaternion chassisRotation = FromBt(chassis->getWorldTransform().getRotation());
    for (int i = 0; i < 4; ++i) {
        Vector3 centre = transform().TransformPoint(fieldWheels[i]);
        if (Transform* wheel = FindDescendant(transform(), kWheelNames[i])) {
            centre = wheel->position();
            r.wheelObjects[i] = Ref<GameObject>(wheel->gameObject());
            r.wheelRestRotation[i] = glm::inverse(chassisRotation) * wheel->rotation();
        }
        // The suspension hangs from a point one rest length above the wheel centre. With a centre
        // at 0.35 and a rest length of 0.25 it is fixed at 0.60, so the unloaded wheel hangs at
        // 0.35.
        const btVector3 connection =
            toChassis * ToBt(centre) + btVector3(0, suspensionRestLength, 0);
        r.vehicle->addWheel(connection, btVector3(0, -1, 0), btVector3(-1, 0, 0),
                            suspensionRestLength, wheelRadius, r.tuning, i < 2);
    }
    return true;
}

void VehicleController::BeforePhysicsStep() {
    // An inactive object gives up its vehicle. A merely disabled controller keeps it, so the car
    // still stands on its suspension and rolls out without input.
    if (!gameObject().activeInHierarchy()) {
        ReleaseVehicle();
        return;
    }
    if (!EnsureVehicle()) return;
    btRaycastVehicle& vehicle = *record_->vehicle;
    btRigidBody& chassis = *record_->chassis;
    // A sleeping chassis would not feel its wheels; a rebuilt body starts awake and may sleep.
    if (chassis.getActivationState() != DISABLE_DEACTIVATION)
        chassis.forceActivationState(DISABLE_DEACTIVATION);
    if (Rigidbody* body = record_->rigidbody.get(); body && body->mass != mass && mass > 0.0f)
        body->mass = mass;
    const float dt = time().fixedDeltaTime;
    const float weight = (mass > 0.0f ? mass : 1.0f) * 9.81f;
    record_->raycaster.layerMask = ~wheelExcludeLayers;

    for (int i = 0; i < vehicle.getNumWheels(); ++i) {
        // Bullet copied these settings when the wheel was added, so they are written again each
        // step to let field changes take effect on a running vehicle.
        btWheelInfo& wheel = vehicle.getWheelInfo(i);
        wheel.m_suspensionStiffness = suspensionStiffness;
        wheel.m_wheelsDampingRelaxation = suspensionDamping;
        wheel.m_wheelsDampingCompression = suspensionCompression;
        wheel.m_frictionSlip = grip;
        wheel.m_rollInfluence = rollInfluence;
        wheel.m_wheelsRadius = wheelRadius;
        wheel.m_suspensionRestLength1 = suspensionRestLength;
        // Bullet takes the travel in centimetres: 0.25 m becomes 25.
        wheel.m_maxSuspensionTravelCm = suspensionRestLength * 100.0f;
        // One wheel may carry up to four times the car's weight, about 47,000 N for 1200 kg, which
        // leaves room for hard landings.
        wheel.m_maxSuspensionForce = weight * 4.0f;
    }

    const bool driving = isActiveAndEnabled() && engineRunning_;
    float steerInput = 0.0f;
    float accel = 0.0f;
    float handbrake = 0.0f;
    if (driving) {
        if (moveGiven_) {
            steerInput = moveSteer_;
            accel = moveAccel_;
            handbrake = moveHandbrake_;
        } else {
            VehicleAxes& axes = runtime().Get<VehicleAxes>();
            steerInput = std::clamp(axes.Get("Horizontal"), -1.0f, 1.0f);
            accel = std::clamp(axes.Get("Vertical"), -1.0f, 1.0f);
        }
    }
    // Cleared even when the engine is off, so that a Move() from that time does not act in a later
    // step.
    moveGiven_ = false;

    const float speed = forwardSpeed();
    // Converts km/h to m/s, 160 becoming 44.4. The 0.1 floor keeps the divisions below away from
    // zero.
    const float topSpeed = std::max(0.1f, maxSpeed / 3.6f);
    const float topReverse = std::max(0.1f, maxReverseSpeed / 3.6f);
    float drive = 0.0f;  // [N] total
    float brake = 0.0f;  // 0..1
    // Input against the motion brakes until the speed is within 0.5 m/s of rest, then drives.
    // Drive fades linearly with speed: full throttle at half the top speed gives 3000 of 6000 N.
    // Reverse has 0.6 of the force, so full reverse at half its top speed gives 1800 N.
    if (accel > 0.0f) {
        if (speed < -0.5f)
            brake = accel;
        else
            drive = accel * motorForce * std::clamp(1.0f - speed / topSpeed, 0.0f, 1.0f);
    } else if (accel < 0.0f) {
        if (speed > 0.5f)
            brake = -accel;
        else
            drive =
                accel * motorForce * 0.6f * std::clamp(1.0f - (-speed) / topReverse, 0.0f, 1.0f);
    }

    if (handbrake > 0.0f) {
        brake = std::max(brake, handbrake);
        drive = 0.0f;
    }

    const int driven = driveWheels == DriveWheels::All ? 4 : 2;
    // Bullet takes brakes as the largest impulse per wheel and step that stops the wheel.
    const float rolling = rollingResistance * weight / 4.0f * dt;
    // With no throttle and almost no speed, a quarter of the brake force holds the car, so that it
    // does not creep on a slope.
    const float hold =
        accel == 0.0f && std::fabs(speed) < 0.3f ? brakeForce * 0.25f / 4.0f * dt : 0.0f;
    const float brakeImpulse = brake * brakeForce / 4.0f * dt;
    for (int i = 0; i < 4; ++i) {
        const bool front = i < 2;
        // For rear drive the inner test is false, so wheels 2 and 3, where front is false too, are
        // powered; for front drive it is wheels 0 and 1.
        const bool powered =
            driveWheels == DriveWheels::All || (front == (driveWheels == DriveWheels::Front));
        vehicle.applyEngineForce(powered ? drive / static_cast<float>(driven) : 0.0f, i);
        // The largest of the three applies, not their sum. With the default fields and a 0.02 s
        // step, full brake is 60 N s per wheel, hold 15 and rolling about 7.
        vehicle.setBrake(std::max({brakeImpulse, drive == 0.0f ? rolling : 0.0f, hold}), i);
    }

    const float speedShare = std::clamp(std::fabs(speed) / topSpeed, 0.0f, 1.0f);
    // The lock narrows with speed: at half the top speed, 32 and 8 degrees give 20. The angle then
    // moves at most steerSpeed * maxSteerAngle * dt, 1.92 degrees in a 0.02 s step, so full lock
    // takes about a third of a second.
    const float lock = maxSteerAngle + (highSpeedSteerAngle - maxSteerAngle) * speedShare;
    steer_ = MoveTowards(steer_, steerInput * lock, steerSpeed * maxSteerAngle * dt);
    vehicle.setSteeringValue(steer_ * kDeg2Rad, 0);
    vehicle.setSteeringValue(steer_ * kDeg2Rad, 1);

    // Grows with the square of the speed, 800 N at 20 m/s for a downforce of 2, and acts along the
    // body's own down. It needs a wheel on the ground, so a car in the air is not pushed by it.
    if (downforce > 0.0f && groundedWheels() > 0) {
        const btVector3 up = chassis.getWorldTransform().getBasis().getColumn(1);
        chassis.applyCentralForce(-up * (downforce * speed * speed));
    }
    RightIfCapsized(dt);
}

void VehicleController::RightIfCapsized(float dt) {
    Rigidbody* body = GetComponent<Rigidbody>();
    if (!body) return;
    // An up.y below 0.3 means a tilt of more than about 72 degrees. The time must be unbroken: a
    // single step upright or at 2 m/s or more sets it back to zero.
    const bool capsized = transform().up().y < 0.3f && glm::length(body->velocity()) < 2.0f;
    upsideDownSeconds_ = capsized ? upsideDownSeconds_ + dt : 0.0f;
    if (upsideDownSeconds_ < 3.0f) return;
    upsideDownSeconds_ = 0.0f;
    Vector3 heading = ProjectOnPlane(transform().forward(), vec3::up);
    // A car standing on its nose or tail has no level forward direction, but its up vector is then
    // level and serves as the heading.
    if (glm::length(heading) < 1e-3f) heading = ProjectOnPlane(transform().up(), vec3::up);
    // The metre of lift gives the car room to turn over before it drops back on its wheels.
    transform().SetPositionAndRotation(transform().position() + Vector3(0, 1.0f, 0),
                                       LookRotation(heading));
    body->SetVelocity(Vector3(0.0f));
    body->SetAngularVelocity(Vector3(0.0f));
}

void VehicleController::LateUpdate() {
    if (!record_ || !record_->vehicle) return;
    for (int i = 0; i < 4; ++i) {
        GameObject* wheel = record_->wheelObjects[i].get();
        if (!wheel) continue;
        // Placing the wheel clears Bullet's contact flag; it belongs to the last step.
        btWheelInfo& info = record_->vehicle->getWheelInfo(i);
        const bool inContact = info.m_raycastInfo.m_isInContact;
        // The true asks for the interpolated chassis pose, so the wheels match the body as drawn
        // between physics steps.
        record_->vehicle->updateWheelTransform(i, true);
        info.m_raycastInfo.m_isInContact = inContact;
        const btTransform& pose = record_->vehicle->getWheelTransformWS(i);
        wheel->transform().SetPositionAndRotation(
            FromBt(pose.getOrigin()), FromBt(pose.getRotation()) * record_->wheelRestRotation[i]);
    }
}

void VehicleController::Describe(TypeInfo<VehicleController>& t) {
    t.Name("VehicleController");
    t.Field("mass", &VehicleController::mass, {1, 1e6});
    t.Field("motorForce", &VehicleController::motorForce, {0, 1e7});
    t.Field("brakeForce", &VehicleController::brakeForce, {0, 1e7});
    t.Field("maxSpeed", &VehicleController::maxSpeed, {0, 1000});
    t.Field("maxReverseSpeed", &VehicleController::maxReverseSpeed, {0, 1000});
    t.Field("maxSteerAngle", &VehicleController::maxSteerAngle, {0, 90});
    t.Field("highSpeedSteerAngle", &VehicleController::highSpeedSteerAngle, {0, 90});
    t.Field("steerSpeed", &VehicleController::steerSpeed, {0, 10000});
    t.Field("wheelRadius", &VehicleController::wheelRadius, {0.05, 5});
    t.Field("suspensionRestLength", &VehicleController::suspensionRestLength, {0, 5});
    t.Field("suspensionStiffness", &VehicleController::suspensionStiffness, {0, 1000});
    t.Field("suspensionDamping", &VehicleController::suspensionDamping, {0, 1000});
    t.Field("suspensionCompression", &VehicleController::suspensionCompression, {0, 1000});
    t.Field("grip", &VehicleController::grip, {0, 100});
    t.Field("rollInfluence", &VehicleController::rollInfluence, {-10, 10});
    t.Field("downforce", &VehicleController::downforce, {0, 1e6});
    t.Field("rollingResistance", &VehicleController::rollingResistance, {0, 10000});
    t.Field(
        "driveWheels", &VehicleController::driveWheels,
        {{"Front", DriveWheels::Front}, {"Rear", DriveWheels::Rear}, {"All", DriveWheels::All}});
    t.Field("wheelFL", &VehicleController::wheelFL, {-100, 100});
    t.Field("wheelFR", &VehicleController::wheelFR, {-100, 100});
    t.Field("wheelRL", &VehicleController::wheelRL, {-100, 100});
    t.Field("wheelRR", &VehicleController::wheelRR, {-100, 100});
    t.Field("wheelExcludeLayers", &VehicleController::wheelExcludeLayers, kBitMaskRange);
    t.Field("runEngineAtStart", &VehicleController::runEngineAtStart);
    t.Poolable(&VehicleController::ResetForPool);
    t.Operation("StartEngine", &VehicleController::StartEngine);
    t.Operation("StopEngine", &VehicleController::StopEngine);
    // The tests are written as !(x > 0) so that NaN fails them too. The first failing field gives
    // the message.
    t.Check([](const VehicleController& v) {
        if (!(v.mass > 0.0f)) return std::string("mass must be above 0");
        if (!(v.wheelRadius > 0.0f)) return std::string("wheelRadius must be above 0");
        if (!(v.suspensionRestLength > 0.0f))
            return std::string("suspensionRestLength must be above 0");
        if (!(v.grip > 0.0f)) return std::string("grip must be above 0");
        return std::string();
    });
}

// ---------------------------------------------------------------------------------------------

void VehicleSystem::Add(VehicleController& controller) {
    Ref<VehicleController> ref(controller);
    // A controller listed twice would run twice per step, and its second run would find the Move()
    // input already cleared and read the axes.
    if (std::find(controllers_.begin(), controllers_.end(), ref) == controllers_.end())
        controllers_.push_back(ref);
}

void VehicleSystem::Remove(VehicleController& controller) {
    std::erase(controllers_, Ref<VehicleController>(controller));
}

void VehicleSystem::OnFixedStep() {
    std::erase_if(controllers_, [](const Ref<VehicleController>& c) { return !c; });
    // Goes by index and reads the size anew each time, so the list may grow during a controller's
    // step without breaking the loop; each Ref is checked again in case its object has gone
    // meanwhile.
    for (size_t i = 0; i < controllers_.size(); ++i) {
        if (VehicleController* controller = controllers_[i].get()) controller->BeforePhysicsStep();
    }
}

}  // namespace engine
