/*
 * Places a chase camera behind a target chosen each frame from GameManager's shared state: the
 * vehicle while inVehicle is set, otherwise playerTarget. The target's kind and cameraPosition
 * pick a preset that overwrites distance and height. Yaw and height are then eased from the
 * camera's present transform, which therefore carries the smoothing from one frame to the next.
 * The horizontal position is not eased by itself; it follows from the target's position and the
 * eased yaw.
 */
#include "game/player/smooth_follow_c_sharp.h"

#include "engine/core/runtime.h"
#include "game/state/game_manager.h"
#include "game/state/vehicle_script.h"

namespace game {

namespace {

struct View {
    float distance;
    float height;
};

enum class TargetKind { OnFoot, Car, Truck, Other };

// Distance and height of views 1..3 for each kind of target.
constexpr View kOnFootViews[3] = {{5.0f, 0.3f}, {5.0f, 25.0f}, {5.0f, 40.0f}};
constexpr View kCarViews[3] = {{10.0f, 2.5f}, {10.0f, 25.0f}, {10.0f, 40.0f}};
constexpr View kTruckViews[3] = {{10.0f, 4.0f}, {2.0f, 25.0f}, {2.0f, 40.0f}};

// The root's name is tested first, so anything below an object named "Player" is on foot, even if
// it carries a VehicleScript. A vehicle flagged as both car and truck counts as a car.
TargetKind KindOf(engine::GameObject& target) {
    if (target.transform().root().gameObject().name == "Player") return TargetKind::OnFoot;
    const auto* vehicle = target.GetComponent<VehicleScript>();
    if (!vehicle) return TargetKind::Other;
    if (vehicle->isCar) return TargetKind::Car;
    if (vehicle->isTruck) return TargetKind::Truck;
    return TargetKind::Other;
}

}  // namespace

void SmoothFollowCSharp::Start() {
    // Replaces whatever value the field was loaded with, so the camera begins in the first view.
    cameraPosition = 1;
}

void SmoothFollowCSharp::CameraPositionChange() {
    if (cameraPosition == 1) {
        cameraPosition = 2;
    } else if (cameraPosition == 2) {
        cameraPosition = 3;
    } else if (cameraPosition == 3) {
        cameraPosition = 1;
    }
}

void SmoothFollowCSharp::Update() {
    if (!playerTarget) return;
    const GameManager::Statics& game = statics<GameManager>();
    target = game.inVehicle ? game.vehicle : playerTarget;
    // Driving a vehicle that is gone leaves nothing to follow this frame.
    if (!target) return;

    const View* views = nullptr;
    switch (KindOf(*target)) {
        case TargetKind::OnFoot:
            views = kOnFootViews;
            break;
        case TargetKind::Car:
            views = kCarViews;
            break;
        case TargetKind::Truck:
            views = kTruckViews;
            break;
        case TargetKind::Other:
            break;
    }
    // Views count from 1 and the table from 0. For a target of another kind, or a view out of
    // range, distance and height keep their last values.
    if (views && cameraPosition >= 1 && cameraPosition <= 3) {
        distance = views[cameraPosition - 1].distance;
        height = views[cameraPosition - 1].height;
    }

    const engine::Transform& followed = target->transform();
    const engine::Vector3 targetPosition = followed.position();
    const float wantedYaw = followed.eulerAngles().y;
    const float wantedHeight = targetPosition.y + height;

    engine::Transform& camera = transform();
    const float dt = time().deltaTime;
    // LerpAngle turns the shorter way across 0/360. From 350 toward 10 degrees with damping 3 and
    // a 0.02 s frame, the camera covers 0.06 of the 20 degrees and reaches 351.2.
    const float currentYaw =
        engine::LerpAngle(camera.eulerAngles().y, wantedYaw, rotationDamping * dt);
    const float currentHeight = engine::Lerp(camera.position().y, wantedHeight, heightDamping * dt);

    engine::Vector3 position =
        targetPosition - engine::Euler(0.0f, currentYaw, 0.0f) * engine::vec3::forward * distance;
    // The offset above is purely horizontal and leaves the camera at the target's own height, so
    // the eased height is put in here.
    position.y = currentHeight;
    camera.SetPosition(position);

    if (cameraViewPoint) cameraViewPoint->transform().SetPosition(targetPosition);
    // Must come after SetPosition, because the direction to the target depends on where the camera
    // now stands.
    camera.LookAt(targetPosition);
}

void SmoothFollowCSharp::Describe(engine::TypeInfo<SmoothFollowCSharp>& t) {
    t.Name("SmoothFollowCSharp");
    t.Field("target", &SmoothFollowCSharp::target);
    t.Field("playerTarget", &SmoothFollowCSharp::playerTarget);
    t.Field("distance", &SmoothFollowCSharp::distance, {0, 1000});
    t.Field("height", &SmoothFollowCSharp::height, {-1000, 1000});
    t.Field("heightOffset", &SmoothFollowCSharp::heightOffset, {-1000, 1000});
    t.Field("heightDamping", &SmoothFollowCSharp::heightDamping, {0, 1000});
    t.Field("rotationDamping", &SmoothFollowCSharp::rotationDamping, {0, 1000});
    t.Field("cameraPosition", &SmoothFollowCSharp::cameraPosition, {-1e6, 1e6});
    t.Field("cameraViewPoint", &SmoothFollowCSharp::cameraViewPoint);
    t.Operation("CameraPositionChange", &SmoothFollowCSharp::CameraPositionChange);
}

}  // namespace game
