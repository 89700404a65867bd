/*
 * Runs both on-foot controllers in a small runtime, with keys, tilt and joystick axes supplied by
 * the tests, and checks move, gait, fire rate, camera blend and the effects of a shot. The fixture
 * builds a camera on a rig, a player and named effect templates, and shots are counted by the
 * clones they leave in the scene. A derived fixture adds a figure for the aim ray to hit. Input is
 * read in frames and physics steps, so a test sets it, steps the runtime and only then looks at
 * the controller.
 */
#include "game/player/user_input.h"

#include <gtest/gtest.h>

#include "engine/physics/box_collider.h"
#include "engine/physics/physics.h"
#include "engine/services/frame_services.h"
#include "engine/testing/runtime_fixture.h"
#include "game/characters/public_character.h"
#include "game/player/test_input_feed.h"
#include "game/player/touch_script.h"
#include "game/player/user_input_old.h"

namespace game {
namespace {

using testing::TestInputFeed;

// Leaves out objects whose destruction has been requested but which are still in the list.
size_t CountNamed(const engine::Runtime& runtime, std::string_view name) {
    size_t count = 0;
    for (const auto& object : runtime.objects()) {
        if (object->name == name && !object->destroyRequested()) ++count;
    }
    return count;
}

// Holds what the controller needs to move and shoot: camera, muzzle, ejector and a template for
// each of the five effects.
class UserInputTest : public engine::testing::RuntimeFixture {
protected:
    TestInputFeed& feed = TestInputFeed::Install(runtime);
    engine::Input& input = runtime.Get<engine::Input>();
    engine::GameObject& rig = Object("CameraRig");
    engine::GameObject& camera = Object("Main Camera");
    engine::GameObject& player = Object("Player");
    UserInput* controls = nullptr;

    void SetUp() override {
        // Tests turn the view by rotating the rig, because the controller's late step rewrites the
        // camera's local position.
        camera.transform().SetParent(&rig.transform(), false);
        controls = &player.AddComponent<UserInput>();
        // The camera object gets no Camera component here, so the reference is set by hand and
        // does not rely on the lookup in Awake.
        controls->cam = &camera;
        controls->bulletSpawnPoint = &Object("Muzzle");
        controls->cartridgeSpawnPoint = &Object("Ejector");
        // The template names matter: the tests look for them with "(Clone)" added.
        controls->bulletLinePrefab = &runtime.CreateTemplateObject("Line");
        controls->muzzleFlashPrefab = &runtime.CreateTemplateObject("Flash");
        controls->cartridgePrefab = &runtime.CreateTemplateObject("Cartridge");
        controls->bulletHolePrefab = &runtime.CreateTemplateObject("Hole");
        controls->bulletSoundPrefab = &runtime.CreateTemplateObject("Sound");
    }

