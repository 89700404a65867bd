#pragma once
// Position, rotation and scale of a GameObject, relative to its parent.
//
// The world pose is kept per transform: computed when asked for, parent first from the
// parent's kept world pose. Setting a local pose only marks this transform's kept pose stale
// (an animator writing twenty bones touches nothing else); each kept pose remembers which of
// its parent's kept poses it was composed from (their version), so a reader that finds an
// ancestor's pose new composes again from there down. The kept pose is filled from const
// getters: transforms are only read on the frame loop's thread.

#include <cstdint>
#include <string_view>
#include <vector>

#include <glm/mat3x3.hpp>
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
    Vector3 position() const {
        RefreshWorldPose();
        return worldPosition_;
    }
    Quaternion rotation() const {
        RefreshWorldPose();
        return worldRotation_;
    }
    Vector3 lossyScale() const {
        RefreshWorldPose();
        return worldScale_;
    }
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

    // Rises whenever the local pose of this transform is set by code; physics uses it to
    // notice teleports of bodies it did not move itself.
    uint64_t poseVersion() const { return poseVersion_; }
    // Rises whenever the world pose may have changed: a local pose set here or on an ancestor,
    // or a re-parenting on the way to the root. Two equal readings mean the same world pose.
    uint64_t worldPoseVersion() const {
        RefreshWorldPose();
        return worldPoseVersion_;
    }
    // Rises whenever this transform or one of its ancestors is given another parent.
    uint64_t parentingVersion() const { return parentingVersion_; }

private:
    friend class GameObject;
    friend class Runtime;
    void Touch() {
        ++poseVersion_;
        worldStale_ = true;
    }
    // Brings the kept world pose up to date: the ancestors' first, then this one's when its
    // own pose changed or its parent's kept pose is not the one it was composed from.
    void RefreshWorldPose() const {
        if (parent_)
            RefreshFromParent();
        else if (worldStale_)
            UpdateWorldPose();
    }
    void RefreshFromParent() const;
    void UpdateWorldPose() const;  // from the parent's kept pose, which is up to date
    void Reparented();
    glm::mat3 KeptLinear() const;  // of the kept pose, up to date
    Vector3 InverseTransformPointByLinks(const Vector3& world) const;

    // What the pose sync, the getters and forgetting world poses read first, together.
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    mutable bool worldStale_ = true;
    // The world linear part is rotation times lossy scale exactly (no scale uneven along an
    // axis that a rotation below it turns): then worldLinear_ is not kept.
    mutable bool worldSimple_ = true;
    Vector3 localPosition_{0.0f};
    Quaternion localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    Vector3 localScale_{1.0f};
    uint64_t poseVersion_ = 0;
    mutable uint64_t worldPoseVersion_ = 1;  // rises with each new kept pose
    mutable uint64_t parentPoseSeen_ = 0;    // the parent's, when this one was composed
    mutable Quaternion worldRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    mutable Vector3 worldPosition_{0.0f};
    mutable Vector3 worldScale_{1.0f};
    uint64_t parentingVersion_ = 0;
    // Rotation and scale of the world pose as one matrix, kept when not worldSimple_.
    mutable glm::mat3 worldLinear_{1.0f};
    GameObject& gameObject_;
};

}  // namespace engine
