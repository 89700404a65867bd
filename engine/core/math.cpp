/*
 * Scalar, vector and quaternion helpers on top of glm, taking and returning angles in degrees
 * while working in radians inside. Interpolation limits t to 0..1 through Clamp01, and
 * RotateTowards turns its step into such a fraction for Slerp. Euler and EulerAngles share one
 * rotation order and have to change together. Normalized returns exact zero for very short
 * vectors, which the rotation builders test for before they go on.
 */
#include "engine/core/math.h"

#include <algorithm>
#include <cmath>

namespace engine {

float Clamp(float value, float min, float max) {
    // The upper bound is applied last, so if min is greater than max the result is max.
    return std::min(std::max(value, min), max);
}

float Clamp01(float value) {
    return Clamp(value, 0.0f, 1.0f);
}

float Lerp(float a, float b, float t) {
    return a + (b - a) * Clamp01(t);
}

float InverseLerp(float a, float b, float value) {
    // An empty range would divide by zero, so it answers 0. A reversed one works: a = 10, b = 0,
    // value = 4 gives -6 / -10 = 0.6.
    if (a == b) return 0.0f;
    return Clamp01((value - a) / (b - a));
}

float MoveTowards(float current, float target, float maxDelta) {
    // Returning the target itself lets repeated calls land on it exactly instead of stepping back
    // and forth across it.
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}

float DeltaAngle(float current, float target) {
    // Gives the shorter way round, above -180 and up to 180. From 350 to 10 the remainder is -340,
    // which becomes 20; from 10 to 350 it is 340, which becomes -20.
    float delta = std::fmod(target - current, 360.0f);
    if (delta < 0.0f) delta += 360.0f;
    if (delta > 180.0f) delta -= 360.0f;
    return delta;
}

float LerpAngle(float a, float b, float t) {
    // The result is not wrapped: halfway from 350 to 10 is 360, not 0.
    return a + DeltaAngle(a, b) * Clamp01(t);
}

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime) {
    // The usual closed-form approximation of a critically damped spring.
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    // Approximates e to the power -x without calling exp: x = 1 gives 1 / 2.715, about 0.368.
    // `velocity` carries the motion from one call to the next, so the caller must keep it.
    const float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    const float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * exp;
    float output = target + (change + temp) * exp;
    // Never overshoot the target.
    if ((target - current > 0.0f) == (output > target)) {
        output = target;
        velocity = deltaTime > 0.0f ? (output - target) / deltaTime : 0.0f;
    }
    return output;
}

Vector3 Lerp(const Vector3& a, const Vector3& b, float t) {
    return a + (b - a) * Clamp01(t);
}

Vector3 Slerp(const Vector3& a, const Vector3& b, float t) {
    t = Clamp01(t);
    const float lengthA = glm::length(a);
    const float lengthB = glm::length(b);
    // With no direction to turn from or to, only the length changes.
    if (lengthA < 1e-6f || lengthB < 1e-6f) return Lerp(a, b, t);
    const Vector3 from = a / lengthA;
    const Vector3 to = b / lengthB;
    // Rounding can push the dot product of unit vectors just past 1, where acos would give NaN.
    const float angle = std::acos(std::clamp(glm::dot(from, to), -1.0f, 1.0f));
    const float length = lengthA + (lengthB - lengthA) * t;
    // Directions this close have a cross product too short to serve as an axis, so they are
    // blended in a straight line.
    if (angle < 1e-6f) return glm::normalize(from + (to - from) * t) * length;
    Vector3 axis = glm::cross(from, to);
    if (glm::length(axis) < 1e-6f) {
        // Opposite: any axis at right angles will do; prefer one in the horizontal plane.
        axis = glm::cross(from, std::fabs(from.y) < 0.99f ? vec3::up : vec3::right);
    }
    // Direction and length are interpolated apart: from (2, 0, 0) to (0, 0, 4) at t = 0.5 the
    // result points midway between them and has length 3.
    return glm::angleAxis(angle * t, glm::normalize(axis)) * from * length;
}

Vector3 MoveTowards(const Vector3& current, const Vector3& target, float maxDistanceDelta) {
    const Vector3 delta = target - current;
    const float distance = glm::length(delta);
    // The zero test matters for a negative step, which fails the first test and would then divide
    // by zero.
    if (distance <= maxDistanceDelta || distance == 0.0f) return target;
    return current + delta / distance * maxDistanceDelta;
}

Vector3 SmoothDamp(const Vector3& current, const Vector3& target, Vector3& velocity,
                   float smoothTime, float deltaTime) {
    return {SmoothDamp(current.x, target.x, velocity.x, smoothTime, deltaTime),
            SmoothDamp(current.y, target.y, velocity.y, smoothTime, deltaTime),
            SmoothDamp(current.z, target.z, velocity.z, smoothTime, deltaTime)};
}

float Angle(const Vector3& from, const Vector3& to) {
    const float denominator = std::sqrt(glm::dot(from, from) * glm::dot(to, to));
    if (denominator < 1e-15f) return 0.0f;
    const float cosine = Clamp(glm::dot(from, to) / denominator, -1.0f, 1.0f);
    return std::acos(cosine) * kRad2Deg;
}

float SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis) {
    const float unsignedAngle = Angle(from, to);
    // A zero cross product counts as positive, so opposite vectors give +180. Turning from z to x
    // about y is positive too.
    const float sign = glm::dot(axis, glm::cross(from, to)) < 0.0f ? -1.0f : 1.0f;
    return unsignedAngle * sign;
}

