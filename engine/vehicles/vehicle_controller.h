#pragma once
// VehicleController: drives a car or truck on the Rigidbody of its object, over a raycast
// vehicle: four wheels, suspension, drive, brakes and steering.
//
// Wheels: direct or deeper children named "WheelFL", "WheelFR", "WheelRL" and "WheelRR"
// give the wheel centres (and are turned and spun to show the wheels); without them the
// fields wheelFL ... wheelRR do (positions in the vehicle's local frame).
//
// Input: while enabled and its engine runs, the controller reads the virtual axes
// "Vertical" (forward > 0: throttle; < 0: brake while rolling forward, then reverse) and
// "Horizontal" (steering, right > 0) through the runtime's VehicleAxes service, unless code
// drives it with Move() for the step. With the engine stopped (or the controller disabled)
// there is no drive force and it rolls to a halt. Lying on its roof or side and nearly still
// for 3 s, it rights itself.
//
// Cars and trucks differ by their fields.

#include <memory>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/type_info.h"

namespace engine {

class Rigidbody;
namespace vehicles_internal {
struct VehicleRecord;
}

enum class DriveWheels { Front, Rear, All };

class VehicleController : public Component {
public:
    using SealedType = VehicleController;  // no subtypes: found without a cast
    VehicleController();
    ~VehicleController() override;

    // Described fields.
    float mass = 1200.0f;           // [Units: kg] [Limit: > 0] set on the body when driving starts
    float motorForce = 6000.0f;     // [Units: N] total drive force at full throttle
    float brakeForce = 12000.0f;    // [Units: N] total braking force at full brake
    float maxSpeed = 160.0f;        // [Units: km/h] the drive force fades out towards it
    float maxReverseSpeed = 30.0f;  // [Units: km/h]
    float maxSteerAngle = 32.0f;    // [Units: degrees] at standstill
    float highSpeedSteerAngle = 8.0f;    // [Units: degrees] at maxSpeed
    float steerSpeed = 3.0f;             // [Units: 1/s] how fast the wheels follow the input
    float wheelRadius = 0.35f;           // [Units: m] [Limit: > 0]
    float suspensionRestLength = 0.25f;  // [Units: m] [Limit: > 0]
    float suspensionStiffness = 40.0f;   // [Units: 1/s^2] spring force per metre per kg
    float suspensionDamping = 3.5f;      // relaxation while extending
    float suspensionCompression = 4.5f;  // damping while compressing
    float grip = 2.0f;                   // [Limit: > 0] tyre friction coefficient
    float rollInfluence = 0.05f;         // [Limit: 0..1] how much side forces roll the body
    float downforce = 2.0f;              // [Units: N per (m/s)^2] presses the body down at speed
    float rollingResistance = 0.12f;     // fraction of the weight that slows a car off the throttle
    DriveWheels driveWheels = DriveWheels::Rear;
    Vector3 wheelFL{-0.8f, 0.35f, 1.3f};
    Vector3 wheelFR{0.8f, 0.35f, 1.3f};
    Vector3 wheelRL{-0.8f, 0.35f, -1.3f};
    Vector3 wheelRR{0.8f, 0.35f, -1.3f};
    // Layers the wheels' rays pass through (bit 1 << layer each): a tyre does not ride on a
    // collider on one of them, so the body comes down onto it (the game's water).
    int wheelExcludeLayers = 0;
    // The engine runs from the moment the vehicle is created (a car the player sits in when
    // a scene opens); otherwise it waits for StartEngine.
    bool runEngineAtStart = false;

    void StartEngine();
    void StopEngine();
    bool engineRunning() const { return engineRunning_; }

    // Code driving (AI, route followers, tests) for the next physics step, in place of the
    // axes: steering -1..1 (right > 0), accel -1..1 (< 0 brakes, then reverses), handbrake
    // 0..1 (brakes and never reverses).
    void Move(float steering, float accel, float handbrake = 0.0f);

    // [Units: m/s] forward speed, negative when reversing.
    float forwardSpeed() const;
    float speedKmh() const;
    // Wheels on the ground, 0..4.
    int groundedWheels() const;
    // The steering angle of the front wheels now, in degrees.
    float steerAngle() const;

    void Awake();
    void OnDestroy();
    void LateUpdate();
    // Back to what a new controller holds (a pooled car given out again): engine off, no
    // input, wheels straight.
    void ResetForPool();

    static void Describe(TypeInfo<VehicleController>& t);

    // Called by the vehicle service each fixed step, before the physics step.
    void BeforePhysicsStep();

private:
    bool EnsureVehicle();
    void ReleaseVehicle();
    void RightIfCapsized(float dt);

    bool engineRunning_ = false;
    bool moveGiven_ = false;
    float moveSteer_ = 0.0f;
    float moveAccel_ = 0.0f;
    float moveHandbrake_ = 0.0f;
    float steer_ = 0.0f;
    float upsideDownSeconds_ = 0.0f;
    std::unique_ptr<vehicles_internal::VehicleRecord> record_;
};

}  // namespace engine
