#include "engine/navigation/nav_mesh_agent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/navigation/nav_test_world.h"
#include "engine/navigation/navigation.h"
#include "engine/testing/runtime_fixture.h"

namespace engine {
namespace {

class NavMeshAgentTest : public testing::RuntimeFixture {
protected:
    Navigation& nav = runtime.Get<Navigation>();

    void SetUp() override { nav.Build(nav_test::Block()); }

    NavMeshAgent& Agent(const Vector3& at, std::string name = "Walker") {
        GameObject& object = Object(std::move(name));
        object.transform().SetPosition(at);
        return object.AddComponent<NavMeshAgent>();
    }
    // Steps until `done` holds or `seconds` pass; true when it held.
    template <class F>
    bool StepUntil(F done, float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60.0f); ++i) {
            if (done()) return true;
            StepFrames(1);
        }
        return done();
    }
};

TEST_F(NavMeshAgentTest, WalksAroundTheBuildingAndStopsWithinStoppingDistance) {
    NavMeshAgent& agent = Agent({0, 0, -15});
    agent.stoppingDistance = 1.5f;
    // Before any destination: no path, nothing remaining.
    EXPECT_FALSE(agent.hasPath());
    EXPECT_FALSE(agent.pathPending());
    EXPECT_EQ(agent.remainingDistance(), 0.0f);
    EXPECT_EQ(agent.pathStatus(), NavPathStatus::Invalid);

    const Vector3 goal(0, 0, 15);
    ASSERT_TRUE(agent.SetDestination(goal));
    EXPECT_TRUE(agent.pathPending());
    EXPECT_NEAR(agent.remainingDistance(), 30.0f, 0.1f);  // pending: the straight line for now
    StepFrames(1);
    EXPECT_TRUE(agent.hasPath());
    EXPECT_FALSE(agent.pathPending());
    EXPECT_EQ(agent.pathStatus(), NavPathStatus::Complete);
    const float first = agent.remainingDistance();
    EXPECT_GT(first, 32.0f);  // along the path around the building, not straight through it

    float previous = first;
    bool fell = true;
    for (int second = 0; second < 30; ++second) {
        StepSeconds(1.0f);
        EXPECT_FALSE(nav_test::InsideBuilding(agent.transform().position()));
        const float now = agent.remainingDistance();
        if (now > agent.stoppingDistance + 0.01f && now >= previous) fell = false;
        previous = now;
    }
    EXPECT_TRUE(fell);
    const Vector3 end = agent.transform().position();
    EXPECT_LE(glm::distance(end, goal), agent.stoppingDistance + 0.05f);
    EXPECT_GT(glm::distance(end, goal), 0.5f);  // it stopped rather than walking on to the point
    EXPECT_LE(agent.remainingDistance(), agent.stoppingDistance + 0.05f);
    EXPECT_LT(glm::length(agent.velocity()), 0.05f);
    EXPECT_TRUE(agent.hasPath());  // arrived, still holding its path
}

TEST_F(NavMeshAgentTest, StoppedAgentHoldsItsPathAndResumes) {
    NavMeshAgent& agent = Agent({-20, 0, -20});
    agent.SetDestination({20, 0, -20});
    StepSeconds(2.0f);
    const float before = agent.remainingDistance();
    agent.isStopped = true;
    StepSeconds(1.0f);  // braking
    const Vector3 held = agent.transform().position();
    StepSeconds(2.0f);
    EXPECT_LT(glm::distance(agent.transform().position(), held), 0.01f);
    EXPECT_TRUE(agent.hasPath());
    EXPECT_LT(agent.remainingDistance(), before);

    agent.isStopped = false;
    EXPECT_TRUE(StepUntil([&] { return agent.remainingDistance() < 0.1f; }, 15.0f));
    EXPECT_LT(glm::distance(agent.transform().position(), Vector3(20, 0, -20)), 0.2f);
}

