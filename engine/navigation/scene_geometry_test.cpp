#include <gtest/gtest.h>

#include "engine/navigation/nav_mesh_agent.h"
#include "engine/navigation/navigation.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/testing/runtime_fixture.h"

namespace engine {
namespace {

class SceneGeometryTest : public testing::RuntimeFixture {};

TEST_F(SceneGeometryTest, StaticCollidersMakeTheMeshAndBodiesDoNot) {
    GameObject& ground = Object("Ground");
    ground.transform().SetLocalScale({6, 1, 6});  // the built-in plane is 10 m: 60 m of ground
    ground.AddComponent<MeshCollider>().shape = "plane";
    GameObject& building = Object("Building");
    building.transform().SetPosition({0, 3, 0});
    building.AddComponent<BoxCollider>().size = {10, 6, 10};
    GameObject& crate = Object("Crate");  // on a body: moves, so it is no part of the mesh
    crate.transform().SetPosition({-15, 0.5f, -15});
    crate.AddComponent<Rigidbody>();
    crate.AddComponent<BoxCollider>().size = {3, 1, 3};
    GameObject& zone = Object("Zone");  // a trigger stops nobody
    zone.transform().SetPosition({15, 1, -15});
    zone.AddComponent<BoxCollider>().isTrigger = true;
    zone.GetComponent<BoxCollider>()->size = {3, 2, 3};

    Navigation& nav = runtime.Get<Navigation>();
    nav.Build(nav.GatherGeometry());
    ASSERT_TRUE(nav.hasNavMesh());
    Vector3 onMesh;
    EXPECT_TRUE(nav.SamplePosition({-20, 0, -20}, 0.3f, onMesh));
    EXPECT_TRUE(nav.SamplePosition({-15, 0, -15}, 0.3f, onMesh));
    EXPECT_TRUE(nav.SamplePosition({15, 0, -15}, 0.3f, onMesh));
    EXPECT_FALSE(nav.SamplePosition({0, 0, 0}, 2.0f, onMesh));  // inside the building
    EXPECT_TRUE(nav.SamplePosition({0, 6, 0}, 0.3f, onMesh));   // its roof
}

}  // namespace
}  // namespace engine
