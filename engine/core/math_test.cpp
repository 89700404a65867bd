/*
 * Checks the scalar, vector and rotation helpers against values worked out by hand, with attention
 * to the edges: clamping, wrap-around at 360 degrees, zero vectors and opposite directions. Many
 * rotation checks look at where an axis ends up, since a quaternion and its negation turn vectors
 * alike. ExpectVec compares component by component, so a failure shows which axis is off.
 */
#include <gtest/gtest.h>

#include "engine/core/math.h"

namespace engine {
namespace {

void ExpectVec(const Vector3& actual, const Vector3& expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(MathTest, ScalarHelpers) {
    EXPECT_FLOAT_EQ(Clamp01(1.5f), 1.0f);
    EXPECT_FLOAT_EQ(Clamp01(-0.5f), 0.0f);
    EXPECT_FLOAT_EQ(Lerp(2.0f, 4.0f, 0.25f), 2.5f);
    EXPECT_FLOAT_EQ(Lerp(2.0f, 4.0f, 2.0f), 4.0f);
    EXPECT_FLOAT_EQ(InverseLerp(2.0f, 4.0f, 3.0f), 0.5f);
    EXPECT_FLOAT_EQ(InverseLerp(2.0f, 2.0f, 3.0f), 0.0f);
    EXPECT_FLOAT_EQ(MoveTowards(0.0f, 10.0f, 3.0f), 3.0f);
    EXPECT_FLOAT_EQ(MoveTowards(0.0f, 2.0f, 3.0f), 2.0f);
    EXPECT_FLOAT_EQ(DeltaAngle(10.0f, 350.0f), -20.0f);
    EXPECT_FLOAT_EQ(DeltaAngle(350.0f, 10.0f), 20.0f);
    // 540 is 180 once a full turn is removed, and a half turn is reported as positive because the
    // range is open at -180.
    EXPECT_FLOAT_EQ(DeltaAngle(0.0f, 540.0f), 180.0f);
    // The turn from 350 to 10 is +20, and half of it is added to 350, so the result is 360 and is
    // not wrapped to 0.
    EXPECT_FLOAT_EQ(LerpAngle(350.0f, 10.0f, 0.5f), 360.0f);
}

TEST(MathTest, SmoothDampConvergesWithoutOvershoot) {
    float velocity = 0.0f;
    float value = 0.0f;
    float previous = value;
    for (int i = 0; i < 200; ++i) {
        value = SmoothDamp(value, 10.0f, velocity, 0.3f, 1.0f / 60.0f);
        ASSERT_GE(value, previous);
        ASSERT_LE(value, 10.0f);
        previous = value;
    }
    EXPECT_NEAR(value, 10.0f, 0.01f);
    // One smooth time in, a critically damped spring has covered about 59%.
    velocity = 0.0f;
    value = 0.0f;
    // 18 steps of 1/60 s make 0.3 s, one smooth time. The velocity was reset so that the first
    // run's state does not carry over.
    for (int i = 0; i < 18; ++i) value = SmoothDamp(value, 1.0f, velocity, 0.3f, 1.0f / 60.0f);
    EXPECT_NEAR(value, 0.59f, 0.03f);
}

TEST(MathTest, EulerAppliesZThenXThenY) {
    ExpectVec(Euler(0, 90, 0) * vec3::forward, vec3::right);
    ExpectVec(Euler(90, 0, 0) * vec3::forward, vec3::down);
    ExpectVec(Euler(0, 0, 90) * vec3::right, vec3::up);
    // z first then x then y: (x=90, y=90) sends up to ... right is rotated by y after x.
    ExpectVec(Euler(90, 90, 0) * vec3::up, vec3::right);
    // The round trip works only if EulerAngles undoes the same z, x, y order that Euler applies.
    const Vector3 angles = EulerAngles(Euler(30, 200, 10));
    EXPECT_NEAR(angles.x, 30.0f, 1e-3f);
    EXPECT_NEAR(angles.y, 200.0f, 1e-3f);
    EXPECT_NEAR(angles.z, 10.0f, 1e-3f);
    EXPECT_NEAR(EulerAngles(Euler(-10, 0, 0)).x, 350.0f, 1e-3f);
}

TEST(MathTest, Angles) {
    EXPECT_FLOAT_EQ(Angle(vec3::forward, vec3::right), 90.0f);
    EXPECT_FLOAT_EQ(Angle(vec3::forward, vec3::zero), 0.0f);
    EXPECT_NEAR(Angle(vec3::forward, {1, 0, 1}), 45.0f, 1e-4f);
    EXPECT_FLOAT_EQ(SignedAngle(vec3::forward, vec3::right, vec3::up), 90.0f);
    EXPECT_FLOAT_EQ(SignedAngle(vec3::forward, vec3::left, vec3::up), -90.0f);
    EXPECT_NEAR(Angle(Euler(0, 30, 0), Euler(0, 75, 0)), 45.0f, 1e-3f);
}

TEST(MathTest, LookRotationAndFromTo) {
    ExpectVec(LookRotation(vec3::right) * vec3::forward, vec3::right);
    ExpectVec(LookRotation(vec3::right) * vec3::up, vec3::up);
    ExpectVec(LookRotation({0, 0, -2}) * vec3::forward, vec3::back);
    // Forward is parallel to the default up here, so the resulting up direction is left unchecked.
    ExpectVec(LookRotation(vec3::up) * vec3::forward, vec3::up);
    EXPECT_EQ(LookRotation(vec3::zero), IdentityRotation());
    ExpectVec(FromToRotation(vec3::up, vec3::forward) * vec3::up, vec3::forward);
    ExpectVec(FromToRotation(vec3::up, vec3::down) * vec3::up, vec3::down);
    ExpectVec(Slerp(IdentityRotation(), Euler(0, 90, 0), 0.5f) * vec3::forward,
              Normalized({1, 0, 1}));
}

TEST(MathTest, VectorHelpers) {
    ExpectVec(MoveTowards(vec3::zero, {10, 0, 0}, 4.0f), {4, 0, 0});
    ExpectVec(MoveTowards(vec3::zero, {1, 0, 0}, 4.0f), {1, 0, 0});
    ExpectVec(Lerp(vec3::zero, {2, 4, 6}, 0.5f), {1, 2, 3});
    // A gap of about 1e-6 squares to 1e-12, under the 1e-10 limit; the 1e-4 gap below squares to
    // 1e-8 and is over it.
    EXPECT_TRUE(ApproximatelyEqual({1, 2, 3}, {1, 2, 3.000001f}));
    EXPECT_FALSE(ApproximatelyEqual({1, 2, 3}, {1, 2, 3.0001f}));
    ExpectVec(ProjectOnPlane({1, 1, 0}, vec3::up), {1, 0, 0});
    ExpectVec(Normalized(vec3::zero), vec3::zero);
}

TEST(MathTest, VectorSlerpTurnsTheDirectionAndBlendsTheLength) {
    // A quarter turn halfway is 45 degrees, on the arc rather than the chord.
    ExpectVec(Slerp(vec3::up, vec3::forward, 0.5f), {0, 0.70711f, 0.70711f});
    // Lengths 2 and 4 meet at 3 halfway, while the direction turns 45 degrees.
    ExpectVec(Slerp({0, 2, 0}, {0, 0, 4}, 0.5f), Vector3(0, 0.70711f, 0.70711f) * 3.0f);
    ExpectVec(Slerp(vec3::up, vec3::forward, 2.0f), vec3::forward);
    ExpectVec(Slerp(vec3::up, vec3::forward, -1.0f), vec3::up);
    // Opposite directions still turn through a half turn, keeping the length.
    const Vector3 half = Slerp(vec3::up, vec3::down, 0.5f);
    EXPECT_NEAR(Magnitude(half), 1.0f, 1e-5f);
    // Only y is settled at the halfway point; x and z depend on which turning axis was picked.
    EXPECT_NEAR(half.y, 0.0f, 1e-5f);
    ExpectVec(Slerp(vec3::zero, {0, 0, 2}, 0.25f), {0, 0, 0.5f});
}

}  // namespace
}  // namespace engine