TEST_F(NavMeshAgentTest, SetVelocityMovesOverTheMeshButNotThroughWalls) {
    // Root motion: the path plans, the set velocity moves.
    NavMeshAgent& agent = Agent({0, 0, -10});
    agent.SetDestination({0, 0, 15});
    const Vector3 push(0, 0, 2.0f);  // straight at the building
    for (int i = 0; i < 60 * 6; ++i) {
        agent.SetVelocity(push);
        StepFrames(1);
        ASSERT_FALSE(nav_test::InsideBuilding(agent.transform().position()));
    }
    const Vector3 at = agent.transform().position();
    EXPECT_GT(at.z, -5.0f - 0.5f);  // it came up to the wall
    EXPECT_LT(at.z, -5.0f);
    EXPECT_NEAR(at.x, 0.0f, 0.3f);
    EXPECT_GT(glm::length(agent.desiredVelocity()), 0.1f);  // the path still wants to go round

    // In the open the agent moves by exactly the set velocity.
    agent.Warp({-20, 0, -20});
    const Vector3 start = agent.transform().position();
    for (int i = 0; i < 60; ++i) {
        agent.SetVelocity({1.5f, 0, 0});
        StepFrames(1);
    }
    EXPECT_NEAR(agent.transform().position().x - start.x, 1.5f, 0.05f);
}

TEST_F(NavMeshAgentTest, DisabledAgentLeavesTheCrowdAndStays) {
    NavMeshAgent& agent = Agent({-20, 0, -20});
    agent.SetDestination({20, 0, -20});
    StepSeconds(1.0f);
    EXPECT_EQ(nav.agentCount(), 1);
    agent.SetEnabled(false);
    const Vector3 held = agent.transform().position();
    StepSeconds(2.0f);
    EXPECT_EQ(agent.transform().position(), held);
    EXPECT_EQ(nav.agentCount(), 0);
    EXPECT_FALSE(agent.hasPath());
    EXPECT_EQ(agent.remainingDistance(), 0.0f);

    agent.SetEnabled(true);
    EXPECT_EQ(nav.agentCount(), 1);
    EXPECT_TRUE(agent.SetDestination({20, 0, -20}));
    EXPECT_TRUE(
        StepUntil([&] { return agent.hasPath() && agent.remainingDistance() < 0.1f; }, 20.0f));
}

TEST_F(NavMeshAgentTest, DestinationsAreTakenToTheMesh) {
    // Inside the building: pulled out to the nearest walkable ground, and reached.
    NavMeshAgent& agent = Agent({0, 0, -15});
    ASSERT_TRUE(agent.SetDestination({0, 1, -3}));
    EXPECT_EQ(agent.destination(), Vector3(0, 1, -3)) << "answers with the point as set";
    const Vector3 pulled = agent.pulledDestination();
    EXPECT_FALSE(nav_test::InsideBuilding(pulled));
    EXPECT_NEAR(pulled.y, 0.0f, 0.3f);
    EXPECT_LT(pulled.z, -5.0f);
    ASSERT_TRUE(StepUntil([&] { return agent.remainingDistance() < 0.1f; }, 10.0f));
    EXPECT_EQ(agent.pathStatus(), NavPathStatus::Complete);

    // On a platform it cannot climb: a partial path to the closest reachable point.
    ASSERT_TRUE(agent.SetDestination({22, 3, 22}));
    StepUntil([&] { return !agent.pathPending(); }, 2.0f);
    EXPECT_TRUE(agent.hasPath());
    EXPECT_EQ(agent.pathStatus(), NavPathStatus::Partial);
    ASSERT_TRUE(StepUntil([&] { return agent.remainingDistance() < 0.1f; }, 20.0f));
    const Vector3 at = agent.transform().position();
    EXPECT_NEAR(at.y, 0.0f, 0.3f);
    EXPECT_LT(glm::distance(Vector3(at.x, 0, at.z), Vector3(22, 0, 22)),
              4.0f);  // at the platform's foot

    // Far from any mesh: refused, and the agent keeps still.
    EXPECT_FALSE(agent.SetDestination({500, 0, 500}));
    EXPECT_FALSE(agent.hasPath());
}

