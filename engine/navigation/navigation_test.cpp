/*
 * Loads scenes into a test runtime and checks where the navigation mesh comes from: a baked
 * content file, the cache, or a rebuild from geometry. The fixture supplies the geometry and
 * points the content and cache folders at one temporary root, so a mesh file written by one load
 * can be picked up by the next. Changing the geometry or the files between loads is what makes a
 * saved mesh stale or damaged. A scene without agents leaves its mesh pending until something asks
 * for it, so checks on files or progress come after a call that needs the mesh.
 */
#include "engine/navigation/navigation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/content_location.h"
#include "engine/navigation/nav_mesh_agent.h"
#include "engine/navigation/nav_test_world.h"
#include "engine/services/frame_services.h"
#include "engine/testing/runtime_fixture.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Scene loads with the geometry given by the test, and content and cache folders of its own.
class NavigationLoadTest : public testing::RuntimeFixture {
protected:
    // The process id and the test name keep tests running at the same time out of each other's
    // folders.
    fs::path root = fs::temp_directory_path() /
                    ("nav_load_" + std::to_string(::getpid()) + "_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    NavGeometry geometry = nav_test::Block();

    void SetUp() override {
        fs::remove_all(root);
        Configure(runtime);
    }
    void TearDown() override {
        RuntimeFixture::TearDown();
        fs::remove_all(root);
    }
    // Takes the runtime as a parameter so that a second one can share the same folders and
    // geometry, as a later run of the program would.
    void Configure(Runtime& r) {
        Navigation& nav = r.Get<Navigation>();
        r.Get<ContentLocation>().SetRoot(root / "content");
        nav.cacheDirectory = root / "cache";
        // Captures the fixture, not a copy of the geometry: a test that edits `geometry` changes
        // what the next load gathers.
        nav.SetGeometrySource([this](Runtime&) { return geometry; });
        r.scenes.SetSource(
            [](Runtime&, const std::string&, std::string&) -> std::optional<SceneBuilder> {
                return SceneBuilder([](Runtime& rr) { rr.CreateObject("Ground"); });
            });
    }
    fs::path Baked() const { return root / "content" / "navmesh" / "Town.navmesh"; }
    fs::path Cached() const { return root / "cache" / "Town.navmesh"; }
};

TEST_F(NavigationLoadTest, RebuildsAndCachesThenTheNextRunUsesTheCache) {
    std::vector<int> progress;
    runtime.Get<Navigation>().SetProgressCallback([&](int done, int total) {
        EXPECT_LE(done, total);
        progress.push_back(done);
    });
    ASSERT_TRUE(runtime.scenes.LoadNow("Town"));
    Navigation& nav = runtime.Get<Navigation>();
    // No agent has asked for the mesh yet, so this call comes before the checks of the cache file
    // and the progress.
    EXPECT_EQ(nav.origin(), NavMeshOrigin::Rebuilt);
    EXPECT_TRUE(fs::exists(Cached()));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), static_cast<int>(9));  // 60 m of ground in 25.6 m tiles: 3 x 3

    Runtime next;
    engine::CreateFrameServices(next);
    Configure(next);
    ASSERT_TRUE(next.scenes.LoadNow("Town"));
    EXPECT_EQ(next.Get<Navigation>().origin(), NavMeshOrigin::Cache);
    EXPECT_FALSE(next.log.Contains("stale"));
}

TEST_F(NavigationLoadTest, BakedFileIsUsedAndAStaleOneIsNamedAndRebuilt) {
    fs::path written;
    std::string error;
    ASSERT_TRUE(BakeScene(runtime, "Town", written, error)) << error;
    EXPECT_EQ(written, Baked());
    EXPECT_FALSE(fs::exists(Cached()));  // baking writes only the content file

    ASSERT_TRUE(runtime.scenes.LoadNow("Town"));
    EXPECT_EQ(runtime.Get<Navigation>().origin(), NavMeshOrigin::Baked);

    // The baked file still exists but was made from the geometry without this box, which is what
    // makes it stale.
    geometry.AddBox(Vector3(-15, 1, -15), Vector3(4, 2, 4));  // someone moved a crate in
    ASSERT_TRUE(runtime.scenes.LoadNow("Town"));
    EXPECT_EQ(runtime.Get<Navigation>().origin(), NavMeshOrigin::Rebuilt);
    EXPECT_TRUE(Logged(Baked().string() + " is stale"));
    EXPECT_TRUE(Logged("backstreets bake Town"));
    // The crate is in the rebuilt mesh.
    Vector3 onMesh;
    // Half a metre around the crate's centre stays within its footprint, so no walkable ground is
    // in reach.
    EXPECT_FALSE(runtime.Get<Navigation>().SamplePosition({-15, 0, -15}, 0.5f, onMesh));
}

