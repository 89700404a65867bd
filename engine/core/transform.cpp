/*
 * Keeps each transform's pose relative to its parent and works out world values on demand by
 * walking up the parent chain. No world pose is cached, so moving a parent shows in its
 * descendants at once, though their pose versions do not rise. World setters convert into the
 * parent's space and then go through the local setters, which raise the version.
 */
#include "engine/core/transform.h"

#include <algorithm>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/game_object.h"

namespace engine {

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

// Tries every child that matches the first name: for "a/b", if the first "a" has no "b", a later
// sibling named "a" is searched too.
Transform* Transform::Find(std::string_view path) const {
    const size_t slash = path.find('/');
    const std::string_view head = path.substr(0, slash);
    for (Transform* child : children_) {
        if (child->gameObject_.name != head) continue;
        if (slash == std::string_view::npos) return child;
        if (Transform* found = child->Find(path.substr(slash + 1))) return found;
    }
    return nullptr;
}

// A transform counts as a child of itself, which also lets SetParent refuse to parent it to
// itself.
bool Transform::IsChildOf(const Transform& ancestor) const {
    for (const Transform* t = this; t; t = t->parent_) {
        if (t == &ancestor) return true;
    }
    return false;
}

int Transform::GetSiblingIndex() const {
    if (!parent_) return 0;
    const auto& siblings = parent_->children_;
    return static_cast<int>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

void Transform::SetParent(Transform* newParent, bool keepWorldPose) {
    if (newParent == parent_) return;
    if (newParent && newParent->IsChildOf(*this)) return;  // would make a cycle
    // Read before relinking, because these getters go through parent_ and would give the pose
    // under the new parent afterwards.
    const Vector3 worldPosition = position();
    const Quaternion worldRotation = rotation();
    const Vector3 worldScale = lossyScale();
    if (parent_) std::erase(parent_->children_, this);
    parent_ = newParent;
    // Appended, so it becomes the last sibling.
    if (parent_) parent_->children_.push_back(this);
    if (keepWorldPose) {
        SetPosition(worldPosition);
        SetRotation(worldRotation);
        // Scale is divided per axis: world 6 under a parent of 2 gives local 3. A zero parent axis
        // cannot be divided out, so the world value is stored as it is.
        const Vector3 parentScale = parent_ ? parent_->lossyScale() : vec3::one;
        SetLocalScale({parentScale.x != 0 ? worldScale.x / parentScale.x : worldScale.x,
                       parentScale.y != 0 ? worldScale.y / parentScale.y : worldScale.y,
                       parentScale.z != 0 ? worldScale.z / parentScale.z : worldScale.z});
    }
    // Needed even without keepWorldPose: the local values stay, but the world pose may have
    // changed with the parent.
    Touch();
    gameObject_.RefreshActive();
}

void Transform::SetLocalPosition(const Vector3& p) {
    localPosition_ = p;
    Touch();
}

void Transform::SetLocalRotation(const Quaternion& r) {
    localRotation_ = glm::normalize(r);
    Touch();
}

void Transform::SetLocalPose(const Quaternion& r, const Vector3& p) {
    const Quaternion normalized = glm::normalize(r);
    // Compares bits with the already normalized rotation; 0.0 and -0.0 differ here, which merely
    // costs a version rise.
    if (std::memcmp(&normalized, &localRotation_, sizeof normalized) == 0 &&
        std::memcmp(&p, &localPosition_, sizeof p) == 0) {
        return;
    }
    localRotation_ = normalized;
    localPosition_ = p;
    Touch();
}

void Transform::SetLocalScale(const Vector3& s) {
    localScale_ = s;
    Touch();
}

Vector3 Transform::position() const {
    if (!parent_) return localPosition_;
    return parent_->TransformPoint(localPosition_);
}

Quaternion Transform::rotation() const {
    if (!parent_) return localRotation_;
    return parent_->rotation() * localRotation_;
}

// Multiplies scales axis by axis and ignores rotations between the levels.
Vector3 Transform::lossyScale() const {
    if (!parent_) return localScale_;
    return parent_->lossyScale() * localScale_;
}

void Transform::SetPosition(const Vector3& p) {
    SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p);
}

void Transform::SetRotation(const Quaternion& r) {
    // rotation() is parent * local, so the parent's inverse goes on the left: under a parent
    // turned 90° about an axis, a world turn of 120° about it is stored as 30°.
    SetLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * r : r);
}

void Transform::SetPositionAndRotation(const Vector3& p, const Quaternion& r) {
    SetPosition(p);
    SetRotation(r);
}

glm::mat4 Transform::localToWorldMatrix() const {
    glm::mat4 local = glm::translate(glm::mat4(1.0f), localPosition_) *
                      glm::mat4_cast(localRotation_) * glm::scale(glm::mat4(1.0f), localScale_);
    return parent_ ? parent_->localToWorldMatrix() * local : local;
}

Vector3 Transform::TransformPoint(const Vector3& local) const {
    // Scale, then rotate, then move, as in localToWorldMatrix: unrotated, with scale 2 and
    // position x = 1, a local x of 3 becomes 7.
    const Vector3 inParent = localPosition_ + localRotation_ * (localScale_ * local);
    return parent_ ? parent_->TransformPoint(inParent) : inParent;
}

Vector3 Transform::InverseTransformPoint(const Vector3& world) const {
    // Undoes the outermost ancestor first, then this transform's steps in reverse: (7 - 1) / 2
    // gives back 3. An axis with zero scale yields 0.
    const Vector3 inParent = parent_ ? parent_->InverseTransformPoint(world) : world;
    const Vector3 unrotated = glm::inverse(localRotation_) * (inParent - localPosition_);
    return {localScale_.x != 0 ? unrotated.x / localScale_.x : 0.0f,
            localScale_.y != 0 ? unrotated.y / localScale_.y : 0.0f,
            localScale_.z != 0 ? unrotated.z / localScale_.z : 0.0f};
}

Vector3 Transform::InverseTransformDirection(const Vector3& world) const {
    return glm::inverse(rotation()) * world;
}

void Transform::Translate(const Vector3& offset, bool inWorldSpace) {
    SetPosition(position() + (inWorldSpace ? offset : rotation() * offset));
}

void Transform::Rotate(const Vector3& eulerDegrees, bool inWorldSpace) {
    const Quaternion delta = Euler(eulerDegrees);
    if (inWorldSpace) {
        // Multiplying on the left turns about world axes, on the right about the transform's own.
        SetRotation(delta * rotation());
    } else {
        SetLocalRotation(localRotation_ * delta);
    }
}

void Transform::LookAt(const Vector3& worldTarget, const Vector3& worldUp) {
    const Vector3 direction = worldTarget - position();
    // Closer than about 1e-6 there is no usable direction, so the rotation is kept.
    if (glm::dot(direction, direction) < 1e-12f) return;
    SetRotation(LookRotation(direction, worldUp));
}

}  // namespace engine