TEST_F(NavMeshAgentTest, RemainingDistanceRunsAlongTheWholePath) {
    nav.Build(nav_test::Maze());
    NavMeshAgent& agent = Agent({0, 0, -20});
    agent.SetDestination({0, 0, 20});
    StepUntil([&] { return !agent.pathPending(); }, 2.0f);
    std::vector<Vector3> corners;
    ASSERT_EQ(nav.CalculatePath(agent.transform().position(), {0, 0, 20}, corners),
              NavPathStatus::Complete);
    ASSERT_GT(corners.size(), 5u);  // more corners than the crowd looks ahead
    float length = 0.0f;
    for (size_t i = 1; i < corners.size(); ++i) length += glm::distance(corners[i - 1], corners[i]);
    EXPECT_NEAR(agent.remainingDistance(), length, 1.0f);
    EXPECT_GT(agent.pathCorners().size(), 5u);

    StepSeconds(5.0f);
    const float walked = agent.remainingDistance();
    EXPECT_LT(walked, length - 3.5f * 5.0f * 0.7f);
    EXPECT_GT(walked, 1.0f);
}

// Planned whole, a destination's path is there in the call that sets it: the shortest path a
// path query finds from where the agent stands, measured whole, and walked to the end.
TEST_F(NavMeshAgentTest, WholePathsArePlannedAtOnce) {
    nav.planWholePaths = true;
    // Unreachable (the platform's top): the closest point, at once, as a partial path.
    NavMeshAgent& stranded = Agent({0, 0, -15}, "Stranded");
    StepFrames(1);  // joins the crowd
    ASSERT_TRUE(stranded.SetDestination({22, 3, 22}));
    EXPECT_FALSE(stranded.pathPending());
    EXPECT_EQ(stranded.pathStatus(), NavPathStatus::Partial);
    stranded.gameObject().SetActive(false);

    nav.Build(nav_test::Maze());
    const Vector3 goal(0, 0, 20);
    NavMeshAgent& agent = Agent({0, 0, -20});
    StepFrames(1);
    ASSERT_TRUE(agent.SetDestination(goal));
    EXPECT_FALSE(agent.pathPending());
    EXPECT_TRUE(agent.hasPath());
    EXPECT_EQ(agent.pathStatus(), NavPathStatus::Complete);
    std::vector<Vector3> corners;
    ASSERT_EQ(nav.CalculatePath(agent.transform().position(), goal, corners),
              NavPathStatus::Complete);
    ASSERT_GT(corners.size(), 5u);  // more corners than the crowd looks ahead
    float length = 0.0f;
    for (size_t i = 1; i < corners.size(); ++i) length += glm::distance(corners[i - 1], corners[i]);
    EXPECT_NEAR(agent.remainingDistance(), length, 0.05f);
    const std::vector<Vector3> planned = agent.pathCorners();
    ASSERT_EQ(planned.size(), corners.size());
    for (size_t i = 0; i < planned.size(); ++i)
        EXPECT_LT(glm::distance(planned[i], corners[i]), 0.01f) << "corner " << i;

    // Walking its kept corners: braking holds it on its way with its path, and it goes on.
    StepSeconds(1.0f);
    const float before = agent.remainingDistance();
    EXPECT_LT(before, length - 2.0f);
    EXPECT_EQ(agent.pathStatus(), NavPathStatus::Complete) << "walking";
    const std::vector<Vector3> ahead = agent.pathCorners();
    ASSERT_GE(ahead.size(), 2u);
    EXPECT_LT(glm::distance(ahead.back(), goal), 0.05f);
    agent.isStopped = true;
    StepSeconds(1.0f);
    const Vector3 held = agent.transform().position();
    StepSeconds(0.5f);
    EXPECT_LT(glm::distance(agent.transform().position(), held), 0.01f);
    EXPECT_TRUE(agent.hasPath());
    EXPECT_EQ(agent.pathStatus(), NavPathStatus::Complete);
    agent.isStopped = false;

    EXPECT_TRUE(StepUntil([&] { return agent.remainingDistance() < 0.1f; }, 30.0f));
    EXPECT_LT(glm::distance(agent.transform().position(), goal), 0.5f);
}

