#pragma once
// LaneGraph: the streets as the traffic drives them. A lane runs straight along one street,
// from just past one crossing to the stop line of the next; a turn is the curve through a
// crossing from the end of one lane to the start of another. Both are "pieces" of a car's
// route, drawn as polylines: a lane has two points, a turn kTurnSegments + 1.
//
// TrafficLanes (the scene's data, written by the city generator) builds it; the content
// check and the traffic read it.

#include <string>
#include <vector>

#include "engine/core/math.h"

namespace game {

// Where a car comes into a crossing from, by the way it heads: the signal phases and the
// give-way rules are per approach.
enum class Approach { FromWest, FromEast, FromSouth, FromNorth };
enum class Movement { Straight, Left, Right };

struct LaneGraph {
    static constexpr int kTurnSegments = 8;

    struct Piece {
        int firstPoint = 0;  // into points / distances
        int pointCount = 0;
        float length = 0.0f;  // [Units: m]
    };
    struct Lane {
        engine::Vector3 start, end, direction;
        float length = 0.0f;
        int fromCrossing = -1;
        int toCrossing = -1;
        int firstTurn = 0;  // into turns: the turns out of this lane are consecutive
        int turnCount = 0;
    };
    struct Turn {
        int fromLane = 0;
        int toLane = 0;
        Movement movement = Movement::Straight;
    };

    std::vector<Lane> lanes;
    std::vector<Turn> turns;  // grouped by fromLane
    std::vector<engine::Vector3> crossings;
    // Pieces: lanes first (piece i is lane i), then turns (piece lanes.size() + k is turn k).
    std::vector<Piece> pieces;
    std::vector<engine::Vector3> points;
    std::vector<float> distances;  // along its piece, at each point

    int LanePiece(int lane) const { return lane; }
    int TurnPiece(int turn) const { return static_cast<int>(lanes.size()) + turn; }
    bool IsTurnPiece(int piece) const { return piece >= static_cast<int>(lanes.size()); }
    const Turn& TurnOfPiece(int piece) const {
        return turns[static_cast<size_t>(piece) - lanes.size()];
    }
    // The point `distance` metres along a piece (clamped to its ends).
    engine::Vector3 PointAlong(int piece, float distance) const;
    static Approach ApproachOf(const engine::Vector3& direction);

    // Builds the graph. `turnFrom`/`turnTo` are pairs of lane indices; an error names what is
    // wrong (an index out of range, a turn between lanes that do not meet) and leaves the
    // graph empty.
    static LaneGraph Build(const std::vector<engine::Vector3>& laneStarts,
                           const std::vector<engine::Vector3>& laneEnds,
                           const std::vector<int>& laneCrossings, const std::vector<int>& turnFrom,
                           const std::vector<int>& turnTo,
                           const std::vector<engine::Vector3>& crossings, std::string& error);

    // Lanes that cannot reach every other lane (empty when every lane reaches every other).
    std::vector<int> LanesNotStronglyConnected() const;
};

}  // namespace game
