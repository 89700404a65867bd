/*
 * Each fixed step moves a progress distance along the circuit and brings the object to it. Without
 * an active VehicleController the distance grows by speed times the step and Place() puts the
 * object there; with one, the distance follows the vehicle's own position and the result goes out
 * as a Move() call. Both ways share progress_ and finished_. Once finished_ is set it holds until
 * Restart(), so a finished follower stays at rest.
 */
#include "engine/vehicles/route_follower.h"

#include <algorithm>
#include <cmath>

#include "engine/core/runtime.h"
#include "engine/physics/rigidbody.h"
#include "engine/vehicles/vehicle_controller.h"

namespace engine {

void RouteFollower::Start() {
    started_ = true;
    if (WaypointCircuit* route = circuit.get())
        progress_ = route->NearestDistance(transform().position());
    if (auto* vehicle = GetComponent<VehicleController>()) vehicle->StartEngine();
}

void RouteFollower::Restart() {
    progress_ = 0.0f;
    finished_ = false;
    WaypointCircuit* route = circuit.get();
    if (!route || route->pointCount() == 0) return;
    const Vector3 direction = route->DirectionAt(0.0f);
    transform().SetPositionAndRotation(route->Point(0), direction == Vector3(0.0f)
                                                            ? transform().rotation()
                                                            : LookRotation(direction));
    if (auto* body = GetComponent<Rigidbody>()) {
        body->SetVelocity(Vector3(0.0f));
        body->SetAngularVelocity(Vector3(0.0f));
    }
    if (auto* vehicle = GetComponent<VehicleController>()) vehicle->StartEngine();
}

void RouteFollower::Place(float distance) {
    // The circuit is dereferenced unchecked, so callers must have made sure of it first, as
    // FixedUpdate() does.
    WaypointCircuit& route = *circuit;
    const Vector3 position = route.PositionAt(distance);
    const Vector3 direction = route.DirectionAt(distance);
    const Quaternion rotation =
        direction == Vector3(0.0f) ? transform().rotation() : LookRotation(direction);
    if (auto* body = GetComponent<Rigidbody>(); body && body->isActiveAndEnabled()) {
        body->MovePosition(position);
        body->MoveRotation(rotation);
    } else {
        transform().SetPositionAndRotation(position, rotation);
    }
}

void RouteFollower::FixedUpdate() {
    WaypointCircuit* route = circuit.get();
    if (!route || route->pointCount() < 2) {
        log().WarningOnce(
            "RouteFollower.circuit:" + gameObject().name,
            "RouteFollower on '" + gameObject().name + "' has no route of two or more points");
        return;
    }
    const float length = route->Length();
    const bool wraps = route->closed;
    VehicleController* vehicle = GetComponent<VehicleController>();
    if (vehicle && !vehicle->isActiveAndEnabled()) vehicle = nullptr;
    const float dt = time().fixedDeltaTime;

    if (finished_) {
        // Move() counts for one physics step, so the full handbrake is given again each step;
        // without it the controller would go back to reading the axes.
        if (vehicle) vehicle->Move(0.0f, 0.0f, 1.0f);
        return;
    }

    if (!vehicle) {
        progress_ += speed * dt;
        if (progress_ >= length) {
            if (loop) {
                // A closed route keeps the overshoot: 100.2 m on a 100 m route becomes 0.2 m. An
                // open one jumps back to its first point.
                progress_ = wraps ? std::fmod(progress_, length) : 0.0f;
            } else {
                progress_ = length;
                finished_ = true;
            }
        }
        Place(progress_);
        return;
    }

    // A driven vehicle: move the progress point on while the vehicle is near it, then steer
    // for a point further along and hold the speed.
    // The progress point is the nearest route point a little way ahead of the last one, so
    // that cutting a corner does not leave it behind and a route that crosses itself does not
    // make it jump.
    const Vector3 position = transform().position();
    // With lookAhead 6 the search covers 12 m in 0.25 m samples; the 4 m floor keeps it useful for
    // a tiny lookAhead. It starts at progress_, so progress never moves backwards here.
    const float window = std::max(2.0f * lookAhead, 4.0f);
    float best = progress_;
    float bestDistance = Distance(position, route->PositionAt(progress_));
    for (float along = progress_; along <= progress_ + window; along += 0.25f) {
        const float distance = Distance(position, route->PositionAt(along));
        if (distance < bestDistance) {
            bestDistance = distance;
            best = along;
        }
    }
    progress_ = wraps ? best : std::min(best, length);
    // An open route counts as done half a metre early, at 99.5 m of 100, so the vehicle need not
    // reach the exact end.
    if (progress_ >= length - 0.5f && !wraps) {
        if (loop) {
            progress_ = 0.0f;
        } else {
            finished_ = true;
            vehicle->Move(0.0f, 0.0f, 1.0f);
            return;
        }
    }
    // On a closed route the search may run past the length, which is how a completed lap shows.
    if (wraps && progress_ >= length) {
        if (!loop) {
            finished_ = true;
            vehicle->Move(0.0f, 0.0f, 1.0f);
            return;
        }
        progress_ = std::fmod(progress_, length);
    }
    // In the vehicle's frame x is right and z forward. An aim of x 2, z 6 gives about 18.4
    // degrees, or 0.58 of a 32 degree lock, and a wanted speed of 7.1 for a speed of 10.
    const Vector3 aim = transform().InverseTransformPoint(route->PositionAt(progress_ + lookAhead));
    const float angle = std::atan2(aim.x, aim.z) * kRad2Deg;
    const float steering = std::clamp(angle / std::max(1.0f, vehicle->maxSteerAngle), -1.0f, 1.0f);
    const float wanted = speed * (1.0f - 0.5f * std::fabs(steering));
    // Being 2 m/s or more off the wanted speed gives full throttle or full brake.
    const float accel = std::clamp((wanted - vehicle->forwardSpeed()) * 0.5f, -1.0f, 1.0f);
    vehicle->Move(steering, accel);
}

void RouteFollower::Describe(TypeInfo<RouteFollower>& t) {
    t.Name("RouteFollower");
    t.Field("circuit", &RouteFollower::circuit);
    t.Field("speed", &RouteFollower::speed, {0, 1000});
    t.Field("lookAhead", &RouteFollower::lookAhead, {0, 1000});
    t.Field("loop", &RouteFollower::loop);
    t.Operation("Restart", &RouteFollower::Restart);
}

}  // namespace engine
