#include "game/traffic/traffic_driver.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_source.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/vehicles/vehicle_controller.h"
#include "game/state/game_manager.h"
#include "game/traffic/traffic_manager.h"

namespace game {

using engine::Vector3;

namespace {

constexpr float kComfortBraking = 2.5f;  // [Units: m/s^2] planned for corners and signals
constexpr float kStopBraking = 3.5f;     // [Units: m/s^2] planned for a stop
constexpr float kHardBraking = 6.0f;     // [Units: m/s^2] an amber light it cannot stop for
constexpr float kGiveWaySpeed = 3.0f;    // [Units: m/s] into a crossing without signals
constexpr float kHitSpeedChange = 2.5f;  // [Units: m/s] in one step: the car was hit hard
constexpr float kHitStandSeconds = 3.0f;
constexpr float kLateralMargin = 0.35f;  // [Units: m] kept beside what it passes
constexpr float kPeopleGap = 3.0f;       // [Units: m] kept in front of a person
constexpr float kFar = 1e6f;
constexpr float kKerbOffset = 4.0f;     // [Units: m] from the street's centre line, pulled over
constexpr float kLaneOffset = 2.3f;     // [Units: m] where the lanes run
constexpr float kShiftRate = 1.2f;      // [Units: m/s] sideways while pulling over or back
constexpr float kPullOverSpeed = 3.0f;  // [Units: m/s] while it moves to the kerb
constexpr float kPlayerWarning = 5.5f;  // [Units: s] of the player's speed it looks ahead
constexpr float kPlayerFast = 6.0f;     // [Units: m/s] slower than this he just gets by

Vector3 Flat(Vector3 v) {
    v.y = 0.0f;
    return v;
}

}  // namespace

const char* TrafficWaitName(TrafficWait wait) {
    switch (wait) {
        case TrafficWait::None:
            return "none";
        case TrafficWait::Light:
            return "light";
        case TrafficWait::GiveWay:
            return "give way";
        case TrafficWait::Car:
            return "car";
        case TrafficWait::ParkedCar:
            return "parked car";
        case TrafficWait::Pedestrian:
            return "pedestrian";
        case TrafficWait::Police:
            return "police";
        case TrafficWait::Player:
            return "player";
        case TrafficWait::Hit:
            return "hit";
        case TrafficWait::PullOver:
            return "letting the player by";
    }
    return "none";
}

void TrafficDriver::Describe(engine::TypeInfo<TrafficDriver>& t) {
    t.Name("TrafficDriver");
    t.Field("streetSpeed", &TrafficDriver::streetSpeed, {1, 30});
    t.Field("cornerSpeed", &TrafficDriver::cornerSpeed, {1, 20});
    t.Field("standingGap", &TrafficDriver::standingGap, {0.5, 10});
    t.Check([](const TrafficDriver& d) -> std::string {
        if (!(d.streetSpeed >= 1.0f && d.streetSpeed <= 30.0f)) return "streetSpeed must be 1..30";
        if (!(d.cornerSpeed >= 1.0f && d.cornerSpeed <= 20.0f)) return "cornerSpeed must be 1..20";
        if (!(d.standingGap >= 0.5f && d.standingGap <= 10.0f))
            return "standingGap must be 0.5..10";
        return "";
    });
    t.Poolable(&TrafficDriver::ResetForPool);
}

void TrafficDriver::ResetForPool() {
    // Every member but the described fields, as a new driver holds them.
    controller_ = {};
    body_ = {};
    horn_ = {};
    halfLength_ = 2.15f;
    halfWidth_ = 0.9f;
    wheelBase_ = 2.9f;
    route_ = {};
    along_ = 0.0f;
    committedCrossing_ = committedTurn_ = -1;
    wait_ = TrafficWait::None;
    stillSeconds_ = speed_ = hitSeconds_ = shift_ = blockingSeconds_ = 0.0f;
    honks_ = 0;
    lastVelocity_ = engine::Vector3(0.0f);
    velocityKnown_ = false;
    plan_ = {};
    planDistance_ = {};
    planCount_ = 0;
}

int TrafficDriver::lane() const {
    return route_[0];  // the manager only asks while the car is on a lane piece
}

void TrafficDriver::Begin(TrafficManager& manager, int lane, float along) {
    controller_ = engine::Ref<engine::VehicleController>(
        gameObject().GetComponent<engine::VehicleController>());
    body_ = engine::Ref<engine::Rigidbody>(gameObject().GetComponent<engine::Rigidbody>());
    horn_ = engine::Ref<engine::AudioSource>(GetComponentInChildren<engine::AudioSource>());
    if (const auto* box = gameObject().GetComponent<engine::BoxCollider>()) {
        halfWidth_ = box->size.x * 0.5f;
        halfLength_ = box->size.z * 0.5f;
    }
    if (controller_) wheelBase_ = std::max(1.0f, controller_->wheelFL.z - controller_->wheelRL.z);
    const engine::Transform* front = transform().Find("WheelFL");
    const engine::Transform* rear = transform().Find("WheelRL");
    if (front && rear)
        wheelBase_ = std::max(1.0f, front->localPosition().z - rear->localPosition().z);
    const LaneGraph& graph = *manager.graph();
    route_[0] = graph.LanePiece(lane);
    const int turn = ChooseTurn(manager, lane);
    route_[1] = graph.TurnPiece(turn);
    route_[2] = graph.LanePiece(graph.turns[size_t(turn)].toLane);
    along_ = along;
    committedCrossing_ = -1;
    committedTurn_ = -1;
    wait_ = TrafficWait::None;
    stillSeconds_ = hitSeconds_ = 0.0f;
    velocityKnown_ = false;
}

int TrafficDriver::ChooseTurn(TrafficManager& manager, int lane) {
    const LaneGraph::Lane& l = manager.graph()->lanes[size_t(lane)];
    // Straight on twice as often as each turn.
    int weights = 0;
    for (int k = 0; k < l.turnCount; ++k)
        weights +=
            manager.graph()->turns[size_t(l.firstTurn + k)].movement == Movement::Straight ? 2 : 1;
    int pick = manager.random_.Range(0, std::max(1, weights));
    for (int k = 0; k < l.turnCount; ++k) {
        const int turn = l.firstTurn + k;
        pick -= manager.graph()->turns[size_t(turn)].movement == Movement::Straight ? 2 : 1;
        if (pick < 0) return turn;
    }
    return l.firstTurn;
}

void TrafficDriver::TrackProgress(const LaneGraph& graph) {
    const Vector3 position = Flat(transform().position());
    {
        const LaneGraph::Piece& piece = graph.pieces[size_t(route_[0])];
        float best = kFar, bestAlong = along_;
        for (int i = 0; i + 1 < piece.pointCount; ++i) {
            const auto k = size_t(piece.firstPoint + i);
            const Vector3 a = Flat(graph.points[k]), b = Flat(graph.points[k + 1]);
            const Vector3 ab = b - a;
            const float span = glm::length(ab);
            if (span <= 0.0f) continue;
            const Vector3 u = ab / span;
            float t = glm::dot(position - a, u);
            // Before the first point and past the last the piece goes on straight.
            const float lo = i == 0 ? -kFar : 0.0f;
            const float hi = i + 2 == piece.pointCount ? kFar : span;
            t = std::clamp(t, lo, hi);
            const float d = glm::length(position - (a + u * t));
            if (d < best) best = d, bestAlong = graph.distances[k] + t;
        }
        along_ = bestAlong;
        if (along_ < piece.length) return;
        along_ -= piece.length;
        route_[0] = route_[1];
        route_[1] = route_[2];
        route_[2] = -1;  // chosen by Drive, which has the manager
        return;
    }
}

Vector3 TrafficDriver::PointAhead(const LaneGraph& graph, float distance) const {
    float d = along_ + distance;
    for (int r = 0; r < 3; ++r) {
        if (route_[size_t(r)] < 0) break;
        const float length = graph.pieces[size_t(route_[size_t(r)])].length;
        if (d <= length || r == 2 || route_[size_t(r + 1)] < 0)
            return graph.PointAlong(route_[size_t(r)], d);
        d -= length;
    }
    return transform().position();
}

Vector3 TrafficDriver::ShiftedAhead(const LaneGraph& graph, float distance) const {
    const Vector3 p = PointAhead(graph, distance);
    if (shift_ == 0.0f) return p;
    Vector3 along = Flat(PointAhead(graph, distance + 1.0f) - p);
    const float length = glm::length(along);
    if (length < 1e-3f) return p;
    along /= length;
    return p + Vector3(along.z, 0.0f, -along.x) * shift_;
}

bool TrafficDriver::PlayerComing(const TrafficManager& manager) const {
    (void)manager;
    const auto& shared = statics<GameManager>();
    if (!shared.inVehicle || !shared.currentTarget) return false;
    const auto* body = shared.currentTarget->GetComponent<engine::Rigidbody>();
    if (!body) return false;
    const Vector3 velocity = Flat(body->velocity());
    const float speed = glm::length(velocity);
    if (speed < kPlayerFast) return false;
    const Vector3 to = Flat(transform().position() - shared.currentTarget->transform().position());
    const float distance = glm::length(to);
    if (distance > std::max(40.0f, kPlayerWarning * speed) || distance < 1e-3f) return false;
    // Ahead of him, within about 25 degrees of where he is going.
    return glm::dot(velocity / speed, to / distance) > 0.82f;
}

float TrafficDriver::RouteDistanceToEndOf(const LaneGraph& graph, int routeIndex) const {
    float d = -along_;
    for (int r = 0; r <= routeIndex; ++r) d += graph.pieces[size_t(route_[size_t(r)])].length;
    return d;
}

void TrafficDriver::SamplePlan(const LaneGraph& graph, float reach) {
    planCount_ = 0;
    const float step = std::max(2.0f, reach / float(kPlanPoints - 1));
    for (int i = 0; i < kPlanPoints; ++i) {
        const float d = float(i) * step;
        plan_[size_t(i)] = i == 0 ? Flat(transform().position()) : Flat(ShiftedAhead(graph, d));
        planDistance_[size_t(i)] = d;
        planCount_ = i + 1;
        if (d >= reach) break;
    }
    for (int i = 0; i + 1 < planCount_; ++i) {
        const Vector3 ab = plan_[size_t(i + 1)] - plan_[size_t(i)];
        const float span = glm::length(ab);
        planSpan_[size_t(i)] = span;
        planUnit_[size_t(i)] = span <= 0.0f ? Vector3(0.0f) : ab / span;
    }
}

float TrafficDriver::ObstacleAhead(TrafficManager& manager, TrafficWait& wait) const {
    Vector3 lo = plan_[0], hi = plan_[0];
    for (int i = 1; i < planCount_; ++i) {
        lo = glm::min(lo, plan_[size_t(i)]);
        hi = glm::max(hi, plan_[size_t(i)]);
    }
    const Vector3 margin(8.0f, 0.0f, 8.0f);
    const Vector3 myForward = Flat(transform().forward());
    float nearest = kFar;
    manager.ForObstaclesNear(lo - margin, hi + margin, [&](const TrafficManager::Obstacle& o) {
        if (o.car == this) return;
        const Vector3 p = Flat(o.position);
        // Its distance from the plan is at least its distance from the plan's bounds, and
        // nothing farther from the plan than its own half size and ours (and a margin for
        // rounding) is in the way: it is passed over without measuring it against each leg.
        const float outside = std::max({lo.x - p.x, p.x - hi.x, lo.z - p.z, p.z - hi.z});
        if (outside > halfWidth_ + kLateralMargin + o.halfLength + o.halfWidth + 0.5f) return;
        float bestLateral = kFar, along = 0.0f;
        Vector3 axis(0.0f);
        for (int i = 0; i + 1 < planCount_; ++i) {
            const float span = planSpan_[size_t(i)];
            if (span <= 0.0f) continue;
            const Vector3 a = plan_[size_t(i)];
            const Vector3 u = planUnit_[size_t(i)];
            const float t = std::clamp(glm::dot(p - a, u), 0.0f, span);
            const float lateral = glm::length(p - (a + u * t));
            if (lateral < bestLateral) {
                bestLateral = lateral;
                along = planDistance_[size_t(i)] + t;
                axis = u;
            }
        }
        if (bestLateral >= kFar || along <= 0.0f) return;
        const Vector3 f = Flat(o.forward);
        const Vector3 r(f.z, 0.0f, -f.x);
        const Vector3 side(axis.z, 0.0f, -axis.x);
        const float extentAlong =
            std::abs(glm::dot(f, axis)) * o.halfLength + std::abs(glm::dot(r, axis)) * o.halfWidth;
        const float extentSide =
            std::abs(glm::dot(f, side)) * o.halfLength + std::abs(glm::dot(r, side)) * o.halfWidth;
        if (bestLateral - extentSide >= halfWidth_ + kLateralMargin) return;
        // Traffic coming the other way keeps to its own lane: it is passed, not waited for.
        if (o.car && glm::dot(f, myForward) < -0.5f && bestLateral > halfWidth_) return;
        if (along + extentAlong < halfLength_ * 0.5f) return;  // beside or behind the centre
        float gap = o.kind == TrafficWait::Car || o.kind == TrafficWait::ParkedCar ||
                            (o.kind == TrafficWait::Player && o.halfLength > 1.0f)
                        ? standingGap
                        : kPeopleGap;
        // What moves on ahead the same way leaves room as it goes.
        float clear = along - extentAlong - halfLength_ - gap;
        const float ahead = glm::dot(f, axis) * o.speed;
        if (ahead > 0.5f) clear += ahead * ahead / (2.0f * kStopBraking) - 0.8f * speed_;
        if (clear < nearest) {
            nearest = clear;
            wait = o.kind;
        }
    });
    return nearest;
}

void TrafficDriver::Drive(TrafficManager& manager, float dt) {
    const LaneGraph& graph = *manager.graph();
    if (!controller_ || !body_) return;
    TrackProgress(graph);
    if (route_[2] < 0) {
        route_[2] = graph.IsTurnPiece(route_[1])
                        ? graph.LanePiece(graph.TurnOfPiece(route_[1]).toLane)
                        : graph.TurnPiece(ChooseTurn(manager, route_[1]));
    }
    const float v = controller_->forwardSpeed();
    speed_ = v;

    // Hit hard: the car's velocity jumps by more than its own brakes and engine could.
    const Vector3 velocity = body_->velocity();
    if (velocityKnown_ && glm::length(velocity - lastVelocity_) > kHitSpeedChange) {
        if (hitSeconds_ <= 0.0f) {
            ++honks_;
            if (horn_) horn_->Play();
            const Vector3 p = transform().position();
            const auto& shared = statics<GameManager>();
            const Vector3 q =
                shared.currentTarget ? shared.currentTarget->transform().position() : Vector3(0.0f);
            log().Infof(
                "Traffic: {} hit at ({:.0f}, {:.0f}) speed {:.1f} wait {} shift {:.1f}; player at "
                "({:.0f}, {:.0f})",
                gameObject().name, p.x, p.z, speed_, TrafficWaitName(wait_), shift_, q.x, q.z);
        }
        hitSeconds_ = kHitStandSeconds;
    }
    lastVelocity_ = velocity;
    velocityKnown_ = true;

    // Out of the crossing it was let into.
    if (committedCrossing_ >= 0 && !graph.IsTurnPiece(route_[0]) &&
        graph.lanes[size_t(route_[0])].fromCrossing == committedCrossing_ &&
        along_ > halfLength_ + 1.0f) {
        manager.Leave(*this, committedCrossing_);
        committedCrossing_ = -1;
    }

    const float reach =
        std::clamp(v * v / (2.0f * kStopBraking) + 12.0f + halfLength_, 14.0f, 45.0f);
    SamplePlan(graph, reach);

    float target = streetSpeed;
    // Corners ahead.
    for (int r = 0; r < 3; ++r) {
        if (!graph.IsTurnPiece(route_[size_t(r)])) continue;
        const Movement m = graph.TurnOfPiece(route_[size_t(r)]).movement;
        const float turnSpeed = m == Movement::Right  ? cornerSpeed
                                : m == Movement::Left ? cornerSpeed * 1.33f
                                                      : streetSpeed;
        const float d = r == 0 ? 0.0f : std::max(0.0f, RouteDistanceToEndOf(graph, r - 1));
        target = std::min(target, std::sqrt(turnSpeed * turnSpeed + 2.0f * kComfortBraking * d));
    }

    float stopAt = kFar;  // [Units: m] of travel before it must stand
    TrafficWait reason = TrafficWait::None;
    // The crossing ahead.
    if (!graph.IsTurnPiece(route_[0])) {
        const LaneGraph::Lane& lane = graph.lanes[size_t(route_[0])];
        const int crossing = lane.toCrossing;
        const LaneGraph::Turn& turn = graph.TurnOfPiece(route_[1]);
        if (committedCrossing_ != crossing) {
            const float toLine = lane.length - along_ - halfLength_;
            const bool giveWay = manager.IsGiveWay(crossing);
            if (giveWay) {
                target =
                    std::min(target, std::sqrt(kGiveWaySpeed * kGiveWaySpeed +
                                               2.0f * kComfortBraking * std::max(0.0f, toLine)));
            }
            if (toLine < v * v / (2.0f * kStopBraking) + 4.0f) {
                const SignalPhase phase =
                    giveWay ? SignalPhase::Green
                            : manager.PhaseFor(crossing, LaneGraph::ApproachOf(lane.direction));
                const bool signalLets =
                    phase == SignalPhase::Green ||
                    (phase == SignalPhase::Amber && toLine < v * v / (2.0f * kHardBraking));
                if (signalLets && manager.MayEnter(*this, crossing, turn) &&
                    manager.LaneHasRoom(turn.toLane)) {
                    manager.Enter(*this, crossing, turn);
                    committedCrossing_ = crossing;
                    committedTurn_ = route_[1];
                } else {
                    stopAt = toLine;
                    reason = !signalLets ? TrafficWait::Light : TrafficWait::GiveWay;
                }
            }
        }
    } else if (committedCrossing_ < 0) {
        // In a crossing it was never let into (placed or pushed there): it is let in now.
        const LaneGraph::Turn& turn = graph.TurnOfPiece(route_[0]);
        const int crossing = graph.lanes[size_t(turn.fromLane)].toCrossing;
        manager.Enter(*this, crossing, turn);
        committedCrossing_ = crossing;
        committedTurn_ = route_[0];
    }

    TrafficWait obstacle = TrafficWait::None;
    const float clear = ObstacleAhead(manager, obstacle);
    if (clear < stopAt) {
        stopAt = clear;
        reason = obstacle;
    }
    // The player standing at the door, who may be about to get in.
    const auto& shared = statics<GameManager>();
    if (!shared.inVehicle && shared.vehicle.get() == &gameObject()) {
        stopAt = std::min(stopAt, 0.0f);
        reason = TrafficWait::Player;
    }
    // Never stand in a race gate or on a mission marker: stop short of it instead.
    if (stopAt < reach && stopAt > 0.0f && reason != TrafficWait::Pedestrian &&
        reason != TrafficWait::Player && reason != TrafficWait::Police) {
        float shorter = stopAt;
        while (shorter > 0.0f && manager.InNoStopZone(PointAhead(graph, shorter), halfLength_))
            shorter = std::max(0.0f, shorter - 0.5f);
        // Already in it, or too near to stop short: it stops where it must.
        if (shorter < stopAt && !manager.InNoStopZone(PointAhead(graph, shorter), halfLength_) &&
            shorter >= v * v / (2.0f * kHardBraking) - 0.5f)
            stopAt = shorter;
    }
    if (stopAt < kFar) {
        const float standing =
            stopAt > 0.3f ? std::sqrt(2.0f * kStopBraking * (stopAt - 0.3f)) : 0.0f;
        target = std::min(target, standing);
    }
    // The player's car coming fast: to the kerb, and wait there until he has gone by.
    const bool onLane = !graph.IsTurnPiece(route_[0]);
    const bool letBy = onLane && (manager.streetsClosed() || PlayerComing(manager));
    const float kerb = std::max(0.0f, kKerbOffset - halfWidth_ + 0.9f - kLaneOffset);
    const float wantShift = letBy ? kerb : 0.0f;
    if (std::abs(v) > 0.5f || wantShift < shift_)
        shift_ = engine::MoveTowards(
            shift_, wantShift, kShiftRate * dt * std::max(1.0f, std::abs(v) / kPullOverSpeed));
    if (!onLane) shift_ = engine::MoveTowards(shift_, 0.0f, kShiftRate * dt);
    if (letBy) {
        // Never waiting in a race gate or on a marker: on out of it first.
        const bool free = shift_ >= wantShift - 0.15f &&
                          !manager.InNoStopZone(transform().position(), halfLength_);
        target = std::min(target, free ? 0.0f : kPullOverSpeed);
        if (reason == TrafficWait::None) reason = TrafficWait::PullOver;
    }
    if (hitSeconds_ > 0.0f) {
        hitSeconds_ -= dt;
        target = 0.0f;
        reason = TrafficWait::Hit;
    }

    // Steering: towards a point ahead on the plan (pure pursuit).
    const float lookAhead = std::clamp(2.0f + 0.5f * std::abs(v), 3.0f, 12.0f);
    const Vector3 goal = ShiftedAhead(graph, lookAhead);
    // Measured from the rear axle, the point the car turns about.
    Vector3 local = transform().InverseTransformPoint(goal);
    local.z += wheelBase_ * 0.5f;
    const float distance2 = std::max(1.0f, local.x * local.x + local.z * local.z);
    const float wanted = std::atan(wheelBase_ * 2.0f * local.x / distance2) * 57.29578f;
    const float share =
        std::clamp(std::abs(v) / std::max(0.1f, controller_->maxSpeed / 3.6f), 0.0f, 1.0f);
    const float lock = controller_->maxSteerAngle +
                       (controller_->highSpeedSteerAngle - controller_->maxSteerAngle) * share;
    const float steer = std::clamp(wanted / std::max(1.0f, lock), -1.0f, 1.0f);

    float accel = 0.0f, handbrake = 0.0f;
    if (target < 0.05f && v < 1.0f) {
        handbrake = 1.0f;
    } else {
        const float error = target - v;
        accel = error > 0.0f ? std::clamp(error * 0.5f, 0.0f, 1.0f)
                             : std::clamp(error * 0.3f, -1.0f, 0.0f);
        // Braking at a crawl would reverse: hold it with the handbrake instead.
        if (accel < 0.0f && v < 0.5f) accel = 0.0f, handbrake = 1.0f;
    }
    controller_->Move(steer, accel, handbrake);

    const bool still = std::abs(v) < 0.3f;
    stillSeconds_ = still ? stillSeconds_ + dt : 0.0f;
    wait_ = still || target < v ? reason : TrafficWait::None;
}

}  // namespace game
