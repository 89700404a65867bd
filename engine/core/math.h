#pragma once
// Vector and rotation helpers with the semantics game code expects from commercial engines.
// Conventions: left-handed world as the game data is authored (x right, y up, z forward),
// angles in degrees unless a name says radians, Euler angles applied z, then x, then y.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

using Vector2 = glm::vec2;
using Vector3 = glm::vec3;
using Vector4 = glm::vec4;
using Quaternion = glm::quat;
using Color = glm::vec4;

namespace vec3 {
inline constexpr Vector3 zero{0.0f, 0.0f, 0.0f};
inline constexpr Vector3 one{1.0f, 1.0f, 1.0f};
inline constexpr Vector3 up{0.0f, 1.0f, 0.0f};
inline constexpr Vector3 down{0.0f, -1.0f, 0.0f};
inline constexpr Vector3 forward{0.0f, 0.0f, 1.0f};
inline constexpr Vector3 back{0.0f, 0.0f, -1.0f};
inline constexpr Vector3 right{1.0f, 0.0f, 0.0f};
inline constexpr Vector3 left{-1.0f, 0.0f, 0.0f};
}  // namespace vec3

inline constexpr float kDeg2Rad = 0.017453292519943295f;
inline constexpr float kRad2Deg = 57.29577951308232f;

inline Quaternion IdentityRotation() {
    return Quaternion(1.0f, 0.0f, 0.0f, 0.0f);
}

float Clamp(float value, float min, float max);
float Clamp01(float value);
float Lerp(float a, float b, float t);             // t clamped to [0, 1]
float InverseLerp(float a, float b, float value);  // clamped; 0 when a == b
float MoveTowards(float current, float target, float maxDelta);
// Shortest signed difference from `current` to `target` in degrees, in (-180, 180].
float DeltaAngle(float current, float target);
float LerpAngle(float a, float b, float t);
// Critically damped spring towards `target`; `velocity` carries state between calls.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime);

Vector3 Lerp(const Vector3& a, const Vector3& b, float t);
// Turns `a` toward `b` by the fraction `t` (clamped) of the angle between them, with the length
// going linearly from |a| to |b|; opposite vectors turn about any axis at right angles to them.
Vector3 Slerp(const Vector3& a, const Vector3& b, float t);
Vector3 MoveTowards(const Vector3& current, const Vector3& target, float maxDistanceDelta);
Vector3 SmoothDamp(const Vector3& current, const Vector3& target, Vector3& velocity,
                   float smoothTime, float deltaTime);
// Unsigned angle in degrees between two vectors; 0 when either is (nearly) zero.
float Angle(const Vector3& from, const Vector3& to);
// Angle in degrees from `from` to `to`, signed by the side of `axis` it turns around.
float SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis);
Vector3 ProjectOnPlane(const Vector3& v, const Vector3& planeNormal);
Vector3 Normalized(const Vector3& v);  // zero stays zero
float Magnitude(const Vector3& v);
float Distance(const Vector3& a, const Vector3& b);
// Vectors are equal when they lie within a squared distance of 1e-10 of each other.
bool ApproximatelyEqual(const Vector3& a, const Vector3& b);

// Rotation from Euler angles in degrees, applied z, then x, then y.
Quaternion Euler(const Vector3& degrees);
Quaternion Euler(float x, float y, float z);
// Euler angles in degrees of a rotation, each in [0, 360).
Vector3 EulerAngles(const Quaternion& q);
Quaternion AngleAxis(float degrees, const Vector3& axis);
// Rotation whose forward (+z) points along `forward` and whose up is as close to `up` as it
// can be; identity for a zero forward.
Quaternion LookRotation(const Vector3& forward, const Vector3& up = vec3::up);
Quaternion FromToRotation(const Vector3& from, const Vector3& to);
Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);  // t clamped
Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegreesDelta);
float Angle(const Quaternion& a, const Quaternion& b);
inline Vector3 Rotate(const Quaternion& q, const Vector3& v) {
    return q * v;
}

}  // namespace engine
