#pragma once
// TrafficLanes: the lane graph of a scene's streets, as data the city generator writes (see
// lane_graph.h for what a lane and a turn are). Refused at load when the graph does not hold
// together: lists of unequal length, an index out of range, a turn between lanes that do not
// meet at a crossing.

#include <optional>
#include <vector>

#include "engine/core/engine.h"
#include "game/traffic/lane_graph.h"

namespace game {

class TrafficLanes : public engine::Behaviour {
public:
    // Lane i runs from laneStarts[i] to laneEnds[i] and meets crossing laneCrossings[i].
    std::vector<engine::Vector3> laneStarts;
    std::vector<engine::Vector3> laneEnds;
    std::vector<int> laneCrossings;
    // Turn k leads from lane turnFrom[k] to lane turnTo[k], grouped by turnFrom.
    std::vector<int> turnFrom;
    std::vector<int> turnTo;
    std::vector<engine::Vector3> crossings;  // centres
    // The traffic light of each crossing, or none: a crossing without a standing light is a
    // give-way crossing.
    std::vector<engine::Ref<engine::GameObject>> crossingLights;

    // Built on first use from the fields above.
    const LaneGraph& graph() const;

    static void Describe(engine::TypeInfo<TrafficLanes>& t);

private:
    mutable std::optional<LaneGraph> graph_;
};

}  // namespace game