TEST_F(NavMeshAgentTest, ManyRequestsQueueAndEveryAgentGetsGoing) {
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < 60; ++i) {
        NavMeshAgent& agent = Agent({-25.0f + static_cast<float>(i % 10) * 1.5f, 0,
                                     -25.0f + static_cast<float>(i / 10) * 1.5f});
        agent.SetDestination({25.0f - static_cast<float>(i % 10), 0, 25.0f});
        agents.push_back(&agent);
    }
    StepFrames(2);
    int pending = 0;
    for (NavMeshAgent* agent : agents) pending += agent->pathPending() ? 1 : 0;
    EXPECT_GT(pending, 0);  // the planner serves a few a frame
    StepSeconds(1.0f);
    for (NavMeshAgent* agent : agents) EXPECT_GT(glm::length(agent->velocity()), 0.5f);
    EXPECT_TRUE(StepUntil(
        [&] {
            return std::none_of(agents.begin(), agents.end(),
                                [](NavMeshAgent* a) { return a->pathPending(); });
        },
        10.0f));
}

// Two agents walking at each other along one street: with avoidance they step aside
// before they touch; without it each heads straight for its corner until they touch, and the
// crowd only keeps them from passing through each other. Both get past either way.
TEST_F(NavMeshAgentTest, AvoidanceStepsAsideEarlyAndNoAvoidanceOnlyKeepsAgentsApart) {
    for (const auto type : {ObstacleAvoidanceType::LowQualityObstacleAvoidance,
                            ObstacleAvoidanceType::NoObstacleAvoidance}) {
        SCOPED_TRACE(static_cast<int>(type));
        NavMeshAgent& east = Agent({-20, 0, -20.1f}, "East");
        NavMeshAgent& west = Agent({20, 0, -19.9f}, "West");
        for (NavMeshAgent* agent : {&east, &west}) agent->obstacleAvoidanceType = type;
        east.SetDestination({20, 0, -20.1f});
        west.SetDestination({-20, 0, -19.9f});
        float closest = 1e9f, asideWhileApart = 0.0f;
        const bool passed = StepUntil(
            [&] {
                const Vector3 a = east.transform().position(), b = west.transform().position();
                closest = std::min(closest, glm::distance(a, b));
                if (glm::distance(a, b) > 1.2f && a.x < b.x)
                    asideWhileApart = std::max(asideWhileApart, std::fabs(a.z + 20.1f));
                return a.x > 15.0f && b.x < -15.0f;
            },
            30.0f);
        EXPECT_TRUE(passed);
        EXPECT_GT(closest, 0.6f);  // radii 0.4 each: they never pass through each other
        if (type == ObstacleAvoidanceType::NoObstacleAvoidance)
            EXPECT_LT(asideWhileApart, 0.05f);
        else
            EXPECT_GT(asideWhileApart, 0.2f);
        runtime.Destroy(east.gameObject());
        runtime.Destroy(west.gameObject());
        StepFrames(1);
    }
}

