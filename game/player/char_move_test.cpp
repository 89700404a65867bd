/*
 * Tests the character motor by calling Move directly on a character standing on a slab, then
 * reading the amounts, ground flag and gravity switch it leaves behind. There is no animator, so
 * the turn and forward amounts are read from the motor itself. Move works from the current
 * rotation and position and also turns the character, so the tests set the pose they need before
 * relying on a result.
 */
#include "game/player/char_move.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "engine/physics/box_collider.h"
#include "engine/physics/capsule_collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/testing/runtime_fixture.h"

namespace game {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// A character with a body and a capsule standing on a 4 m wide slab whose top is at y = 0.
class CharMoveTest : public engine::testing::RuntimeFixture {
protected:
    engine::GameObject& character = Object("Player");
    // Declared after character because members are initialised in declaration order and this one
    // uses it.
    engine::Rigidbody& body = character.AddComponent<engine::Rigidbody>();
    CharMove* motor = nullptr;

    void SetUp() override {
        auto& capsule = character.AddComponent<engine::CapsuleCollider>();
        capsule.radius = 0.3f;
        capsule.height = 1.8f;
        capsule.center = {0.0f, 0.9f, 0.0f};
        body.freezeRotation = true;
        // Added after the body, which the motor looks up in its Awake and needs for switching
        // gravity.
        motor = &character.AddComponent<CharMove>();
        auto& ground = Object("Ground");
        ground.transform().SetPosition({0.0f, -0.5f, 0.0f});
        ground.AddComponent<engine::BoxCollider>().size = {4.0f, 1.0f, 4.0f};
    }

    // [Units: deg] Signed heading from world forward, positive to the right, within -180 to 180.
    float Yaw() const {
        return engine::SignedAngle(engine::vec3::forward, character.transform().forward(),
                                   engine::vec3::up);
    }
};

TEST_F(CharMoveTest, TurnsTheMoveIntoTurnAndForwardAmounts) {
    struct Case {
        engine::Vector3 move;
        float turnAmount;
        float forwardAmount;
        float extraTurnDegrees;  // with the default 180 both ways, per second
    };
    // The last case has length 0.42, so it is not scaled: atan2(-0.3, 0.3) = -pi/4 and forward
    // stays 0.3. The zero move relies on atan2(0, 0) being 0, so an idle character does not turn.
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f},
        {{0.0f, 0.0f, -1.0f}, kPi, -1.0f, kPi * 180.0f},              // straight behind
        {{0.0f, 0.0f, 2.0f}, 0.0f, 1.0f, 0.0f},                       // length 2 counts as 1
        {{2.0f, 0.0f, 0.0f}, kPi / 2.0f, 0.0f, kPi / 2.0f * 180.0f},  // to the right
        {{-0.3f, 0.0f, 0.3f}, -kPi / 4.0f, 0.3f, -kPi / 4.0f * 180.0f},
    };
    // Gives the runtime a frame duration, since Move scales its extra turn by deltaTime.
    StepFrames(1);
    const float dt = runtime.time.deltaTime;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::vector<float>{c.move.x, c.move.y, c.move.z}));
        // Each Move leaves the character turned, and the next case assumes it faces +z.
        character.transform().SetRotation(engine::IdentityRotation());
        motor->Move(c.move, false, engine::vec3::zero);
        EXPECT_NEAR(motor->turnAmount, c.turnAmount, 1e-5f);
        EXPECT_NEAR(motor->forwardAmount, c.forwardAmount, 1e-5f);
        EXPECT_LE(engine::Magnitude(motor->moveInput), 1.0f + 1e-6f);
        float expected = c.extraTurnDegrees * dt;
        // Matches the range of Yaw. The fastest case turns about 565 degrees per second, so this
        // applies only to frames longer than about 0.32 s.
        if (expected > 180.0f) expected -= 360.0f;
        EXPECT_NEAR(Yaw(), expected, 1e-3f);
    }
}

TEST_F(CharMoveTest, TheMoveIsReadInTheCharactersOwnFrame) {
    character.transform().SetRotation(engine::Euler(0.0f, 90.0f, 0.0f));  // faces +x
    // Moving straight ahead adds no turn, so the character still faces +x for the second Move.
    motor->Move({1.0f, 0.0f, 0.0f}, false, engine::vec3::zero);
    EXPECT_NEAR(motor->turnAmount, 0.0f, 1e-5f);
    EXPECT_NEAR(motor->forwardAmount, 1.0f, 1e-5f);
    motor->Move({0.0f, 0.0f, 1.0f}, false, engine::vec3::zero);  // world forward is its left
    EXPECT_NEAR(motor->turnAmount, -kPi / 2.0f, 1e-3f);
}

TEST_F(CharMoveTest, GroundCountsWithin0_2BelowTheFeet) {
    struct Case {
        float height;
        bool grounded;
    };
    // The ray starts 0.1 above the feet and is 0.3 long. At 0.19 the slab is 0.29 away and is hit;
    // at 0.21 it is 0.31 away and is missed. The misses also show that the character's own
    // capsule, where the ray starts, does not count.
    const Case cases[] = {{0.0f, true}, {0.19f, true}, {0.21f, false}, {1.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        character.transform().SetPosition({0.0f, c.height, 0.0f});
        // Brings the physics world up to date with the moved transform before Move casts its ray;
        // no frame is stepped in between.
        runtime.Get<engine::Physics>().SyncTransforms();
        motor->Move(engine::vec3::zero, false, engine::vec3::zero);
        EXPECT_EQ(motor->onGround, c.grounded);
        EXPECT_EQ(body.useGravity, !c.grounded);
    }
}

TEST_F(CharMoveTest, GravityTakesOverOffALedgeAndRootMotionStops) {
    motor->Move(engine::vec3::zero, false, engine::vec3::zero);
    // Fatal, because the rest of the test is about leaving the ground and means nothing if it
    // starts in the air.
    ASSERT_TRUE(motor->onGround);
    EXPECT_FALSE(body.useGravity);

    // Off the slab's edge: the next Move misses the ground.
    character.transform().SetPosition({3.0f, 0.0f, 0.0f});
    // The slab reaches only to x = 2, so at x = 3 there is nothing under the ray.
    runtime.Get<engine::Physics>().SyncTransforms();
    body.SetVelocity({1.0f, 0.0f, 0.0f});
    motor->Move(engine::vec3::zero, false, engine::vec3::zero);
    EXPECT_FALSE(motor->onGround);
    EXPECT_TRUE(body.useGravity);
    motor->OnAnimatorMove();  // ignored in the air
    EXPECT_FLOAT_EQ(body.velocity().x, 1.0f);

    // Nothing calls Move during these frames, so gravity stays as the last Move left it.
    StepSeconds(0.3f);
    EXPECT_LT(character.transform().position().y, -0.1f);  // falling

    // Landing: the next Move switches gravity off again.
    character.transform().SetPosition({0.0f, 0.05f, 0.0f});
    runtime.Get<engine::Physics>().SyncTransforms();
    // At 0.05 m the slab is 0.15 below the ray's start, within its 0.3 length.
    motor->Move(engine::vec3::zero, false, engine::vec3::zero);
    EXPECT_TRUE(motor->onGround);
    EXPECT_FALSE(body.useGravity);
}

}  // namespace
}  // namespace game