    // A line appears for every shot, hit or miss, so the lines still present give the number of
    // shots.
    size_t Shots() const { return CountNamed(runtime, "Line(Clone)"); }
    void Drive(float vertical, float horizontal) {
        input.SetVirtualAxis("Vertical", vertical);
        input.SetVirtualAxis("Horizontal", horizontal);
    }
};

// The joystick stays at (0.5, 0.3) throughout, so an axis without a held key has to show its
// joystick value.
TEST_F(UserInputTest, HeldKeysOverrideTheJoystick) {
    struct Case {
        std::vector<engine::Key> keys;
        float vertical;
        float horizontal;
    };
    // S is tested after W, and A before D, so the pairs resolve to S and A.
    using engine::Key;
    const Case cases[] = {{{}, 0.5f, 0.3f},
                          {{Key::W}, 0.8f, 0.3f},
                          {{Key::S}, -0.8f, 0.3f},
                          {{Key::W, Key::S}, -0.8f, 0.3f},
                          {{Key::D}, 0.5f, 0.8f},
                          {{Key::A, Key::D}, 0.5f, -0.8f},
                          {{Key::A, Key::S, Key::W}, -0.8f, -0.8f}};
    for (const Case& c : cases) {
        std::string names;
        for (engine::Key key : c.keys) names += std::string(engine::KeyName(key)) + " ";
        SCOPED_TRACE(names);
        // The keys also feed the axes; let that settle back to the joystick alone first.
        feed.keys.clear();
        StepSeconds(1.0f);
        feed.keys = c.keys;
        Drive(0.5f, 0.3f);
        // Three frames last about 0.05 s, enough for a physics step to read the new input.
        StepFrames(3);
        EXPECT_FLOAT_EQ(controls->vertical, c.vertical);
        EXPECT_FLOAT_EQ(controls->horizontal, c.horizontal);
        // The camera looks along +z, so the move is (horizontal, 0, vertical), at most length 1.
        engine::Vector3 expected{c.horizontal, 0.0f, c.vertical};
        // Only the last case gets here: (-0.8, -0.8) has length 1.13 and becomes about -0.71 on
        // each axis. The pair 0.8 and 0.3 has length 0.85 and stays as it is.
        if (engine::Magnitude(expected) > 1.0f) expected = engine::Normalized(expected);
        EXPECT_NEAR(controls->move.x, expected.x, 1e-5f);
        EXPECT_NEAR(controls->move.z, expected.z, 1e-5f);
    }
}

TEST_F(UserInputTest, MoveIsRelativeToTheCameraAndTheBodyTurnsToItsView) {
    rig.transform().SetRotation(engine::Euler(0.0f, 90.0f, 0.0f));  // the camera looks along +x
    Drive(1.0f, 0.0f);
    // The body closes a fifth of the remaining angle per physics step, so after some fifty steps
    // almost nothing of the 90 degrees is left.
    StepSeconds(1.0f);
    EXPECT_NEAR(controls->move.x, 1.0f, 1e-4f);
    EXPECT_NEAR(controls->move.z, 0.0f, 1e-4f);
    EXPECT_NEAR(controls->camForward.x, 1.0f, 1e-4f);
    const engine::Vector3 facing = player.transform().forward();
    EXPECT_GT(facing.x, 0.99f);

    Drive(0.0f, 1.0f);  // right of a camera looking along +x is -z
    StepFrames(2);
    EXPECT_NEAR(controls->move.z, -1.0f, 1e-4f);
}

// The four cases cover shift against the default gait; with both set they cancel out and the move
// is full length.
TEST_F(UserInputTest, GaitScalesAFullDiagonalMove) {
    struct Case {
        bool leftShift;
        bool walkByDefault;
        float length;
    };
    const Case cases[] = {
        {false, false, 1.0f}, {true, false, 0.5f}, {false, true, 0.5f}, {true, true, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "shift " << c.leftShift << ", walkByDefault " << c.walkByDefault);
        feed.keys = c.leftShift ? std::vector<engine::Key>{engine::Key::LeftShift}
                                : std::vector<engine::Key>{};
        controls->walkByDefault = c.walkByDefault;
        // The raw input has length 1.41. The expected 0.5 holds only if the move is limited to 1
        // before the gait halves it; the other order would give 0.71.
        Drive(1.0f, 1.0f);
        StepFrames(3);
        EXPECT_NEAR(engine::Magnitude(controls->move), c.length, 1e-5f);
        EXPECT_NEAR(controls->move.x, controls->move.z, 1e-5f);
    }
}

TEST_F(UserInputTest, OneShotThenReadyAgainAfterTheReset) {
    controls->FireWeapon();
    EXPECT_TRUE(controls->shooting);
    EXPECT_EQ(Shots(), 1u);
    EXPECT_EQ(CountNamed(runtime, "Flash(Clone)"), 1u);
    EXPECT_EQ(CountNamed(runtime, "Cartridge(Clone)"), 1u);
    EXPECT_EQ(CountNamed(runtime, "Sound(Clone)"), 1u);
    controls->FireWeapon();  // ignored while the reset is pending
    EXPECT_EQ(Shots(), 1u);

    // The reset is due after 0.2 s, so the checks fall just before it, at 0.18 s, and just after
    // it, at 0.22 s.
    StepSeconds(0.18f);
    EXPECT_TRUE(controls->shooting);
    StepSeconds(0.04f);
    EXPECT_FALSE(controls->shooting);
    controls->FireWeapon();
    EXPECT_EQ(Shots(), 2u);

    // The shot before this one has left the flag set, so this shows that Shoot does not look at
    // it.
    controls->Shoot();  // a direct call always fires
    EXPECT_EQ(Shots(), 3u);
}

// One call latches the fire, and the reset delay alone then sets the pace.
TEST_F(UserInputTest, ContinuousFireFollowsTheResetPeriod) {
    controls->FireWeaponActive();
    std::vector<double> shotTimes;
    size_t seen = 0;
    for (int frame = 0; frame < 120; ++frame) {
        StepFrames(1);
        if (Shots() > seen) {
            seen = Shots();
            // Latched shots come from physics steps, so the gaps are measured on the physics clock
            // and not in frames.
            shotTimes.push_back(runtime.time.fixedTime);
        }
    }
    // 120 frames last 2 s, and the longest gap allowed below is about 0.237 s, which leaves room
    // for at least eight shots.
    ASSERT_GE(shotTimes.size(), 8u);
    for (size_t i = 1; i < shotTimes.size(); ++i) {
        const double gap = shotTimes[i] - shotTimes[i - 1];
        EXPECT_GE(gap, 0.2 - 1e-4);
        // The first physics step after the reset's frame.
        EXPECT_LE(gap, 0.2 + engine::testing::kTestFrame + 0.02 + 1e-4);
    }
}

// With time stopped, frames still run but physics steps do not. Latched fire depends on a physics
// step, while tilt is read every frame and still gets through.
TEST_F(UserInputTest, WhileTimeIsStoppedOnlyTiltFiresAndOnlyOnce) {
    StepFrames(2);
    runtime.time.timeScale = 0.0f;
    controls->FireWeaponActive();
    Drive(1.0f, 0.0f);
    StepFrames(30);
    EXPECT_EQ(Shots(), 0u);
    EXPECT_FLOAT_EQ(controls->vertical, 0.0f);  // no physics step reads the joystick

    feed.acceleration = {0.3f, 0.0f, -1.0f};  // tilted beyond the 0.2 of the resting pose
    StepFrames(30);
    // The reset waits on game time, so the flag stays set and the held tilt cannot fire again.
    EXPECT_EQ(Shots(), 1u);
    EXPECT_TRUE(controls->shooting);

    runtime.time.timeScale = 1.0f;
    StepSeconds(0.25f);
    // Once time runs, the pending reset comes due and the next shot follows.
    EXPECT_GE(Shots(), 2u);
}

// The two views differ on each axis, so a swapped or forgotten coordinate would show up.
TEST_F(UserInputTest, TheCameraBlendsToTheAimViewIn0_2Seconds) {
    controls->normalViewX = 0.0f;
    controls->normalViewY = 1.0f;
    controls->normalViewZ = -3.0f;
    controls->aimViewX = 1.0f;
    controls->aimViewY = 1.5f;
    controls->aimViewZ = -1.0f;
    StepFrames(1);
    // At weight 0 the camera sits exactly at the normal view.
    EXPECT_EQ(camera.transform().localPosition(), engine::Vector3(0.0f, 1.0f, -3.0f));

    controls->aim = true;
    StepFrames(6);  // 0.1 s
    // 0.1 s at 5 per second gives 0.5, which puts z halfway between -3 and -1.
    EXPECT_NEAR(controls->aimingWeight, 0.5f, 1e-4f);
    EXPECT_NEAR(camera.transform().localPosition().z, -2.0f, 1e-3f);
    StepFrames(6);
    EXPECT_NEAR(camera.transform().localPosition().x, 1.0f, 1e-4f);
    // Twelve steps can end a rounding error short of 1; a few more let the weight reach its end
    // exactly.
    StepFrames(3);
    EXPECT_FLOAT_EQ(controls->aimingWeight, 1.0f);

    controls->aim = false;
    // The way back takes the same twelve frames.
    StepFrames(12);
    EXPECT_NEAR(controls->aimingWeight, 0.0f, 1e-4f);
    EXPECT_NEAR(camera.transform().localPosition().z, -3.0f, 1e-3f);
}

// A figure 10 m in front of the camera, its body part on a child collider.
class UserInputShotTest : public UserInputTest {
protected:
    engine::GameObject& figure = Object("Figure");
    engine::GameObject& part = Object("head");