TEST_F(NavigationLoadTest, DamagedFilesAreReportedAndRebuilt) {
    fs::create_directories(Baked().parent_path());
    fs::create_directories(Cached().parent_path());
    // Each temporary stream closes at the end of its statement, so the contents are on disk before
    // the load.
    std::ofstream(Baked(), std::ios::binary) << "BSNAVMSH and then nonsense";
    std::ofstream(Cached(), std::ios::binary) << "";
    ASSERT_TRUE(runtime.scenes.LoadNow("Town"));
    Navigation& nav = runtime.Get<Navigation>();
    EXPECT_EQ(nav.origin(), NavMeshOrigin::Rebuilt);
    EXPECT_TRUE(Logged(Baked().string() + " is damaged"));
    EXPECT_TRUE(Logged(Cached().string() + " is damaged"));
    // The damaged cache was replaced by a sound one.
    NavMeshData data;
    std::string error;
    EXPECT_EQ(ReadNavMeshFile(Cached(), data, error), NavFileStatus::Ok) << error;
}

TEST_F(NavigationLoadTest, AgentsOfTheSceneJoinTheNewMesh) {
    runtime.scenes.SetSource([](Runtime&, const std::string&,
                                std::string&) -> std::optional<SceneBuilder> {
        return SceneBuilder([](Runtime& r) {
            GameObject& walker = r.CreateObject("Walker");
            walker.transform().SetPosition({-20, 0, -20});
            walker.AddComponent<NavMeshAgent>().SetDestination({20, 0, -20});  // before any mesh
        });
    });
    ASSERT_TRUE(runtime.scenes.LoadNow("Town"));
    GameObject* walker = runtime.Find("Walker");
    ASSERT_NE(walker, nullptr);
    StepSeconds(2.0f);
    // From x = -20 to beyond -15 is over 5 m in 2 seconds, so the agent must average more than 2.5
    // m/s.
    EXPECT_GT(walker->transform().position().x, -15.0f);

    // A scene without static geometry has no mesh; its agents wait where they are.
    geometry = NavGeometry{};
    ASSERT_TRUE(runtime.scenes.LoadNow("Town"));
    EXPECT_FALSE(runtime.Get<Navigation>().hasNavMesh());
    // The second load built a new Walker, so the earlier pointer must not be used again.
    walker = runtime.Find("Walker");
    StepSeconds(1.0f);
    EXPECT_LT(glm::distance(walker->transform().position(), Vector3(-20, 0, -20)), 0.01f);
    EXPECT_FALSE(walker->GetComponent<NavMeshAgent>()->hasPath());
}

TEST_F(NavigationLoadTest, ASceneLoadsItsMeshWhenSomethingFirstNeedsIt) {
    int gathered = 0;
    Navigation& nav = runtime.Get<Navigation>();
    nav.SetGeometrySource([&](Runtime&) {
        ++gathered;
        return geometry;
    });
    ASSERT_TRUE(runtime.scenes.LoadNow("Town"));  // a scene without agents
    StepFrames(3);
    EXPECT_EQ(gathered, 0);
    EXPECT_TRUE(nav.meshLoadPending());
    EXPECT_FALSE(fs::exists(root));

    // A walker made in play loads it, and is on it at once.
    GameObject& walker = Object("Walker");
    walker.transform().SetPosition({-20, 0, -20});
    // No step runs between adding the agent and this call, so success means the mesh was loaded on
    // the spot.
    EXPECT_TRUE(walker.AddComponent<NavMeshAgent>().SetDestination({20, 0, -20}));
    EXPECT_EQ(gathered, 1);
    Vector3 onMesh;
    EXPECT_TRUE(nav.SamplePosition({-20, 0, 20}, 1.0f, onMesh));
    EXPECT_EQ(nav.origin(), NavMeshOrigin::Rebuilt);
    EXPECT_EQ(gathered, 1);

    // The next scene drops that mesh; a path query loads its own.
    ASSERT_TRUE(runtime.scenes.LoadNow("Town"));
    EXPECT_TRUE(nav.meshLoadPending());
    std::vector<Vector3> corners;
    EXPECT_EQ(nav.CalculatePath({-20, 0, -20}, {20, 0, -20}, corners), NavPathStatus::Complete);
    EXPECT_EQ(nav.origin(), NavMeshOrigin::Cache);
    // Geometry is gathered again even for a cached mesh, since a change in it is what shows a file
    // to be stale.
    EXPECT_EQ(gathered, 2);
}

TEST_F(NavigationLoadTest, SceneNamesThatAreNotFileNamesWriteNothing) {
    fs::path written;
    std::string error;
    EXPECT_FALSE(BakeScene(runtime, "../../escape", written, error));
    EXPECT_NE(error.find("cannot name a file"), std::string::npos);
    ASSERT_TRUE(runtime.scenes.LoadNow("../Town"));
    EXPECT_TRUE(runtime.Get<Navigation>().hasNavMesh());  // built, only not saved
    // Joined to the folders unchecked, "../../escape" under content/navmesh and "../Town" under
    // cache would both land inside `root`, so its absence covers both names.
    EXPECT_FALSE(fs::exists(root));
}

}  // namespace
}  // namespace engine
