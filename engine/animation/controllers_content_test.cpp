// The game's controllers in content/animators, played on the humanoid skeleton.

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/animation/animation.h"
#include "engine/animation/animator.h"
#include "engine/animation/skeleton_fixture.h"
#include "engine/testing/runtime_fixture.h"

namespace engine {
namespace {

using testing::kTestFrame;

// Loads animator controllers by name, drives them with the parameters the game sets and checks
// what comes out after simulated time has passed. A test usually attaches a controller through
// Animate, sets parameters, steps the runtime and only then reads states, bones or the root
// position, because a parameter shows its effect once frames have run. The fixture shares one
// character within a test. The death cases build a new body for every row instead, and the panel
// test animates a plain object without a skeleton.
class ControllerContentTest : public testing::RuntimeFixture {
protected:
    GameObject& character = animation_testing::BuildHumanoid(runtime);

    // Checks with EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
    // value. A controller that fails to load therefore marks the test as failed, with its name,
    // and the test body still runs on.
    Animator& Animate(const std::string& controller) {
        Animator& animator = character.AddComponent<Animator>();
        animator.controller = controller;
        EXPECT_NE(animator.runtimeController(), nullptr) << controller;
        return animator;
    }
    // The name has to lead to an existing bone, since the found pointer is dereferenced straight
    // away.
    Transform& Bone(std::string_view name) { return *character.transform().Find(BonePath(name)); }
    // Find needs the path from the character down, so a short name is looked up in this list:
    // "rHand" becomes "hips/spine/chest/rShldr/rForeArm/rHand". A name that is not listed comes
    // back unchanged, and the left arm is not listed, which is why the walking test passes its
    // full path to Find.
    static std::string BonePath(std::string_view name) {
        for (const char* path :
             {"hips", "hips/spine", "hips/spine/chest", "hips/spine/chest/neck",
              "hips/spine/chest/neck/head", "hips/spine/chest/rShldr",
              "hips/spine/chest/rShldr/rForeArm", "hips/spine/chest/rShldr/rForeArm/rHand",
              "hips/lThigh", "hips/rThigh", "hips/lThigh/lShin/lFoot", "hips/rThigh/rShin/rFoot"}) {
            std::string_view p(path);
            // The added slash makes the match cover a whole path segment: "Thigh" does not match
            // "hips/lThigh". The equality test is needed for "hips", which has no slash before it.
            if (p == name || p.ends_with("/" + std::string(name))) return path;
        }
        return std::string(name);
    }
};

TEST_F(ControllerContentTest, EachControllerDefinesWhatTheGameSets) {
    using T = AnimatorParameterType;
    // The parameters are a minimum, since only the listed ones are looked up and extra ones in the
    // controller pass. The layer count has to match exactly.
    struct Case {
        const char* controller;
        std::vector<std::pair<const char*, T>> parameters;
        int layers;
    };
    const Case cases[] = {
        {"player",
         {{"Forward", T::Float},
          {"Turn", T::Float},
          {"Strafe", T::Float},
          {"Speed", T::Float},
          {"Aim", T::Bool},
          {"Crouch", T::Bool},
          {"Dead", T::Bool},
          {"GrenadeTossStanding", T::Trigger}},
         2},
        {"police",
         {{"Speed", T::Float},
          {"AngularSpeed", T::Float},
          {"PlayerInSight", T::Bool},
          {"Dead", T::Bool},
          {"DeathType", T::Int},
          {"Shot", T::Float},
          {"AimWeight", T::Float}},
         3},
        {"street",
         {{"Forward", T::Float},
          {"DeathHeadShot", T::Bool},
          {"ShoulderHitRight", T::Bool},
          {"DeathShoulderShot", T::Bool},
          {"DeathChestShot", T::Bool}},
         1},
        {"soldier",
         {{"Forward", T::Float},
          {"DeathHeadShot", T::Bool},
          {"ShoulderHitRight", T::Bool},
          {"DeathShoulderShot", T::Bool},
          {"DeathChestShot", T::Bool},
          {"Dead", T::Bool},
          {"DeathType", T::Int}},
         3},
        {"graphics_panel", {}, 1},
    };
    for (const Case& c : cases) {
        std::string error;
        auto controller = runtime.Get<Animation>().LoadController(c.controller, &error);
        // Has to be an ASSERT, as the lines below dereference the controller.
        ASSERT_TRUE(controller) << error;
        EXPECT_EQ(static_cast<int>(controller->layers.size()), c.layers) << c.controller;
        for (const auto& [name, type] : c.parameters) {
            const int index = controller->FindParameter(AnimatorHash(name));
            // Stops the test here because the index is used as a subscript next, and a negative
            // one cast to size_t would be huge.
            ASSERT_GE(index, 0) << c.controller << " lacks " << name;
            EXPECT_EQ(controller->parameters[static_cast<size_t>(index)].type, type)
                << c.controller << " " << name;
        }
    }
    auto police = runtime.Get<Animation>().LoadController("police");
    // States are looked up by layer index plus the hash of "<layer name>.<state name>", so
    // renaming a layer breaks these lookups as surely as renaming a state.
    EXPECT_GE(police->FindState(0, AnimatorHash("Base Layer.Locomotion")), 0);
    EXPECT_GE(police->FindState(0, AnimatorHash("Base Layer.Dying")), 0);
    EXPECT_GE(police->FindState(2, AnimatorHash("Shouting.Shout")), 0);
    EXPECT_TRUE(police->layers[1].ikPass);
}

struct ShotCounter : Behaviour {
    std::vector<double> shots;
    bool armed = true;
    std::vector<int> ikLayers;
    void LateUpdate() {
        const float shot = GetComponent<Animator>()->GetFloat("Shot");
        if (shot > 0.5f && armed) {
            shots.push_back(time().time);
            armed = false;
        }
        if (shot < 0.5f) armed = true;
    }
    void OnAnimatorIK(int layer) {
        ikLayers.push_back(layer);
        Animator& animator = *GetComponent<Animator>();
        animator.SetIKPosition(AvatarIKGoal::RightHand,
                               transform().position() + Vector3(1.0f, 1.5f, 3.0f));
        // The weight follows the AimWeight value, so the hand is drawn to the goal only as far as
        // the controller is aiming.
        animator.SetIKPositionWeight(AvatarIKGoal::RightHand, animator.GetFloat("AimWeight"));
    }
};

TEST_F(ControllerContentTest, PoliceShotCurvePeaksOncePerCycleWhileTheTargetIsInSight) {
    Animator& animator = Animate("police");
    ShotCounter& counter = character.AddComponent<ShotCounter>();
    StepSeconds(1.0f);
    EXPECT_TRUE(counter.shots.empty());
    EXPECT_FLOAT_EQ(animator.GetFloat("AimWeight"), 0.0f);

    animator.SetBool("PlayerInSight", true);
    StepSeconds(3.0f);
    // With a 0.6 s cycle, 3 s hold about five peaks. The lower bound of four leaves room for the
    // time spent getting into the shooting state.
    ASSERT_GE(counter.shots.size(), 4u);
    EXPECT_LE(counter.shots.size(), 5u);
    for (size_t i = 1; i < counter.shots.size(); ++i) {
        // Shot times are taken once a frame, so the interval can be off by a fraction of a frame,
        // hence the tolerance.
        EXPECT_NEAR(counter.shots[i] - counter.shots[i - 1], 0.6, 0.02);
    }
    EXPECT_NEAR(animator.GetFloat("AimWeight"), 1.0f, 1e-4f);
    // The IK pass of the shooting layer turned the right arm to the goal.
    EXPECT_EQ(counter.ikLayers.back(), 1);
    // Must stay the same offset as in ShotCounter::OnAnimatorIK, or the arm is compared with a
    // goal it was never given.
    const Vector3 goal = character.transform().position() + Vector3(1.0f, 1.5f, 3.0f);
    const Vector3 shoulder = Bone("rShldr").position();
    // Compares directions, not positions: the goal is over 3 m away, out of the arm's reach. The
    // dot product of two unit vectors is the cosine of the angle between them, and 0.99 allows
    // about 8 degrees.
    EXPECT_GT(
        glm::dot(Normalized(Bone("rHand").position() - shoulder), Normalized(goal - shoulder)),
        0.99f);

    animator.SetBool("PlayerInSight", false);
    // Counted before stepping on, so even a shot during the blend out of the shooting state would
    // fail the check below.
    const size_t fired = counter.shots.size();
    StepSeconds(1.0f);
    EXPECT_EQ(counter.shots.size(), fired);
    EXPECT_FLOAT_EQ(animator.GetFloat("AimWeight"), 0.0f);
}

TEST_F(ControllerContentTest, DeathsFallOverAndStayDown) {
    struct Case {
        const char* controller;
        std::function<void(Animator&)> kill;
        const char* state;
    };
    // A kill function sets all its parameters between two steps, so the animator meets them
    // together. For shoulder deaths, ShoulderHitRight picks the side: true ends in
    // DeathShoulderRight, false in DeathShoulderLeft.
    const Case cases[] = {
        {"police", [](Animator& a) { a.SetInteger("DeathType", 1), a.SetBool("Dead", true); },
         "Dying"},
        {"police", [](Animator& a) { a.SetInteger("DeathType", 2), a.SetBool("Dead", true); },
         "Dying"},
        {"police", [](Animator& a) { a.SetInteger("DeathType", 3), a.SetBool("Dead", true); },
         "Dying"},
        {"soldier", [](Animator& a) { a.SetInteger("DeathType", 2), a.SetBool("Dead", true); },
         "Dying"},
        {"street", [](Animator& a) { a.SetBool("DeathHeadShot", true); }, "DeathHead"},
        {"street",
         [](Animator& a) {
             a.SetBool("ShoulderHitRight", true), a.SetBool("DeathShoulderShot", true);
         },
         "DeathShoulderRight"},
        {"street",
         [](Animator& a) {
             a.SetBool("ShoulderHitRight", false), a.SetBool("DeathShoulderShot", true);
         },
         "DeathShoulderLeft"},
        {"soldier", [](Animator& a) { a.SetBool("DeathChestShot", true); }, "DeathChest"},
        {"player", [](Animator& a) { a.SetBool("Dead", true); }, "Dying"},
    };
    for (const Case& c : cases) {
        // A new body per case, because a dead one stays in its death state and would spoil the
        // next row.
        GameObject& body = animation_testing::BuildHumanoid(runtime, "Body");
        Animator& animator = body.AddComponent<Animator>();
        animator.controller = c.controller;
        animator.SetFloat("Forward", 1.5f);
        StepSeconds(0.5f);
        c.kill(animator);
        StepSeconds(2.5f);
        Transform& hips = *body.transform().Find("hips");
        EXPECT_TRUE(animator.GetCurrentStateInfo(0).IsName(c.state))
            << c.controller << " " << c.state;
        // Height and tilt are both needed: low hips alone would also pass for a body that sank
        // while upright.
        EXPECT_LT(hips.position().y, 0.3f) << c.controller << " " << c.state;
        EXPECT_GT(Angle(hips.up(), vec3::up), 60.0f) << c.controller << " " << c.state;
        runtime.Destroy(body);
        StepFrames(1);
    }
}

TEST_F(ControllerContentTest, PlayerWalksWithAlternatingLegsAndFeetOnTheGround) {
    Animator& animator = Animate("player");
    animator.applyRootMotion = true;
    animator.SetFloat("Forward", 0.5f);
    // Lets the walk settle first, so that the blend from standing is not part of the measured
    // distance.
    StepSeconds(0.5f);
    const Vector3 start = character.transform().position();
    // Both start values lie far outside real foot heights, so the first frame replaces them.
    float lowestFoot = 10.0f;
    float highestFoot = -10.0f;
    float legProduct = 0.0f;     // left and right thigh swing in opposite phase
    float armLegProduct = 0.0f;  // each arm swings against its own side's leg
    const int frames = 60;
    for (int i = 0; i < frames; ++i) {
        StepFrames(1);
        // DeltaAngle from 0 gives a signed angle, so 350 degrees counts as -10. The products below
        // depend on that sign.
        const float left = DeltaAngle(0.0f, EulerAngles(Bone("lThigh").localRotation()).x);
        const float right = DeltaAngle(0.0f, EulerAngles(Bone("rThigh").localRotation()).x);
        const float leftArm = DeltaAngle(
            0.0f,
            EulerAngles(character.transform().Find("hips/spine/chest/lShldr")->localRotation()).x);
        // Opposite swings give negative products: 20 and -20 add -400. Single frames may come out
        // positive while the legs pass each other, so only the sum is judged.
        legProduct += left * right;
        armLegProduct += left * leftArm;
        // Takes the lower foot of the frame, the one that should be carrying the body. The bound
        // on highestFoot thus means that both feet are never well off the ground at once.
        const float foot = std::min(Bone("lFoot").position().y, Bone("rFoot").position().y);
        lowestFoot = std::min(lowestFoot, foot);
        highestFoot = std::max(highestFoot, foot);
    }
    EXPECT_NEAR(character.transform().position().z - start.z, 1.5f, 0.1f);
    EXPECT_LT(legProduct, 0.0f);
    EXPECT_LT(armLegProduct, 0.0f);
    EXPECT_GT(lowestFoot, -0.02f);
    EXPECT_LT(highestFoot, 0.12f);
}

TEST_F(ControllerContentTest, PlayerTurnsCrouchesAndThrowsOnce) {
    Animator& animator = Animate("player");
    animator.applyRootMotion = true;
    animator.SetFloat("Turn", 1.0f);
    StepSeconds(0.5f);
    EXPECT_GT(DeltaAngle(0.0f, character.transform().eulerAngles().y), 30.0f);  // turned right
    animator.SetFloat("Turn", 0.0f);

    const float standingHips = Bone("hips").position().y;
    animator.SetBool("Crouch", true);
    StepSeconds(0.5f);
    EXPECT_TRUE(animator.GetCurrentStateInfo(0).IsName("Crouching"));
    EXPECT_LT(Bone("hips").position().y, standingHips - 0.25f);
    animator.SetBool("Crouch", false);
    StepSeconds(0.5f);

    animator.SetTrigger("GrenadeTossStanding");
    StepSeconds(0.3f);
    EXPECT_TRUE(animator.GetCurrentStateInfo(0).IsName("GrenadeToss"));
    // Taking the transition uses up the trigger. That is why one SetTrigger gives one throw and
    // the character is back in Locomotion below instead of throwing again.
    EXPECT_FALSE(animator.IsTriggerSet("GrenadeTossStanding"));
    StepSeconds(1.5f);
    EXPECT_TRUE(animator.GetCurrentStateInfo(0).IsName("Locomotion"));
}

TEST_F(ControllerContentTest, PoliceLocomotionMovesAtTheSpeedItIsGiven) {
    Animator& animator = Animate("police");
    animator.applyRootMotion = true;
    animator.SetFloat("Speed", 2.0f);
    StepSeconds(0.5f);
    Vector3 start = character.transform().position();
    StepSeconds(1.0f);
    EXPECT_NEAR(Distance(character.transform().position(), start), 2.0f, 0.05f);
    animator.SetFloat("Speed", 0.0f);
    animator.SetFloat("AngularSpeed", -1.0f);  // one radian a second to the left
    StepSeconds(0.5f);
    const float before = character.transform().eulerAngles().y;
    StepSeconds(1.0f);
    // One radian is 180 / pi, about 57.3 degrees, and left is negative. DeltaAngle keeps the
    // result right when the heading wraps past 0.
    EXPECT_NEAR(DeltaAngle(before, character.transform().eulerAngles().y), -57.3f, 1.0f);
}

// Stands in for the UI's RectTransform: the panel curves address the type by its name.
struct PanelRect : Component {
    Vector3 anchoredPosition{0.0f};
    static void Describe(TypeInfo<PanelRect>& t) {
        t.Name("RectTransform");
        t.Field("anchoredPosition", &PanelRect::anchoredPosition);
    }
};

TEST_F(ControllerContentTest, GraphicsPanelSlidesInAndOut) {
    GameObject& panel = Object("GraphicsPanel");
    PanelRect& rect = panel.AddComponent<PanelRect>();
    // The y of 40 is there to show that the clips move x and leave y alone.
    rect.anchoredPosition = {2560.0f, 40.0f, 0.0f};
    Animator& animator = panel.AddComponent<Animator>();
    animator.controller = "graphics_panel";
    StepSeconds(0.5f);
    EXPECT_FLOAT_EQ(rect.anchoredPosition.x, 2560.0f);
    animator.Play("GraphicsIn");
    StepSeconds(0.15f);
    // Bounds on both sides in mid-slide prove that the panel travels; a jump would already read 0
    // or still 2560.
    EXPECT_GT(rect.anchoredPosition.x, 100.0f);
    EXPECT_LT(rect.anchoredPosition.x, 2400.0f);
    StepSeconds(0.5f);
    EXPECT_FLOAT_EQ(rect.anchoredPosition.x, 0.0f);
    EXPECT_FLOAT_EQ(rect.anchoredPosition.y, 40.0f);
    animator.Play("GraphicsOut");
    StepSeconds(0.6f);
    EXPECT_FLOAT_EQ(rect.anchoredPosition.x, 2560.0f);
}

}  // namespace
}  // namespace engine
