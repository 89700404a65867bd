/*
 * Checks the lane graph and the traffic manager by driving cars through a small synthetic town.
 * The graph tests need no more than the lane arrays of a generated grid. The driving tests hand
 * the same arrays to a fixture world, place cars with SpawnOn, step the simulation and read speed,
 * wait reason, piece and committed crossing from the car's driver. The pool tests compare
 * snapshots of a car from before and after it was given back or taken. Build must run before a car
 * is placed, because it makes the manager and the lanes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/audio_source.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/map_marker.h"
#include "engine/testing/runtime_fixture.h"
#include "engine/vehicles/vehicle_controller.h"
#include "game/state/layers.h"
#include "game/state/traffic_light.h"
#include "game/state/vehicle_script.h"
#include "game/traffic/lane_graph.h"
#include "game/traffic/traffic_lanes.h"
#include "game/traffic/traffic_manager.h"

namespace game {
namespace {

using engine::GameObject;
using engine::Vector3;

// Metres from a street's centre line to the middle of a lane; the two directions of a street
// therefore run 4.6 m apart.
constexpr float kOffset = 2.3f;
// Metres from a crossing's centre at which lanes end and begin. With streets 70 m apart a lane is
// 70 - 2 * 11 = 48 m long, and the turns bridge the rest.
constexpr float kStopBack = 11.0f;

// The city generator's lanes over a square grid of streets at `lines` (both axes).
struct GridLanes {
    // Starts, ends, toCrossing and fromCrossing share one index per lane, while turnFrom and
    // turnTo share one per turn and hold lane indices. An edit to one array of a group has to be
    // matched in the others.
    std::vector<Vector3> starts, ends, crossings;
    std::vector<int> toCrossing, turnFrom, turnTo;
    // Needed here to pair lanes into turns; BuildGraph does not pass it on, so the graph sees a
    // lane's origin through its start point alone.
    std::vector<int> fromCrossing;
};

// Crossings are numbered row by row, x fastest: index j * n + i lies at x = lines[i], z =
// lines[j]. For {-70, 0, 70} that gives nine crossings with number 4 at the origin, which the
// tests below rely on when they write a literal 4.
GridLanes MakeGrid(const std::vector<float>& lines) {
    GridLanes g;
    const int n = static_cast<int>(lines.size());
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) g.crossings.push_back({lines[size_t(i)], 0, lines[size_t(j)]});
    const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            for (const auto& s : steps) {
                const int ti = i + s[0], tj = j + s[1];
                // Steps that leave the grid make no lane. In the 3 x 3 grid the four corners start
                // 2 lanes each, the four edge crossings 3 and the middle one 4: 8 + 12 + 4 = 24.
                if (ti < 0 || tj < 0 || ti >= n || tj >= n) continue;
                const Vector3 a = g.crossings[size_t(j * n + i)],
                              b = g.crossings[size_t(tj * n + ti)];
                const Vector3 d(float(s[0]), 0, float(s[1]));
                // A quarter turn to the right of travel: heading east, d = (1, 0, 0) gives (0, 0,
                // -1), so eastbound lanes lie on the negative z side of their street and westbound
                // ones on the positive side.
                const Vector3 right(d.z, 0, -d.x);
                // Worked example: from the crossing at (-70, 0, 0) to the one at the origin the
                // lane starts at (-59, 0, -2.3) and ends at (-11, 0, -2.3).
                g.starts.push_back(a + d * kStopBack + right * kOffset);
                g.ends.push_back(b - d * kStopBack + right * kOffset);
                g.toCrossing.push_back(tj * n + ti);
                g.fromCrossing.push_back(j * n + i);
            }
        }
    }
    // A turn joins lane a to each lane that begins where a ends, except the one leading straight
    // back, so there are no U-turns. A lane into a corner still has one way on, into the middle of
    // an edge two, and into the centre crossing three.
    for (size_t a = 0; a < g.starts.size(); ++a)
        for (size_t b = 0; b < g.starts.size(); ++b)
            if (g.fromCrossing[b] == g.toCrossing[a] && g.toCrossing[b] != g.fromCrossing[a])
                g.turnFrom.push_back(int(a)), g.turnTo.push_back(int(b));
    return g;
}

// The caller's string must come in empty, since the tests take an empty string afterwards to mean
// that the graph was accepted.
LaneGraph BuildGraph(const GridLanes& g, std::string& error) {
    return LaneGraph::Build(g.starts, g.ends, g.toCrossing, g.turnFrom, g.turnTo, g.crossings,
                            error);
}

TEST(LaneGraphTest, GridIsStronglyConnectedWithTurnsOfEachKind) {
    std::string error;
    const LaneGraph graph = BuildGraph(MakeGrid({-70, 0, 70}), error);
    ASSERT_TRUE(error.empty()) << error;
    // 12 street sections with a lane each way.
    EXPECT_EQ(graph.lanes.size(), 24u);
    EXPECT_TRUE(graph.LanesNotStronglyConnected().empty());
    // The middle crossing: from the lane heading east into it, one turn of each kind.
    int counts[3] = {0, 0, 0};
    for (const auto& lane : graph.lanes) {
        // Leaves the single eastbound lane into the origin, whose three exits are straight on,
        // left and right; crossings at the rim would lack one of them.
        if (lane.toCrossing != 4 || lane.direction.x < 0.5f) continue;
        for (int k = 0; k < lane.turnCount; ++k)
            ++counts[int(graph.turns[size_t(lane.firstTurn + k)].movement)];
    }
    EXPECT_EQ(counts[int(Movement::Straight)], 1);
    EXPECT_EQ(counts[int(Movement::Left)], 1);
    EXPECT_EQ(counts[int(Movement::Right)], 1);
    // Heading east, the lane keeps right: south of the street's centre line.
    for (const auto& lane : graph.lanes) {
        if (lane.direction.x < 0.5f) continue;
        // Adding 140 keeps the value positive for fmod, and the remainder folds the three streets
        // onto one figure: z = -72.3, -2.3 and 67.7 each come out as 67.7, which is 70 - 2.3.
        EXPECT_NEAR(std::fmod(lane.start.z + 140.0f, 70.0f), 70.0f - kOffset, 1e-3f);
    }
}

TEST(LaneGraphTest, LaneWithNoWayOutBreaksStrongConnection) {
    GridLanes grid = MakeGrid({-70, 0, 70});
    // Take away every turn out of lane 0: it reaches nothing, so nothing is strongly connected
    // to it.
    for (size_t k = grid.turnFrom.size(); k-- > 0;) {
        // Walks from the back so that an erase shifts only entries already looked at. Both arrays
        // lose the same position, which keeps the from and to of the remaining turns paired.
        if (grid.turnFrom[k] == 0) {
            grid.turnFrom.erase(grid.turnFrom.begin() + std::ptrdiff_t(k));
            grid.turnTo.erase(grid.turnTo.begin() + std::ptrdiff_t(k));
        }
    }
    std::string error;
    const LaneGraph graph = BuildGraph(grid, error);
    // A dead end is still a well-formed graph: Build accepts it, and the separate connection check
    // is what reports it.
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_FALSE(graph.LanesNotStronglyConnected().empty());
}

TEST(LaneGraphTest, RefusesGraphsThatDoNotHoldTogether) {
    struct Case {
        const char* what;
        void (*spoil)(GridLanes&);
        const char* reason;
    };
    // Each entry spoils one thing in a good grid and names a fragment of the message expected for
    // it. The third makes a lane turn into itself: lane 0 ends at crossing 1 but starts at
    // crossing 0, so the two do not meet.
    const Case cases[] = {
        {"a lane without its end", [](GridLanes& g) { g.ends.pop_back(); }, "differ in length"},
        {"a turn to no lane", [](GridLanes& g) { g.turnTo[0] = 999; }, "no lane 999"},
        {"a turn between lanes that do not meet", [](GridLanes& g) { g.turnTo[0] = g.turnFrom[0]; },
         "does not start at the crossing"},
        {"a lane to no crossing", [](GridLanes& g) { g.toCrossing[3] = -1; }, "no crossing -1"},
        {"a lane of no length", [](GridLanes& g) { g.ends[2] = g.starts[2]; },
         "shorter than a metre"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh grid for each case, so that the damage done by one does not reach the next.
        GridLanes grid = MakeGrid({-70, 0, 70});
        c.spoil(grid);
        std::string error;
        const LaneGraph graph = BuildGraph(grid, error);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // A refused graph comes back empty, not half built, so a caller that ignored the message
        // would find no lanes to drive on.
        EXPECT_TRUE(graph.lanes.empty());
    }
}

// A small town: flat ground, a 3 x 3 grid of streets 70 m apart, a car template, and the
// traffic's manager keeping no cars of its own (each test places those it needs).
class TrafficWorld : public engine::testing::RuntimeFixture {
protected:
    GameObject* carTemplate = nullptr;
    TrafficManager* manager = nullptr;
    TrafficLanes* lanes = nullptr;
    std::vector<GameObject*> lights;

    // With lights, each crossing gets a standing pole; without them the references are empty and
    // the crossings work by giving way, so a test's timing does not depend on signal phases. Tests
    // call this first, because the pointers above are null until it has run.
    void Build(bool withLights) {
        GameObject& ground = Object("Ground");
        auto& box = ground.AddComponent<engine::BoxCollider>();
        box.size = {400, 2, 400};
        // The box is 2 m thick, so centring it at y = -1 puts its top at y = 0, the height of the
        // lanes.
        ground.transform().SetPosition({0, -1, 0});

        carTemplate = &runtime.CreateTemplateObject("Car");
        MakeCar(*carTemplate);

        const GridLanes grid = MakeGrid({-70, 0, 70});
        GameObject& traffic = Object("Traffic");
        // Held inactive while the components are added and filled, so that they start with the
        // lanes, templates and limits set below instead of their defaults.
        traffic.SetActive(false);
        lanes = &traffic.AddComponent<TrafficLanes>();
        lanes->laneStarts = grid.starts;
        lanes->laneEnds = grid.ends;
        lanes->laneCrossings = grid.toCrossing;
        lanes->turnFrom = grid.turnFrom;
        lanes->turnTo = grid.turnTo;
        lanes->crossings = grid.crossings;
        for (const Vector3& c : grid.crossings) {
            if (!withLights) {
                // An empty entry still has to be added: crossingLights runs parallel to crossings,
                // and skipping one would move later lights to the wrong crossing.
                lanes->crossingLights.emplace_back();
                continue;
            }
            GameObject& light = Object("TrafficLight");
            light.transform().SetPosition(c + Vector3(6.2f, 0, -6.2f));
            auto& body = light.AddComponent<engine::Rigidbody>();
            // The pole stands without gravity; gravity coming on is part of how a knocked light is
            // recognised, as the give-way test shows.
            body.useGravity = false;
            auto& pole = light.AddComponent<engine::BoxCollider>();
            pole.center = {0, 2.1f, 0};
            pole.size = {0.25f, 4.2f, 0.25f};
            light.AddComponent<TrafficLight>();
            lanes->crossingLights.emplace_back(light);
            lights.push_back(&light);
        }
        manager = &traffic.AddComponent<TrafficManager>();
        // With the default of 24 the manager would place cars of its own, which would get in the
        // way of those a test puts down.
        manager->carCount = 0;
        manager->carTemplates = {engine::Ref<GameObject>(carTemplate)};
        // Nothing is taken away for being far from the (absent) player.
        manager->removeDistance = 1e5f;
        manager->removeBehind = 1e5f;
        traffic.SetActive(true);
        // One frame for the newly active components to start before a test asks for the graph or
        // places a car.
        StepFrames(1);
    }

    // The bare template, without driver, horn or marker: the manager adds those to its own
    // version. The body is 4.3 m long, so its front is 2.15 m ahead of its position, the figure
    // the tests add to find the bumper.
    static void MakeCar(GameObject& car) {
        car.tag = "Vehicle";
        auto& body = car.AddComponent<engine::Rigidbody>();
        body.mass = 1200;
        body.centerOfMass = {0, 0.5f, 0};
        auto& box = car.AddComponent<engine::BoxCollider>();
        box.center = {0, 0.85f, 0};
        box.size = {1.8f, 0.7f, 4.3f};
        auto& controller = car.AddComponent<engine::VehicleController>();
        controller.SetEnabled(false);
        controller.mass = 1200;
        controller.motorForce = 7000;
        controller.brakeForce = 14000;
        controller.maxSpeed = 150;
        car.AddComponent<VehicleScript>().isCar = true;
        GameObject* door = &car.runtime().CreateObject("DoorSpawn");
        door->transform().SetParent(&car.transform(), false);
        // 2 m to the left of the car's middle, 1.1 m clear of its side, as the body is 1.8 m wide.
        // ReadCar looks this child up by name.
        door->transform().SetLocalPosition({-2.0f, 0.05f, 0.3f});
    }

    // The lane heading east along z = 0 from x = -62 to -8 (into the middle crossing).
    int EastIntoMiddle() const {
        const LaneGraph& g = lanes->graph();
        for (size_t i = 0; i < g.lanes.size(); ++i) {
            if (g.lanes[i].direction.x > 0.5f && std::abs(g.lanes[i].start.z + kOffset) < 0.01f &&
                g.lanes[i].toCrossing == 4)
                return int(i);
        }
        // Callers use the result as an index without checking it, so the grid has to contain this
        // lane.
        return -1;
    }

    // Distance from a point to the nearest lane or turn of the graph.
    float OffLane(const Vector3& p) const {
        // Measures in the ground plane: the height of p is dropped, and t is clamped to the
        // segment so that a point beyond its end is measured to the end point and not to the line
        // extended.
        const LaneGraph& g = lanes->graph();
        float best = 1e9f;
        for (const auto& piece : g.pieces) {
            for (int i = 0; i + 1 < piece.pointCount; ++i) {
                const Vector3 a = g.points[size_t(piece.firstPoint + i)],
                              b = g.points[size_t(piece.firstPoint + i + 1)];
                const Vector3 ab = b - a;
                const float t = std::clamp(
                    glm::dot(Vector3(p.x, 0, p.z) - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f);
                best = std::min(best, glm::length(Vector3(p.x, 0, p.z) - (a + ab * t)));
            }
        }
        return best;
    }

    // Made straight from the bare template, past the manager, so it has no TrafficDriver and the
    // traffic meets it as a parked car.
    GameObject& Parked(const Vector3& at, const Vector3& heading) {
        GameObject& car = runtime.Instantiate(*carTemplate, at, engine::LookRotation(heading));
        return car;
    }
};

TEST_F(TrafficWorld, KeepsItsLaneRoundTheBlocksAtStreetSpeed) {
    Build(false);
    TrafficDriver* car = manager->SpawnOn(EastIntoMiddle(), 5.0f, 0);
    ASSERT_NE(car, nullptr);
    float worst = 0.0f, fastest = 0.0f;
    int crossingsPassed = 0, lastCrossing = -1;
    // A minute and a half at 60 frames a second, long enough for several blocks of 70 m and the
    // turns between them.
    for (int frame = 0; frame < 60 * 90; ++frame) {
        StepFrames(1);
        const float off = OffLane(car->transform().position());
        worst = std::max(worst, off);
        fastest = std::max(fastest, car->speed());
        // The last crossing is kept while the car is committed to none, so a crossing counts once
        // however many frames it takes. Without U-turns the next one always differs, so none is
        // missed.
        if (car->committedCrossing() >= 0 && car->committedCrossing() != lastCrossing)
            lastCrossing = car->committedCrossing(), ++crossingsPassed;
    }
    EXPECT_LT(worst, 1.0f) << "the car left its lane";
    EXPECT_GE(crossingsPassed, 6);
    EXPECT_GT(fastest, 9.0f);
    // The bounds are in metres per second: 9 is about 32 km/h and 12.5 is 45 km/h.
    EXPECT_LT(fastest, 12.5f);
    EXPECT_LT(car->stillSeconds(), 1.0f);
}

TEST_F(TrafficWorld, StopsBehindAParkedCarAndForAPedestrianSteppingOut) {
    Build(false);
    const int lane = EastIntoMiddle();
    const LaneGraph::Lane& l = lanes->graph().lanes[size_t(lane)];
    // 48 m along a 48 m lane: the parked car's middle sits right at the lane's end.
    GameObject& parked = Parked(l.start + l.direction * 48.0f, l.direction);
    GameObject& walker = Object("Walker");
    walker.tag = "Public";
    walker.transform().SetPosition({-45.0f, 0, -15.0f});  // on the far pavement for now
    TrafficDriver* car = manager->SpawnOn(lane, 4.0f, 0);
    StepSeconds(2.0f);
    // The walker steps into the lane 18 m ahead of the car.
    const Vector3 ahead = car->transform().position() + l.direction * 18.0f;
    walker.transform().SetPosition(ahead);
    // Read before the next step, so it is the speed from before the car could react. The check
    // that it exceeds 3 shows that the later standstill came from braking and not from a car that
    // had not set off.
    const float speedWhenSeen = car->speed();
    StepSeconds(5.0f);
    EXPECT_GT(speedWhenSeen, 3.0f);
    EXPECT_LT(car->speed(), 0.3f);
    EXPECT_EQ(car->waitReason(), TrafficWait::Pedestrian);
    // 2.15 m reaches from the car's middle to its bumper, which leaves at least 1.5 m to the
    // walker.
    EXPECT_GT(glm::dot(ahead - car->transform().position(), l.direction), 2.15f + 1.5f);

    // The walker goes on; the car drives up to the parked car and waits behind it.
    walker.transform().SetPosition({-45.0f, 0, -15.0f});
    // Noted before the car drives up, so that even a light push against the parked car shows as
    // movement.
    const Vector3 parkedAt = parked.transform().position();
    StepSeconds(15.0f);
    EXPECT_LT(car->speed(), 0.3f);
    EXPECT_EQ(car->waitReason(), TrafficWait::ParkedCar);
    // Distance between the two middles less half a length of each car, 2.15 + 2.15 = 4.3, which is
    // the gap from bumper to bumper.
    const float gap = glm::dot(parkedAt - car->transform().position(), l.direction) - 4.3f;
    EXPECT_GT(gap, 1.0f);
    EXPECT_LT(gap, 4.5f);
    EXPECT_LT(glm::length(parked.transform().position() - parkedAt), 0.05f)
        << "it touched the parked car";
}

TEST_F(TrafficWorld, HoldsAtRedAndCrossesOnGreenAndQueuesBehind) {
    Build(true);
    const int lane = EastIntoMiddle();
    const LaneGraph::Lane& l = lanes->graph().lanes[size_t(lane)];
    // The car in front is placed 15 m ahead of the second, which leaves 10.7 m between bumpers, so
    // both are moving before the queue forms.
    TrafficDriver* first = manager->SpawnOn(lane, 20.0f, 0);
    TrafficDriver* second = manager->SpawnOn(lane, 5.0f, 0);
    const float line = l.length;  // the stop line, along the lane
    bool waitedAtRed = false, secondQueued = false, crossed = false;
    // 45 seconds at 60 frames a second. With the default times a cycle lasts 2 * (8 + 2) = 20 s,
    // so the approach sees more than two whole cycles.
    for (int frame = 0; frame < 60 * 45 && !crossed; ++frame) {
        StepFrames(1);
        const SignalPhase phase = manager->PhaseFor(4, Approach::FromWest);
        const float front = glm::dot(first->transform().position() - l.start, l.direction) + 2.15f;
        // Tested before the position: once committed, the car may pass the line, whereas a car
        // that is still on its lane without leave may not be more than half a metre over it.
        if (first->committedCrossing() == 4) {
            // Let in: on green, after waiting at the red.
            EXPECT_EQ(phase, SignalPhase::Green) << "frame " << frame;
            crossed = true;
        } else if (first->piece() == lane && front > line + 0.5f) {
            ADD_FAILURE() << "over the line at frame " << frame;
            break;
        }
        if (first->speed() < 0.1f && first->waitReason() == TrafficWait::Light &&
            phase == SignalPhase::Red) {
            // It has to pull up to the line and not stop far short: with the line at 48 m the
            // front must be beyond 45.5 m.
            EXPECT_GT(front, line - 2.5f);
            waitedAtRed = true;
        }
        // Latched, because the second car stands behind the first for only part of the run and
        // either condition may have passed by the end.
        secondQueued =
            secondQueued || (second->waitReason() == TrafficWait::Car && second->speed() < 0.1f);
    }
    EXPECT_TRUE(waitedAtRed) << "the first car never met a red light";
    EXPECT_TRUE(secondQueued) << "the second car did not wait behind the first";
    EXPECT_TRUE(crossed) << "the first car did not go on green";
}

TEST_F(TrafficWorld, KnockedDownLightLeavesAGiveWayCrossing) {
    Build(true);
    EXPECT_FALSE(manager->IsGiveWay(4));
    // Hit, it falls: its gravity comes on (TrafficLight) and it lies in the road.
    lights[4]->GetComponent<engine::Rigidbody>()->useGravity = true;
    // The time lets the manager look at the light again. Gravity alone must not change the
    // crossing; the pole also has to be tipped over, here by 88 degrees.
    StepSeconds(1.0f);
    EXPECT_FALSE(manager->IsGiveWay(4)) << "a light that was only touched still stands";
    lights[4]->transform().SetRotation(engine::Euler({0, 0, 88}));
    StepSeconds(1.0f);
    EXPECT_TRUE(manager->IsGiveWay(4));

    // A car from the south is in the crossing: the car from the west gives way, whatever the
    // light would have shown, and then goes.
    const LaneGraph& g = lanes->graph();
    int north = -1;
    for (size_t i = 0; i < g.lanes.size(); ++i)
        if (g.lanes[i].direction.z > 0.5f && g.lanes[i].toCrossing == 4) north = int(i);
    // Starts 4 m short of the lane's end with its front 1.85 m from the line, against 5.85 m for
    // the car from the west, so it reaches the crossing first.
    TrafficDriver* crossing = manager->SpawnOn(north, g.lanes[size_t(north)].length - 4.0f, 0);
    TrafficDriver* waiting = manager->SpawnOn(EastIntoMiddle(), 40.0f, 0);
    bool gaveWay = false, metLight = false;
    for (int frame = 0; frame < 60 * 25; ++frame) {
        StepFrames(1);
        // Lanes are numbered alike as lanes and as pieces, so a changed piece means the car has
        // left its lane for the turn. The checks below then describe that moment.
        if (waiting->piece() != EastIntoMiddle()) break;
        gaveWay = gaveWay || waiting->waitReason() == TrafficWait::GiveWay;
        metLight = metLight || waiting->waitReason() == TrafficWait::Light;
    }
    EXPECT_FALSE(metLight);
    EXPECT_NE(waiting->piece(), EastIntoMiddle()) << "it never went through";
    EXPECT_NE(crossing->piece(), north) << "the car from the south is through as well";
}

TEST_F(TrafficWorld, AHardKnockStopsItAndItHonks) {
    Build(false);
    TrafficDriver* car = manager->SpawnOn(EastIntoMiddle(), 5.0f, 0);
    StepSeconds(4.0f);
    ASSERT_GT(car->speed(), 4.0f);
    auto* body = car->GetComponent<engine::Rigidbody>();
    // Added to the present velocity, so the eastbound car keeps its forward speed and the whole
    // change is sideways.
    body->SetVelocity(body->velocity() + Vector3(0, 0, 6.0f));  // a car into its side
    StepSeconds(1.5f);
    EXPECT_EQ(car->honks(), 1);
    EXPECT_EQ(car->waitReason(), TrafficWait::Hit);
    EXPECT_LT(car->speed(), 1.0f);
    StepSeconds(6.0f);
    EXPECT_GT(car->speed(), 3.0f) << "it drives on after standing";
    // Still one: a knock is honked at once, and neither standing nor driving off again adds to it.
    EXPECT_EQ(car->honks(), 1);
}

// What a placed car is, as a player or the traffic sees it: a car given out again by the pool
// must read the same as the first time it was placed.
struct CarState {
    std::string name, tag;
    // Counts rather than flags, so that a reused car fitted out twice shows up as having two
    // markers, drivers or horns.
    int layer = 0, markers = 0, drivers = 0, horns = 0, children = 0;
    bool controllerEnabled = false, engineRunning = false, hornPlaying = false;
    int honks = 0, grounded = 0;
    TrafficWait wait = TrafficWait::None;
    float still = 0, speed = 0, steer = 0;
    Vector3 position{0.0f}, velocity{0.0f}, spin{0.0f}, door{0.0f};
};

// A part that is missing leaves its fields at their defaults, so a car without a driver or
// controller can still be read. The horn is looked for among the children, because it sits on an
// object of its own under the car.
CarState ReadCar(const GameObject& car) {
    CarState s;
    s.name = car.name;
    s.tag = car.tag;
    s.layer = car.layer;
    s.markers = int(car.GetComponents<engine::MapMarker>().size());
    s.drivers = int(car.GetComponents<TrafficDriver>().size());
    s.children = int(car.transform().children().size());
    for (const engine::Transform* child : car.transform().children()) {
        if (const auto* horn = child->gameObject().GetComponent<engine::AudioSource>()) {
            ++s.horns;
            s.hornPlaying = s.hornPlaying || horn->isPlaying();
        }
    }
    if (const auto* c = car.GetComponent<engine::VehicleController>()) {
        s.controllerEnabled = c->enabled();
        s.engineRunning = c->engineRunning();
        s.grounded = c->groundedWheels();
        s.steer = c->steerAngle();
    }
    if (const auto* d = car.GetComponent<TrafficDriver>()) {
        s.honks = d->honks();
        s.wait = d->waitReason();
        s.still = d->stillSeconds();
        s.speed = d->speed();
    }
    if (const auto* body = car.GetComponent<engine::Rigidbody>()) {
        s.velocity = body->velocity();
        s.spin = body->angularVelocity();
    }
    s.position = car.transform().position();
    if (const engine::Transform* door = car.transform().Find("DoorSpawn"))
        s.door = door->localPosition();
    return s;
}

// Turns each property into a number so that one table serves for the lot and a failure names its
// row. Texts, flags and wait reasons differ by 0 or 1 and counts by whole numbers, so they must
// match exactly under any tolerance below 1; the tolerance only loosens the measured values.
void ExpectSameCar(const CarState& a, const CarState& b, float tolerance) {
    struct Row {
        const char* what;
        float difference;
    };
    const Row rows[] = {
        {"name", a.name == b.name ? 0.0f : 1.0f},
        {"tag", a.tag == b.tag ? 0.0f : 1.0f},
        {"layer", float(std::abs(a.layer - b.layer))},
        {"map markers", float(std::abs(a.markers - b.markers))},
        {"drivers", float(std::abs(a.drivers - b.drivers))},
        {"horns", float(std::abs(a.horns - b.horns))},
        {"children", float(std::abs(a.children - b.children))},
        {"controller enabled", a.controllerEnabled == b.controllerEnabled ? 0.0f : 1.0f},
        {"engine running", a.engineRunning == b.engineRunning ? 0.0f : 1.0f},
        {"horn playing", a.hornPlaying == b.hornPlaying ? 0.0f : 1.0f},
        {"honks", float(std::abs(a.honks - b.honks))},
        {"wheels on the ground", float(std::abs(a.grounded - b.grounded))},
        {"waiting for", a.wait == b.wait ? 0.0f : 1.0f},
        {"still seconds", std::abs(a.still - b.still)},
        {"driver's speed", std::abs(a.speed - b.speed)},
        {"steering angle", std::abs(a.steer - b.steer)},
        {"position", glm::length(a.position - b.position)},
        {"velocity", glm::length(a.velocity - b.velocity)},
        {"angular velocity", glm::length(a.spin - b.spin)},
        {"door's local place", glm::length(a.door - b.door)},
    };
    for (const Row& row : rows) EXPECT_LE(row.difference, tolerance) << row.what;
}

// A car left behind goes back to its look's pool and comes out again as new: knocked, honking,
// steering and rolling before, none of it shows, and it drives off as the first one did.
TEST_F(TrafficWorld, APooledCarComesBackAsNew) {
    Build(false);
    const int lane = EastIntoMiddle();
    // The pool belongs to the manager's fitted-out template, not to carTemplate, so the figures
    // have to be asked for with this one.
    const GameObject* assembled = manager->TrafficTemplate(0);
    ASSERT_NE(assembled, nullptr);
    TrafficDriver* first = manager->SpawnOn(lane, 5.0f, 0);
    ASSERT_NE(first, nullptr);
    GameObject* car = &first->gameObject();
    // Read before any frame has passed, so it holds the state of placing alone; the reused car is
    // read at the same point.
    const CarState placed = ReadCar(*car);
    StepSeconds(2.0f);
    const CarState driven = ReadCar(*car);
    ASSERT_GT(driven.speed, 1.0f);
    // A knock into its side: it stops, honks, its wheels and body spin.
    auto* body = car->GetComponent<engine::Rigidbody>();
    body->SetVelocity(body->velocity() + Vector3(0, 0, 6.0f));
    body->SetAngularVelocity({0.0f, 1.5f, 0.0f});
    StepSeconds(1.0f);
    ASSERT_EQ(first->honks(), 1);
    // Leaves control inputs on the controller just before the car goes back, so that anything the
    // pool failed to reset would show in the second drive.
    car->GetComponent<engine::VehicleController>()->Move(1.0f, -1.0f, 1.0f);

    runtime.Destroy(*car);
    // The car returns to its pool at the end of the frame, so the figures are read after one step.
    StepFrames(1);
    const engine::Runtime::PoolFigures away = runtime.poolFigures(*assembled);
    EXPECT_EQ(away.returned, 1);
    EXPECT_EQ(away.lost, 0);

    TrafficDriver* again = manager->SpawnOn(lane, 5.0f, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(&again->gameObject(), car) << "the car waiting in the pool was given out";
    // An unchanged count shows that the second placing built no new car.
    EXPECT_EQ(runtime.poolFigures(*assembled).madeDry, away.madeDry);
    ExpectSameCar(placed, ReadCar(*car), 0.0f);
    StepSeconds(2.0f);
    // The same drive from the same place: the raycast vehicle and the driver kept nothing.
    ExpectSameCar(driven, ReadCar(*car), 0.02f);
}

// A car the player got into is his: it loses its driver and marker, and once it is gone it is
// destroyed for good rather than handed out to the traffic in its changed state.
TEST_F(TrafficWorld, ACarThePlayerTookIsNotHandedOutAgain) {
    Build(false);
    const int lane = EastIntoMiddle();
    const GameObject* assembled = manager->TrafficTemplate(0);
    TrafficDriver* driver = manager->SpawnOn(lane, 5.0f, 0);
    ASSERT_NE(driver, nullptr);
    GameObject* taken = &driver->gameObject();
    const CarState placed = ReadCar(*taken);
    taken->tag = "Player";  // as the game's entry tags it
    // The manager notices the tag in its own update and hands the car over: it drops out of the
    // driven cars and its driver component is removed.
    StepFrames(2);
    EXPECT_EQ(manager->carsDriven(), 0);
    EXPECT_EQ(taken->GetComponent<TrafficDriver>(), nullptr);

    // While he has it, and after it is gone, a car placed is another, whole one.
    TrafficDriver* other = manager->SpawnOn(lane, 30.0f, 0);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(&other->gameObject(), taken);
    runtime.Destroy(*taken);
    // Both cars go in the same frame, yet they end differently: the player's counts as lost, the
    // untouched one as returned.
    runtime.Destroy(other->gameObject());
    StepFrames(1);
    const engine::Runtime::PoolFigures figures = runtime.poolFigures(*assembled);
    EXPECT_EQ(figures.lost, 1) << "the player's car was not destroyed for good";
    EXPECT_EQ(figures.returned, 1);
    // Three placings with one car waiting: the pool runs out and has to make more, and each car,
    // reused or new, must match the first. They stand at 5, 25 and 45 m, so the position is
    // replaced before comparing.
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        TrafficDriver* next = manager->SpawnOn(lane, 5.0f + 20.0f * float(k), 0);
        ASSERT_NE(next, nullptr);
        CarState state = ReadCar(next->gameObject());
        state.position = placed.position;
        ExpectSameCar(placed, state, 0.0f);
    }
}

// With no cars kept (its pools hold none), placing cars makes each new, and each then waits in
// the pool for the next.
TEST_F(TrafficWorld, ADryPoolMakesNewCarsThatThenStayInIt) {
    Build(false);
    const int lane = EastIntoMiddle();
    const GameObject* assembled = manager->TrafficTemplate(0);
    std::vector<GameObject*> cars;
    for (int k = 0; k < 3; ++k) {
        TrafficDriver* d = manager->SpawnOn(lane, 5.0f + 15.0f * float(k), 0);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->gameObject().name, "TrafficCar");
        // Kept apart from the manager's own list so that the same cars can be destroyed later.
        cars.push_back(&d->gameObject());
    }
    engine::Runtime::PoolFigures figures = runtime.poolFigures(*assembled);
    EXPECT_EQ(figures.madeDry, 3);
    EXPECT_EQ(figures.instances, 3);
    StepSeconds(2.0f);
    for (const auto& d : manager->drivers()) EXPECT_GT(d->speed(), 1.0f);
    for (GameObject* car : cars) runtime.Destroy(*car);
    StepFrames(1);
    for (int k = 0; k < 3; ++k)
        ASSERT_NE(manager->SpawnOn(lane, 5.0f + 15.0f * float(k), 0), nullptr);
    // The figures are a snapshot and must be fetched again. Three placings before and three after
    // make six taken, with still just three cars built.
    figures = runtime.poolFigures(*assembled);
    EXPECT_EQ(figures.madeDry, 3) << "the cars given back were not given out again";
    EXPECT_EQ(figures.taken, 6);
}

TEST_F(TrafficWorld, StopsShortOfAMissionMarkerRatherThanInIt) {
    Build(false);
    const int lane = EastIntoMiddle();
    const LaneGraph::Lane& l = lanes->graph().lanes[size_t(lane)];
    // Its rear is at 44 - 2.15 = 41.85 m. Stopping 1 to 4.5 m behind it would put a car's front
    // between 37.35 and 40.85 m, with its body over the marker at 34 to 38 m.
    Parked(l.start + l.direction * 44.0f, l.direction);
    // A marker where the car would wait behind the parked one.
    GameObject& marker = Object("Race1");
    marker.tag = "Mission";
    marker.transform().SetPosition(l.start + l.direction * 36.0f);
    auto& zone = marker.AddComponent<engine::BoxCollider>();
    // A trigger does not block anything, so the car cannot be held back by bumping into the zone;
    // it has to choose to stop short.
    zone.isTrigger = true;
    zone.size = {4, 3, 4};
    // The manager reads the markers when it starts: a fresh one for this scene.
    GameObject& traffic = manager->gameObject();
    traffic.SetActive(false);
    runtime.Destroy(*manager);
    // Lets the old manager go before the new one is added, so that two do not run on the same
    // object.
    StepFrames(1);
    manager = &traffic.AddComponent<TrafficManager>();
    // The new component has its defaults again, so the settings Build made are repeated; otherwise
    // it would fill the streets and clear away distant cars.
    manager->carCount = 0;
    manager->carTemplates = {engine::Ref<GameObject>(carTemplate)};
    manager->removeDistance = manager->removeBehind = 1e5f;
    traffic.SetActive(true);
    StepFrames(1);
    TrafficDriver* car = manager->SpawnOn(lane, 4.0f, 0);
    StepSeconds(15.0f);
    EXPECT_LT(car->speed(), 0.3f);
    const float front = glm::dot(car->transform().position() - l.start, l.direction) + 2.15f;
    // 36 - 2 is the near edge of the 4 m zone, so the bumper has to stay outside it.
    EXPECT_LT(front, 36.0f - 2.0f) << "it stands in the marker";
}

}  // namespace
}  // namespace game
