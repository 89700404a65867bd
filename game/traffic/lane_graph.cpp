/*
 * Builds a traffic lane graph from parallel arrays and answers questions about it. Build checks
 * the input while it links lanes to crossings and sorts turns by direction, then lays every lane
 * and turn out as a piece: a run of points with the distance along it. PointAlong reads those runs
 * to place something on a piece. LanesNotStronglyConnected uses only the turns, to find lanes that
 * would cut traffic off.
 */
#include "game/traffic/lane_graph.h"

#include <cmath>

#include <fmt/format.h>

namespace game {

using engine::Vector3;

namespace {

// Where the lines p + t d and q - u e meet, on the ground; the midpoint when they are parallel.
Vector3 Meet(const Vector3& p, const Vector3& d, const Vector3& q, const Vector3& e) {
    const float det = d.x * (-e.z) - d.z * (-e.x);
    // For level unit directions det is the sine of the angle between them, so this catches lanes
    // that run on in line, where dividing would throw the point far away.
    if (std::abs(det) < 1e-4f) return (p + q) * 0.5f;
    const Vector3 w = q - p;
    // Example: from (0, 0) heading +z, and a lane starting at x 5, z 5 heading +x, det is 1 and t
    // is 5, so they meet at x 0, z 5.
    const float t = (w.x * (-e.z) - w.z * (-e.x)) / det;
    return p + d * t;
}

// Runs from a at t = 0 to c at t = 1, leaving a towards b and reaching c from b's side. With b
// where the two lanes meet, the curve joins both without a kink.
Vector3 Bezier(const Vector3& a, const Vector3& b, const Vector3& c, float t) {
    const float u = 1.0f - t;
    return a * (u * u) + b * (2.0f * u * t) + c * (t * t);
}

}  // namespace

// Pieces are numbered lanes first, then turns, so turn k is piece lanes.size() + k. The index must
// be valid, while the distance is clamped to the piece's ends. On a 20 m lane, a distance of 5
// gives t = 0.25 between its two points.
Vector3 LaneGraph::PointAlong(int piece, float distance) const {
    const Piece& p = pieces[static_cast<size_t>(piece)];
    const int first = p.firstPoint;
    if (distance <= 0.0f) return points[static_cast<size_t>(first)];
    for (int i = first + 1; i < first + p.pointCount; ++i) {
        const auto k = static_cast<size_t>(i);
        if (distances[k] >= distance) {
            const float span = distances[k] - distances[k - 1];
            const float t = span > 0.0f ? (distance - distances[k - 1]) / span : 1.0f;
            return points[k - 1] + (points[k] - points[k - 1]) * t;
        }
    }
    return points[static_cast<size_t>(first + p.pointCount - 1)];
}

// Takes the direction of travel and names the side it comes from: heading +x is FromWest. An exact
// diagonal counts as east-west, and a zero vector gives FromEast.
Approach LaneGraph::ApproachOf(const Vector3& direction) {
    if (std::abs(direction.x) >= std::abs(direction.z))
        return direction.x > 0.0f ? Approach::FromWest : Approach::FromEast;
    return direction.z > 0.0f ? Approach::FromSouth : Approach::FromNorth;
}

// On bad input, sets `error` and returns an empty graph. On success `error` is left as it was, so
// the caller should pass it in empty.
LaneGraph LaneGraph::Build(const std::vector<Vector3>& laneStarts,
                           const std::vector<Vector3>& laneEnds,
                           const std::vector<int>& laneCrossings, const std::vector<int>& turnFrom,
                           const std::vector<int>& turnTo, const std::vector<Vector3>& crossings,
                           std::string& error) {
    LaneGraph g;
    const size_t laneCount = laneStarts.size();
    if (laneEnds.size() != laneCount || laneCrossings.size() != laneCount) {
        error = fmt::format("laneStarts, laneEnds and laneCrossings differ in length ({}, {}, {})",
                            laneCount, laneEnds.size(), laneCrossings.size());
        return {};
    }
    if (turnFrom.size() != turnTo.size()) {
        error = fmt::format("turnFrom and turnTo differ in length ({}, {})", turnFrom.size(),
                            turnTo.size());
        return {};
    }
    g.crossings = crossings;
    for (size_t i = 0; i < laneCount; ++i) {
        Lane lane;
        lane.start = laneStarts[i];
        lane.end = laneEnds[i];
        const Vector3 span = lane.end - lane.start;
        lane.length = glm::length(span);
        // Also keeps the division below away from zero, so each direction is a unit vector.
        if (lane.length < 1.0f) {
            error = fmt::format("lane {} is shorter than a metre", i);
            return {};
        }
        lane.direction = span / lane.length;
        lane.toCrossing = laneCrossings[i];
        if (lane.toCrossing < 0 || static_cast<size_t>(lane.toCrossing) >= crossings.size()) {
            error = fmt::format("laneCrossings[{}]: no crossing {}", i, lane.toCrossing);
            return {};
        }
        // A lane's origin is not given, so the crossing nearest its start is taken, the lower
        // index winning a tie. The check above has already ruled out an empty crossing list.
        float nearest = 1e30f;
        for (size_t c = 0; c < crossings.size(); ++c) {
            const float d = glm::length(crossings[c] - lane.start);
            if (d < nearest) nearest = d, lane.fromCrossing = static_cast<int>(c);
        }
        g.lanes.push_back(lane);
    }
    int previousFrom = -1;
    for (size_t k = 0; k < turnFrom.size(); ++k) {
        const int a = turnFrom[k], b = turnTo[k];
        if (a < 0 || b < 0 || static_cast<size_t>(a) >= laneCount ||
            static_cast<size_t>(b) >= laneCount) {
            error = fmt::format("turn {}: no lane {}", k, a < 0 || size_t(a) >= laneCount ? a : b);
            return {};
        }
        // Grouping lets a lane hold its turns as one range, firstTurn and turnCount. A turnFrom of
        // 0, 0, 2 gives lane 0 the range 0 to 1 and lane 2 the single turn 2; 0, 2, 0 is refused
        // at turn 2.
        if (a < previousFrom) {
            error = fmt::format("turn {}: turns are not grouped by the lane they leave", k);
            return {};
        }
        if (g.lanes[size_t(b)].fromCrossing != g.lanes[size_t(a)].toCrossing) {
            error = fmt::format("turn {}: lane {} does not start at the crossing lane {} meets", k,
                                b, a);
            return {};
        }
        Lane& from = g.lanes[size_t(a)];
        if (from.turnCount == 0) from.firstTurn = static_cast<int>(k);
        ++from.turnCount;
        previousFrom = a;
        Turn turn{a, b, Movement::Straight};
        const Vector3& d1 = from.direction;
        const Vector3& d2 = g.lanes[size_t(b)].direction;
        // For level lanes this is the sine of the turning angle: north (0, 0, 1) to east (1, 0, 0)
        // gives 1, a right turn. The 0.5 limit means a bend of less than 30 degrees stays
        // Straight.
        const float side = d1.z * d2.x - d1.x * d2.z;  // > 0 turning right (+x east, +z north)
        if (side > 0.5f) turn.movement = Movement::Right;
        if (side < -0.5f) turn.movement = Movement::Left;
        g.turns.push_back(turn);
    }
    auto addPiece = [&g](auto&& pointAt, int count) {
        Piece piece;
        piece.firstPoint = static_cast<int>(g.points.size());
        piece.pointCount = count;
        float along = 0.0f;
        for (int i = 0; i < count; ++i) {
            const Vector3 p = pointAt(i);
            // With i above 0, the last stored point belongs to this same piece, so distances start
            // at 0 for each piece.
            if (i > 0) along += glm::length(p - g.points.back());
            g.points.push_back(p);
            g.distances.push_back(along);
        }
        piece.length = along;
        g.pieces.push_back(piece);
    };
    // Lanes must be added before turns, as a piece's index is worked out from that order.
    for (const Lane& lane : g.lanes) {
        addPiece([&lane](int i) { return i == 0 ? lane.start : lane.end; }, 2);
    }
    for (const Turn& turn : g.turns) {
        const Lane& a = g.lanes[size_t(turn.fromLane)];
        const Lane& b = g.lanes[size_t(turn.toLane)];
        const Vector3 control = Meet(a.end, a.direction, b.start, b.direction);
        // One point more than the segments, so that t reaches both 0 and 1 and the turn begins and
        // ends exactly on its lanes. Its length is the sum of the chords.
        addPiece(
            [&](int i) { return Bezier(a.end, control, b.start, float(i) / float(kTurnSegments)); },
            kTurnSegments + 1);
    }
    return g;
}

// If each lane can reach lane 0 and be reached from it, any lane can reach any other through it.
// With only the turns 0 to 1 and 1 to 2, the forward search sees all three lanes but the backward
// one only lane 0, so 1 and 2 are returned.
std::vector<int> LaneGraph::LanesNotStronglyConnected() const {
    // Every lane must be reached from lane 0 going forward and going backward.
    const size_t n = lanes.size();
    std::vector<int> missing;
    if (n == 0) return missing;
    auto reach = [&](bool forward) {
        std::vector<char> seen(n, 0);
        std::vector<int> stack{0};
        seen[0] = 1;
        while (!stack.empty()) {
            const int lane = stack.back();
            stack.pop_back();
            for (const Turn& t : turns) {
                const int from = forward ? t.fromLane : t.toLane;
                const int to = forward ? t.toLane : t.fromLane;
                // Marking a lane as it is pushed keeps it from being stacked twice, so loops in
                // the graph still end.
                if (from == lane && !seen[size_t(to)]) {
                    seen[size_t(to)] = 1;
                    stack.push_back(to);
                }
            }
        }
        return seen;
    };
    const std::vector<char> ahead = reach(true), behind = reach(false);
    for (size_t i = 0; i < n; ++i) {
        if (!ahead[i] || !behind[i]) missing.push_back(static_cast<int>(i));
    }
    return missing;
}

}  // namespace game
