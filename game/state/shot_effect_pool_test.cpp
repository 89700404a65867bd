// Shots' effects come from pools made as the shooters wake: what is given out again must be
// what the template makes, and what goes (at its first contact, or by its timer) comes back.

#include <string>

#include "engine/physics/box_collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/sphere_collider.h"
#include "engine/render/line_renderer.h"
#include "engine/render/mesh_renderer.h"
#include "engine/testing/runtime_fixture.h"
#include "game/state/bullet.h"
#include "game/state/shot_effects.h"

namespace game {
namespace {

using engine::GameObject;
using engine::Ref;
using engine::Vector3;

// Runs the runtime's object pools on a tracer template built in code, through reserving, taking,
// destroying and reading the pool's figures. Each test first reserves a pool of one instance, so a
// second use must either get that same object back or make the pool grow. Destroy takes effect at
// the end of a frame, so a test steps at least one frame before it reads the figures or a Ref. The
// helpers supply the template, a floor to hit and a take with no rotation.
class ShotEffectPoolTest : public engine::testing::RuntimeFixture {
protected:
    // A tracer as the content has it: a light body with a small sphere, a Bullet and a line,
    // and a child mesh.
    GameObject& TracerTemplate() {
        GameObject& t = runtime.CreateTemplateObject("BulletLine");
        // The values set from here on are the ones the first test compares with after a reuse, so
        // change them in both places.
        t.tag = "Effect";
        t.layer = 3;
        auto& body = t.AddComponent<engine::Rigidbody>();
        body.mass = 0.02f;
        t.AddComponent<engine::SphereCollider>().radius = 0.05f;
        t.AddComponent<Bullet>();
        auto& line = t.AddComponent<engine::LineRenderer>();
        line.points = {Vector3(0.0f), Vector3(0, 0, 60)};
        line.width = 0.03f;
        // The child is there so that a reset which stops at the root object is caught.
        GameObject& mark = runtime.CreateTemplateObject("Flash");
        mark.transform().SetParent(&t.transform(), false);
        mark.transform().SetLocalPosition({0, 0, 0.2f});
        mark.AddComponent<engine::MeshRenderer>().emissive = true;
        return t;
    }
    GameObject& Floor() {
        GameObject& floor = Object("Floor");
        // With its object at the origin the box's top is at y = 0.5, so a tracer dropped from y =
        // 1 has about 0.45 to fall before its 0.05 sphere touches.
        floor.AddComponent<engine::BoxCollider>().size = {20, 1, 20};
        return floor;
    }
    GameObject& Take(const GameObject& t, Vector3 at) {
        return runtime.TakeFromPool(t, at, engine::Quaternion(1, 0, 0, 0));
    }
};

TEST_F(ShotEffectPoolTest, AnEffectGivenOutAgainIsAsTheTemplateMakesIt) {
    const GameObject& t = TracerTemplate();
    ASSERT_TRUE(runtime.ReservePool(t, 1));
    GameObject& first = Take(t, {0, 50, 0});
    // Taken before the object goes, since the reference alone cannot show that the object was
    // given up.
    Ref<GameObject> firstRef = first;
    // The fall leaves a velocity to clear, and uses up part of the first timer, so a timer carried
    // over would run out early in the last check.
    StepFrames(30);  // falling, far above anything

    // Everything a shot's code or physics may have changed on it.
    first.name = "Renamed";
    first.tag = "Player";
    first.layer = 0;
    first.GetComponent<engine::Rigidbody>()->SetVelocity({5, 6, 7});
    first.GetComponent<engine::Rigidbody>()->useGravity = false;
    first.GetComponent<engine::SphereCollider>()->radius = 3.0f;
    first.GetComponent<engine::LineRenderer>()->points[1] = {1, 2, 3};
    first.GetComponent<engine::LineRenderer>()->width = 9.0f;
    GameObject& flash = first.transform().GetChild(0).gameObject();
    flash.transform().SetLocalPosition({4, 4, 4});
    flash.SetActive(false);
    flash.GetComponent<engine::MeshRenderer>()->emissive = false;
    first.GetComponent<Bullet>()->SetEnabled(false);
    runtime.Destroy(first);
    // The return to the pool happens as this frame ends; before it the instance is only marked.
    StepFrames(1);
    EXPECT_FALSE(firstRef) << "a Ref to what went turns false, as for a destroyed object";
    EXPECT_EQ(runtime.poolFigures(t).returned, 1);

    GameObject& again = Take(t, {0, 40, 0});
    EXPECT_EQ(&again, &first) << "the same instance, given out again";
    EXPECT_EQ(runtime.poolFigures(t).madeDry, 0);
    // One frame runs before the comparison, so velocity and height are checked as ranges. At 60
    // frames a second, for example, gravity adds about 0.16 to the fall speed, well inside the 0.5
    // allowed.
    StepFrames(1);
    const GameObject& child = again.transform().GetChild(0).gameObject();
    struct Field {
        const char* name;
        bool asNew;
    };
    for (const Field& f : {
             Field{"name", again.name == "BulletLine(Clone)"},
             Field{"tag", again.tag == "Effect"},
             Field{"layer", again.layer == 3},
             Field{"active", again.activeInHierarchy() && child.activeInHierarchy()},
             Field{"gravity", again.GetComponent<engine::Rigidbody>()->useGravity},
             Field{"velocity at rest but for a frame's fall",
                   std::abs(again.GetComponent<engine::Rigidbody>()->velocity().x) < 1e-6f &&
                       again.GetComponent<engine::Rigidbody>()->velocity().y > -0.5f},
             Field{"radius", again.GetComponent<engine::SphereCollider>()->radius == 0.05f},
             Field{"line",
                   again.GetComponent<engine::LineRenderer>()->points[1] == Vector3(0, 0, 60)},
             Field{"width", again.GetComponent<engine::LineRenderer>()->width == 0.03f},
             Field{"enabled", again.GetComponent<Bullet>()->enabled()},
             Field{"child pose", child.transform().localPosition() == Vector3(0, 0, 0.2f)},
             Field{"child mesh", child.GetComponent<engine::MeshRenderer>()->emissive},
             Field{"pose", again.transform().position().y < 40.0f &&
                               again.transform().position().y > 39.9f},
         }) {
        // EXPECT lets the loop go on, so one run names every field that was not restored.
        EXPECT_TRUE(f.asNew) << f.name;
    }

    // Its timer starts anew: it goes 10 s after this start, not after the first.
    Ref<GameObject> againRef = again;
    // About 9.8 s after the second start the effect must still be there; the next 0.3 s takes it
    // past 10 s.
    StepSeconds(9.8f);
    EXPECT_TRUE(againRef);
    StepSeconds(0.3f);
    EXPECT_FALSE(againRef);
    EXPECT_EQ(runtime.poolFigures(t).returned, 2);
    // Two returns but one free instance: returns count events, while the same object came back
    // both times.
    EXPECT_EQ(runtime.poolFigures(t).free, 1);
}

TEST_F(ShotEffectPoolTest, AnEffectThatHitsSomethingGoesBackAndLeavesThePhysicsWorld) {
    Floor();
    const GameObject& t = TracerTemplate();
    ASSERT_TRUE(runtime.ReservePool(t, 1));
    auto& physics = runtime.Get<engine::Physics>();
    // The second round reuses the first round's instance, so it also shows that a reused effect
    // still reports its contact.
    for (int shot = 1; shot <= 2; ++shot) {
        Ref<GameObject> effect = Take(t, {0, 1.0f, 0});
        StepSeconds(1.0f);
        // One second is far short of the 10 s timer, so it was the contact that removed the
        // effect.
        EXPECT_FALSE(effect) << "shot " << shot << " fell onto the floor and went";
        // The log is not cleared between rounds, so the count grows with the shot number.
        EXPECT_EQ(LogCount("Hit: Floor"), static_cast<size_t>(shot));
        // Nothing is left of it for rays: straight down from where it lay meets the floor.
        engine::RaycastHit hit;
        // A sphere left lying on the floor would have its top near y = 0.6, under the ray's start
        // at 0.7, and would be hit before the floor at 0.5. ASSERT guards the read of the hit
        // object below.
        ASSERT_TRUE(physics.Raycast({0, 0.7f, 0}, {0, -1, 0}, hit, 2.0f));
        EXPECT_EQ(hit.gameObject->name, "Floor");
    }
    const auto figures = runtime.poolFigures(t);
    EXPECT_EQ(figures.instances, 1);
    EXPECT_EQ(figures.returned, 2);
    EXPECT_EQ(figures.free, 1);
}

TEST_F(ShotEffectPoolTest, ADryPoolMakesMoreAndKeepsThem) {
    const GameObject& t = TracerTemplate();
    ASSERT_TRUE(runtime.ReservePool(t, 1));
    GameObject& a = Take(t, {0, 50, 0});
    // The only reserved instance is still out, so this take has to make a new one, which madeDry
    // counts.
    GameObject& b = Take(t, {5, 50, 0});
    EXPECT_NE(&a, &b);
    EXPECT_EQ(b.name, "BulletLine(Clone)");
    EXPECT_TRUE(b.activeInHierarchy());
    EXPECT_EQ(runtime.poolFigures(t).madeDry, 1);
    runtime.Destroy(a);
    runtime.Destroy(b);
    StepFrames(1);
    const auto figures = runtime.poolFigures(t);
    // The instance made on demand stays in the pool as well, so it has grown from one to two.
    EXPECT_EQ(figures.instances, 2);
    EXPECT_EQ(figures.free, 2);
    // What waits in the pool is not found.
    EXPECT_EQ(runtime.Find("BulletLine(Clone)"), nullptr);
}

TEST_F(ShotEffectPoolTest, AChangedInstanceIsDestroyedForGoodAndAnUnpoolableTemplateGetsNoPool) {
    const GameObject& t = TracerTemplate();
    ASSERT_TRUE(runtime.ReservePool(t, 1));
    GameObject& changed = Take(t, {0, 50, 0});
    // An extra component means the instance no longer matches its template, so it is counted as
    // lost and not put back.
    changed.AddComponent<engine::BoxCollider>();
    runtime.Destroy(changed);
    StepFrames(1);
    EXPECT_EQ(runtime.poolFigures(t).lost, 1);
    EXPECT_EQ(runtime.poolFigures(t).free, 0);
    EXPECT_EQ(Take(t, {0, 50, 0}).name, "BulletLine(Clone)") << "the pool makes another";

    // A template carrying this local type is refused a pool, yet taking from it still yields an
    // ordinary clone.
    struct Unpoolable : engine::Behaviour {};
    GameObject& other = runtime.CreateTemplateObject("Other");
    other.AddComponent<Unpoolable>();
    EXPECT_FALSE(runtime.ReservePool(other, 4));
    EXPECT_TRUE(Logged("cannot be pooled"));
    EXPECT_EQ(Take(other, {0, 0, 0}).name, "Other(Clone)") << "made one by one, as before";
    // The refused reservation of four made nothing, and the clone taken above is not counted as a
    // pool instance.
    EXPECT_EQ(runtime.poolFigures(other).instances, 0);
}

}  // namespace
}  // namespace game
