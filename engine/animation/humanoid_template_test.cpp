// The humanoid skeleton template, read by the asset loader and animated.

#include <string>

#include <gtest/gtest.h>

#include "engine/animation/animator.h"
#include "engine/assets/assets.h"
#include "engine/physics/capsule_collider.h"
#include "engine/physics/collider.h"
#include "engine/physics/sphere_collider.h"
#include "engine/render/mesh_renderer.h"
#include "engine/testing/runtime_fixture.h"

namespace engine {
namespace {

// Adds nothing to the fixture; the test uses its runtime, StepSeconds and Logged directly.
class HumanoidTemplateTest : public testing::RuntimeFixture {};

TEST_F(HumanoidTemplateTest, LoadsWithNamedBodyPartsCollidersAndMeshes) {
    std::string error;
    // ASSERT rather than EXPECT, because everything below dereferences the template; the loader's
    // message is printed when it is null.
    GameObject* humanoid = runtime.Get<Assets>().GetTemplate("Humanoid", error);
    ASSERT_NE(humanoid, nullptr) << error;
    struct Part {
        const char* path;
        bool collider;
    };
    for (const Part part :
         {Part{"hips", true}, Part{"hips/spine", true}, Part{"hips/spine/chest", true},
          Part{"hips/spine/chest/neck", false}, Part{"hips/spine/chest/neck/head", true},
          Part{"hips/spine/chest/lShldr", true},
          Part{"hips/spine/chest/rShldr/rForeArm/rHand", true},
          Part{"hips/lThigh/lShin/lFoot", true}, Part{"hips/rThigh/rShin", true}}) {
        Transform* bone = humanoid->transform().Find(part.path);
        ASSERT_NE(bone, nullptr) << part.path;
        // Compares presence with the expectation in both directions: a collider on the neck fails
        // just as a missing one on the head does.
        EXPECT_EQ(bone->gameObject().GetComponent<Collider>() != nullptr, part.collider)
            << part.path;
        // A bone's mesh sits on a direct child named after it, so "head" must have a child
        // "headMesh".
        const std::string name = bone->gameObject().name;
        Transform* mesh = bone->Find(name + "Mesh");
        ASSERT_NE(mesh, nullptr) << part.path;
        EXPECT_NE(mesh->gameObject().GetComponent<MeshRenderer>(), nullptr) << part.path;
    }
    EXPECT_NE(humanoid->transform()
                  .Find("hips/spine/chest/neck/head")
                  ->gameObject()
                  .GetComponent<SphereCollider>(),
              nullptr);
    // Both lookups are dereferenced unchecked: the loop has asserted the head, and rShldr lies on
    // the asserted path to rHand.
    EXPECT_NE(humanoid->transform()
                  .Find("hips/spine/chest/rShldr")
                  ->gameObject()
                  .GetComponent<CapsuleCollider>(),
              nullptr);

    // A copy with an animator: the controller finds every bone it keys.
    GameObject& character = runtime.Instantiate(*humanoid);
    // The animator goes on the copy, so the cached template stays without one.
    Animator& animator = character.AddComponent<Animator>();
    animator.controller = "police";
    animator.SetInteger("DeathType", 2);
    animator.SetBool("Dead", true);
    // Two simulated seconds let the controller act on the parameters set above. A head below 0.5
    // then shows that the keyed bones really moved, which the missing log message alone would not
    // prove.
    StepSeconds(2.0f);
    EXPECT_FALSE(Logged("no bone"));
    EXPECT_LT(character.transform().Find("hips/spine/chest/neck/head")->position().y, 0.5f);
}

}  // namespace
}  // namespace engine
