/*
 * Declares the lane lists to the engine with their allowed ranges and builds the lane graph from
 * them on first request. The check run on the fields and graph() go through the same
 * LaneGraph::Build, so both judge the data by the same rules.
 */
#include "game/traffic/traffic_lanes.h"

#include <fmt/format.h>

namespace game {

void TrafficLanes::Describe(engine::TypeInfo<TrafficLanes>& t) {
    t.Name("TrafficLanes");
    t.Field("laneStarts", &TrafficLanes::laneStarts, {-1e6, 1e6});
    t.Field("laneEnds", &TrafficLanes::laneEnds, {-1e6, 1e6});
    t.Field("laneCrossings", &TrafficLanes::laneCrossings, {-1, 1e6});
    t.Field("turnFrom", &TrafficLanes::turnFrom, {0, 1e6});
    t.Field("turnTo", &TrafficLanes::turnTo, {0, 1e6});
    t.Field("crossings", &TrafficLanes::crossings, {-1e6, 1e6});
    t.Field("crossingLights", &TrafficLanes::crossingLights);
    t.Check([](const TrafficLanes& lanes) -> std::string {
        // An empty list passes, and every crossing is then a give-way one.
        if (!lanes.crossingLights.empty() && lanes.crossingLights.size() != lanes.crossings.size())
            return fmt::format("crossingLights has {} entries for {} crossings",
                               lanes.crossingLights.size(), lanes.crossings.size());
        std::string error;
        // The graph built here is dropped; only the error text counts, and an empty one means the
        // data is accepted.
        LaneGraph::Build(lanes.laneStarts, lanes.laneEnds, lanes.laneCrossings, lanes.turnFrom,
                         lanes.turnTo, lanes.crossings, error);
        return error;
    });
}

const LaneGraph& TrafficLanes::graph() const {
    // Built once and kept, so changing the lists afterwards does not change the graph.
    if (!graph_) {
        std::string error;
        graph_ = LaneGraph::Build(laneStarts, laneEnds, laneCrossings, turnFrom, turnTo, crossings,
                                  error);
    }
    return *graph_;
}

}  // namespace game