TEST_F(NavMeshAgentTest, WarpAndMovesByOtherCode) {
    NavMeshAgent& agent = Agent({-20, 0, -20});
    agent.SetDestination({20, 0, -20});
    StepSeconds(0.5f);
    EXPECT_TRUE(agent.Warp({-20, 0.5f, 20}));
    EXPECT_LT(glm::distance(agent.transform().position(), Vector3(-20, 0, 20)), 0.1f);
    EXPECT_FALSE(agent.hasPath());
    StepSeconds(0.5f);
    EXPECT_LT(glm::distance(agent.transform().position(), Vector3(-20, 0, 20)), 0.1f);

    // Moved by gameplay code: the agent takes the new place and heads on to its destination.
    agent.SetDestination({20, 0, 10});
    StepSeconds(0.5f);
    agent.transform().SetPosition({-20, 0, -20});
    StepFrames(1);
    EXPECT_LT(glm::distance(agent.transform().position(), Vector3(-20, 0, -20)), 0.2f);
    EXPECT_TRUE(agent.hasPath() || agent.pathPending());
    EXPECT_NEAR(agent.pulledDestination().z, 10.0f, 0.1f);
}

TEST_F(NavMeshAgentTest, TurnsTheBodyOnlyWhenAskedTo) {
    NavMeshAgent& turning = Agent({-20, 0, -20}, "Turning");
    NavMeshAgent& fixed = Agent({-20, 0, 20}, "Fixed");
    fixed.updateRotation = false;
    turning.SetDestination({20, 0, -20});  // along +x
    fixed.SetDestination({20, 0, 20});
    StepSeconds(2.0f);
    EXPECT_GT(turning.transform().forward().x, 0.95f);
    EXPECT_EQ(fixed.transform().forward(), vec3::forward);
}

// Where a crowd of walkers is after a walk during which more join than the first crowd holds
// (it starts with room for 64): with `roomFromStart` the crowd is made large at once (200
// agents enabled when the mesh is made, then disabled, which leaves their slots free).
std::vector<Vector3> WalkJoinedMidway(bool roomFromStart) {
    std::unique_ptr<Runtime> runtime = NewRuntime();
    Navigation& nav = runtime->Get<Navigation>();
    auto agentAt = [&](const Vector3& at) -> NavMeshAgent& {
        GameObject& object = runtime->CreateObject("Walker");
        object.transform().SetPosition(at);
        return object.AddComponent<NavMeshAgent>();
    };
    std::vector<NavMeshAgent*> placeholders;
    if (roomFromStart) {
        for (int i = 0; i < 200; ++i) placeholders.push_back(&agentAt({-25.0f, 0.0f, -25.0f}));
    }
    nav.Build(nav_test::Block());
    for (NavMeshAgent* placeholder : placeholders) placeholder->SetEnabled(false);
    std::vector<NavMeshAgent*> walkers;
    auto join = [&](int count) {
        for (int i = 0; i < count; ++i) {
            const float angle = static_cast<float>(walkers.size()) * 0.37f;
            const Vector3 at(18.0f * std::cos(angle), 0.0f, 18.0f * std::sin(angle));
            NavMeshAgent& walker = agentAt(at);
            walker.SetDestination(-at);  // across, round the building
            walkers.push_back(&walker);
        }
    };
    join(50);
    for (int i = 0; i < 30; ++i) runtime->Step(testing::kTestFrame);
    join(50);
    for (int i = 0; i < 240; ++i) runtime->Step(testing::kTestFrame);
    EXPECT_FALSE(runtime->log.Contains("crowd is full"));
    std::vector<Vector3> positions;
    for (NavMeshAgent* walker : walkers) positions.push_back(walker->transform().position());
    return positions;
}

TEST(NavMeshCrowdTest, AFullCrowdGrowsAndItsAgentsWalkOnAsInALargeOne) {
    const std::vector<Vector3> grown = WalkJoinedMidway(false);
    const std::vector<Vector3> large = WalkJoinedMidway(true);
    ASSERT_EQ(grown.size(), large.size());
    for (size_t i = 0; i < grown.size(); ++i) {
        EXPECT_EQ(grown[i], large[i]) << "walker " << i;
        EXPECT_GT(glm::length(grown[i]), 3.0f) << "walker " << i;  // on the mesh, walking
    }
}

}  // namespace
}  // namespace engine