    void SetUp() override {
        UserInputTest::SetUp();
        controls->normalViewY = 1.5f;  // the late step puts the camera here, aiming or not
        controls->aimViewY = 1.5f;
        figure.transform().SetPosition({0.0f, 0.0f, 10.0f});
        part.transform().SetParent(&figure.transform(), false);
        // At the camera's height and straight ahead, so the ray along +z meets the middle of the
        // box.
        part.transform().SetLocalPosition({0.0f, 1.5f, 0.0f});
        part.AddComponent<engine::BoxCollider>().size = {0.5f, 0.5f, 0.5f};
    }

    // Leaves aim on. The frames in between let the late step place the camera and a later physics
    // step cast the ray from there.
    void AimAndFire() {
        controls->aim = true;
        StepFrames(3);
        controls->FireWeapon();
    }
};

// The tag on the root decides the outcome, although the ray hits the child. An untagged figure
// still gets a hole and the log line but is not marked.
TEST_F(UserInputShotTest, AShotMarksTheStreetCharacterItHits) {
    struct Case {
        const char* rootTag;
        bool marked;
        bool enemyLogged;
    };
    const Case cases[] = {
        {"Public", true, false}, {"Enemy", true, true}, {"Untagged", false, false}};
    auto& person = figure.AddComponent<PublicCharacter>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rootTag);
        figure.tag = c.rootTag;
        // One person serves all the cases, so the marks of the previous case have to go first.
        person.hitPoint.clear();
        person.death = false;
        runtime.log.Clear();
        StepSeconds(0.3f);  // let the previous shot's reset run
        AimAndFire();
        // The record names the child that carries the collider, not the figure above it.
        ASSERT_EQ(controls->camCurrenthit.gameObject.get(), &part);
        EXPECT_EQ(Logged("Enemy: head"), c.enemyLogged);
        EXPECT_TRUE(Logged(std::string("Parent: ") + c.rootTag));
        EXPECT_EQ(person.death, c.marked);
        EXPECT_EQ(person.hitPoint, c.marked ? "head" : "");
        // The hole sits on the hit part, facing out of its surface.
        ASSERT_TRUE(controls->bulletHoleClone);
        EXPECT_EQ(controls->bulletHoleClone->transform().parent(), &part.transform());
        // The box is centred at z 10 and 0.5 deep, so its near face lies at 9.75.
        EXPECT_NEAR(controls->bulletHoleClone->transform().position().z, 9.75f, 1e-3f);
        EXPECT_NEAR(controls->bulletHoleClone->transform().forward().z, -1.0f, 1e-3f);
    }
}