Vector3 ProjectOnPlane(const Vector3& v, const Vector3& planeNormal) {
    const float lengthSquared = glm::dot(planeNormal, planeNormal);
    if (lengthSquared < 1e-15f) return v;
    // Dividing by the squared length means the normal need not be a unit vector: (1, 2, 3) with
    // normal (0, 2, 0) gives (1, 0, 3).
    return v - planeNormal * (glm::dot(v, planeNormal) / lengthSquared);
}

Vector3 Normalized(const Vector3& v) {
    const float length = glm::length(v);
    return length > 1e-5f ? v / length : vec3::zero;
}

float Magnitude(const Vector3& v) {
    return glm::length(v);
}

float Distance(const Vector3& a, const Vector3& b) {
    return glm::length(a - b);
}

bool ApproximatelyEqual(const Vector3& a, const Vector3& b) {
    const Vector3 d = a - b;
    // Compares squared distance, so the tolerance is a distance of 1e-5.
    return glm::dot(d, d) < 1e-10f;
}

Quaternion AngleAxis(float degrees, const Vector3& axis) {
    return glm::angleAxis(degrees * kDeg2Rad, Normalized(axis));
}

Quaternion Euler(float x, float y, float z) {
    // The rightmost factor acts first: z, then x, then y.
    return AngleAxis(y, vec3::up) * AngleAxis(x, vec3::right) * AngleAxis(z, vec3::forward);
}

Quaternion Euler(const Vector3& degrees) {
    return Euler(degrees.x, degrees.y, degrees.z);
}

static float WrapDegrees(float degrees) {
    float wrapped = std::fmod(degrees, 360.0f);
    if (wrapped < 0.0f) wrapped += 360.0f;
    // A tiny negative angle plus 360 can round to 360 itself; this keeps the result below 360.
    if (wrapped >= 360.0f) wrapped -= 360.0f;
    return wrapped;
}

Vector3 EulerAngles(const Quaternion& qIn) {
    // Inverse of Euler(): q = Ry * Rx * Rz. Read the angles off the rotation matrix.
    const glm::mat3 m = glm::mat3_cast(glm::normalize(qIn));
    // m[col][row]; element (row r, col c) is m[c][r].
    const float sinX = -m[2][1];
    float x, y, z;
    if (std::fabs(sinX) < 0.99999f) {
        x = std::asin(Clamp(sinX, -1.0f, 1.0f));
        // m[2][0] is sin y * cos x and m[2][2] is cos y * cos x. Here cos x is positive, so it
        // cancels in atan2; z is read the same way.
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Gimbal lock: looking straight up or down; fold z into y.
        x = sinX > 0.0f ? glm::half_pi<float>() : -glm::half_pi<float>();
        // With z taken as 0 the first column is (cos y, 0, -sin y).
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0.0f;
    }
    return {WrapDegrees(x * kRad2Deg), WrapDegrees(y * kRad2Deg), WrapDegrees(z * kRad2Deg)};
}

Quaternion LookRotation(const Vector3& forwardIn, const Vector3& upIn) {
    const Vector3 forward = Normalized(forwardIn);
    if (forward == vec3::zero) return IdentityRotation();
    Vector3 right = glm::cross(upIn, forward);
    if (glm::dot(right, right) < 1e-12f) {
        // Up and forward are parallel: take any perpendicular right.
        right = glm::cross(std::fabs(forward.y) < 0.9f ? vec3::up : vec3::right, forward);
    }
    right = glm::normalize(right);
    // Computed anew because upIn need not be at right angles to forward; forward is kept and upIn
    // is only a hint.
    const Vector3 up = glm::cross(forward, right);
    glm::mat3 basis(right, up, forward);  // columns: images of x, y, z
    return glm::normalize(glm::quat_cast(basis));
}

Quaternion FromToRotation(const Vector3& fromIn, const Vector3& toIn) {
    const Vector3 from = Normalized(fromIn);
    const Vector3 to = Normalized(toIn);
    if (from == vec3::zero || to == vec3::zero) return IdentityRotation();
    const float cosine = glm::dot(from, to);
    if (cosine > 0.999999f) return IdentityRotation();
    // For opposite vectors the half-way quaternion would be all zeros. Half a turn about any
    // perpendicular axis does instead, built from x unless `from` lies along x.
    if (cosine < -0.999999f) {
        Vector3 axis = glm::cross(vec3::right, from);
        if (glm::dot(axis, axis) < 1e-6f) axis = glm::cross(vec3::up, from);
        return glm::angleAxis(glm::pi<float>(), glm::normalize(axis));
    }
    // Half-way quaternion: (1 + cos, from x to), normalised.
    const Vector3 axis = glm::cross(from, to);
    // At 90 degrees this is (1, axis), which normalises to (0.707, 0.707 * axis), a turn of 90
    // degrees.
    return glm::normalize(Quaternion(1.0f + cosine, axis.x, axis.y, axis.z));
}

Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t) {
    return glm::normalize(glm::slerp(a, b, Clamp01(t)));
}

float Angle(const Quaternion& a, const Quaternion& b) {
    // q and -q are the same rotation, so the sign of the dot product is dropped.
    const float d = std::min(std::fabs(glm::dot(glm::normalize(a), glm::normalize(b))), 1.0f);
    // Nearly equal rotations give exactly 0, which RotateTowards tests before it divides by the
    // angle.
    return d > 0.9999999f ? 0.0f : std::acos(d) * 2.0f * kRad2Deg;
}

Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegreesDelta) {
    const float angle = Angle(from, to);
    if (angle == 0.0f) return to;
    // With 90 degrees to go and a step of 30, t is 1/3. A larger step stops at `to`, and a
    // negative one stays at `from` because Slerp clamps t.
    return Slerp(from, to, std::min(1.0f, maxDegreesDelta / angle));
}

}  // namespace engine
