#pragma once
// Position, rotation and scale of a GameObject, relative to its parent.

#include <string_view>
#include <vector>

#include <glm/mat4x4.hpp>

#include "engine/core/math.h"

namespace engine {

class GameObject;

class Transform {
public:
    explicit Transform(GameObject& owner) : gameObject_(owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject& gameObject() const { return gameObject_; }

    // Hierarchy.
    Transform* parent() const { return parent_; }
    Transform& root();
    size_t childCount() const { return children_.size(); }
    Transform& GetChild(size_t index) const { return *children_[index]; }
    const std::vector<Transform*>& children() const { return children_; }
    // A direct child by name, or a path of names separated by '/'; inactive children count.
    Transform* Find(std::string_view path) const;
    // Re-parents; with keepWorldPose the world position, rotation and scale stay as they were.
    void SetParent(Transform* newParent, bool keepWorldPose = true);
    bool IsChildOf(const Transform& ancestor) const;
    int GetSiblingIndex() const;

    // Local pose.
    const Vector3& localPosition() const { return localPosition_; }
    const Quaternion& localRotation() const { return localRotation_; }
    const Vector3& localScale() const { return localScale_; }
    void SetLocalPosition(const Vector3& p);
    void SetLocalRotation(const Quaternion& r);
    void SetLocalScale(const Vector3& s);
    // Both at once, as SetLocalRotation then SetLocalPosition would leave them, with one rise
    // of the pose version, or none when both are bit for bit what the transform holds (so
    // that what caches the pose, as physics does, keeps its cache).
    void SetLocalPose(const Quaternion& r, const Vector3& p);
    Vector3 localEulerAngles() const { return EulerAngles(localRotation_); }
    void SetLocalEulerAngles(const Vector3& degrees) { SetLocalRotation(Euler(degrees)); }

    // World pose.
    Vector3 position() const;
    Quaternion rotation() const;
    Vector3 lossyScale() const;
    void SetPosition(const Vector3& p);
    void SetRotation(const Quaternion& r);
    void SetPositionAndRotation(const Vector3& p, const Quaternion& r);
    Vector3 eulerAngles() const { return EulerAngles(rotation()); }
    void SetEulerAngles(const Vector3& degrees) { SetRotation(Euler(degrees)); }

    Vector3 forward() const { return rotation() * vec3::forward; }
    Vector3 right() const { return rotation() * vec3::right; }
    Vector3 up() const { return rotation() * vec3::up; }

    glm::mat4 localToWorldMatrix() const;
    Vector3 TransformPoint(const Vector3& local) const;
    Vector3 InverseTransformPoint(const Vector3& world) const;
    Vector3 TransformDirection(const Vector3& local) const { return rotation() * local; }
    Vector3 InverseTransformDirection(const Vector3& world) const;

    void Translate(const Vector3& offset, bool inWorldSpace = false);
    void Rotate(const Vector3& eulerDegrees, bool inWorldSpace = false);
    void LookAt(const Vector3& worldTarget, const Vector3& worldUp = vec3::up);

    // Rises whenever the pose of this transform is set by code; physics uses it to notice
    // teleports of bodies it did not move itself.
    uint64_t poseVersion() const { return poseVersion_; }

private:
    friend class GameObject;
    friend class Runtime;
    void Touch() { ++poseVersion_; }

    GameObject& gameObject_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vector3 localPosition_{0.0f};
    Quaternion localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    Vector3 localScale_{1.0f};
    uint64_t poseVersion_ = 0;
};

}  // namespace engine