// Covers both ways to have no target: no ray has hit yet, or the object that was hit no longer
// exists.
TEST_F(UserInputShotTest, AShotWithNothingHitIsAMiss) {
    auto& person = figure.AddComponent<PublicCharacter>();
    figure.tag = "Public";
    // Never aimed: the record names no object.
    controls->FireWeapon();
    EXPECT_EQ(Shots(), 1u);
    EXPECT_EQ(CountNamed(runtime, "Sound(Clone)"), 1u);
    EXPECT_EQ(CountNamed(runtime, "Hole(Clone)"), 0u);
    EXPECT_FALSE(Logged("Parent: "));
    StepSeconds(0.25f);
    // A miss has to schedule the reset as well, or the controller could never fire again.
    EXPECT_FALSE(controls->shooting);

    // Aimed at the figure, which is then destroyed before the shot.
    controls->aim = true;
    StepFrames(2);
    // With aim off no new ray is cast, so the record still refers to the destroyed figure's part
    // when the shot comes.
    controls->aim = false;
    runtime.Destroy(figure);
    StepFrames(1);
    controls->FireWeapon();
    EXPECT_EQ(Shots(), 2u);
    EXPECT_EQ(CountNamed(runtime, "Hole(Clone)"), 0u);
    StepSeconds(0.25f);
    EXPECT_FALSE(controls->shooting);
    (void)person;
}

// The muzzle stands 0.5 m beside the camera, so pointing it at the hit is not the same as copying
// the camera's direction.
TEST_F(UserInputShotTest, AimingPointsTheMuzzleAtTheHitAndAMissKeepsIt) {
    controls->bulletSpawnPoint->transform().SetPosition({0.5f, 1.5f, 0.0f});
    controls->aim = true;
    StepFrames(3);
    const engine::Vector3 toHit =
        controls->camCurrenthit.point - controls->bulletSpawnPoint->transform().position();
    // A dot product of 0.9999 allows an error of about 0.8 degrees.
    EXPECT_GT(
        glm::dot(engine::Normalized(toHit), controls->bulletSpawnPoint->transform().forward()),
        0.9999f);

    rig.transform().SetRotation(engine::Euler(0.0f, 180.0f, 0.0f));  // look away: the ray misses
    // Taken before the next step, so it is still the rotation from the last hit.
    const engine::Quaternion kept = controls->bulletSpawnPoint->transform().rotation();
    StepFrames(3);
    EXPECT_FALSE(controls->camCurrenthit.gameObject);
    EXPECT_LT(engine::Angle(kept, controls->bulletSpawnPoint->transform().rotation()), 1e-3f);
}

// No TouchScript is created: the test writes the zone fields itself, and nothing else changes them
// between steps.
TEST(UserInputOldTest, TheLeftZoneDragGrowsTheDriveInput) {
    engine::Runtime runtime;
    engine::CreateFrameServices(runtime);
    auto& zones = runtime.statics<TouchScript>();
    auto& controls = runtime.CreateObject("Player").AddComponent<UserInputOld>();
    controls.deadZoneXSlow = 20.0f;
    controls.deadZoneYSlow = 20.0f;
    zones.leftScreenActive = true;
    zones.leftTouchInitial = {200.0f, 200.0f, 0.0f};
    zones.leftTouchMove = {300.0f, 210.0f, 0.0f};  // right, and up but inside the dead zone
    for (int i = 0; i < 6; ++i) runtime.Step(0.02f);
    // The drag of 100 px to the right is beyond the dead zone of 20. Six steps give 0.96, still
    // inside the -1 to 1 range, so no limit hides the rate.
    EXPECT_NEAR(controls.horizontal, 6 * 0.02f * 8.0f, 1e-4f);  // net 8 per second
    EXPECT_NEAR(controls.vertical, 0.0f, 1e-6f);

    zones.leftScreenActive = false;
    runtime.Step(0.02f);
    // Once the zone is inactive, a single step clears the input; it does not fade out.
    EXPECT_FLOAT_EQ(controls.horizontal, 0.0f);
}

}  // namespace
}  // namespace game
