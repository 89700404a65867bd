/*
 * Composes and caches world poses from local ones, and turns world-space requests back into local
 * values. World setters convert through the parent and end in the local setters, which mark the
 * kept pose stale; getters refresh it from the root down before reading. Each new kept pose raises
 * worldPoseVersion_, which is how children learn that theirs is out of date without being visited.
 * A pose is held as position, rotation and scale while that is exact, and with a matrix for its
 * linear part otherwise.
 */
#include "engine/core/transform.h"

#include <algorithm>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/matrix.hpp>

#include "engine/core/game_object.h"

namespace engine {

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

Transform* Transform::Find(std::string_view path) const {
    const size_t slash = path.find('/');
    // For "Arm/Hand" the head is "Arm" and the search goes on in that child with "Hand". Without a
    // slash the head is the whole path.
    const std::string_view head = path.substr(0, slash);
    for (Transform* child : children_) {
        if (child->gameObject_.name != head) continue;
        if (slash == std::string_view::npos) return child;
        // When the rest of the path is not found here, later siblings of the same name are still
        // tried.
        if (Transform* found = child->Find(path.substr(slash + 1))) return found;
    }
    return nullptr;
}

bool Transform::IsChildOf(const Transform& ancestor) const {
    // The walk starts at this transform, so a transform counts as a child of itself; SetParent
    // relies on that to refuse parenting to itself.
    for (const Transform* t = this; t; t = t->parent_) {
        if (t == &ancestor) return true;
    }
    return false;
}

int Transform::GetSiblingIndex() const {
    // A root has no sibling list to search, so it reports 0.
    if (!parent_) return 0;
    const auto& siblings = parent_->children_;
    return static_cast<int>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

void Transform::SetParent(Transform* newParent, bool keepWorldPose) {
    if (newParent == parent_) return;
    if (newParent && newParent->IsChildOf(*this)) return;  // would make a cycle
    // The world pose must be read before parent_ changes, since afterwards the getters would
    // compose it from the new parent.
    const Vector3 worldPosition = position();
    const Quaternion worldRotation = rotation();
    const Vector3 worldScale = lossyScale();
    if (parent_) std::erase(parent_->children_, this);
    parent_ = newParent;
    if (parent_) parent_->children_.push_back(this);
    Reparented();
    if (keepWorldPose) {
        SetPosition(worldPosition);
        SetRotation(worldRotation);
        const Vector3 parentScale = parent_ ? parent_->lossyScale() : vec3::one;
        // Dividing by the parent's scale undoes the multiplication in UpdateWorldPose: world scale
        // 2 under a parent scale of 4 gives local 0.5. On an axis where the parent's scale is 0
        // the world value is taken as it is.
        SetLocalScale({parentScale.x != 0 ? worldScale.x / parentScale.x : worldScale.x,
                       parentScale.y != 0 ? worldScale.y / parentScale.y : worldScale.y,
                       parentScale.z != 0 ? worldScale.z / parentScale.z : worldScale.z});
    }
    // Without keepWorldPose no setter has run, and this is what raises the pose version.
    Touch();
    gameObject_.RefreshActive();
}

void Transform::Reparented() {
    ++parentingVersion_;
    // The version check alone would not do: the new parent's version may happen to equal the one
    // seen from the old parent, and a root looks only at this flag.
    worldStale_ = true;
    for (Transform* child : children_) child->Reparented();
}

// A pose set to the bits it already has still raises the pose version (physics takes that
// for a placement by code), but the world poses kept below stay as they are.
void Transform::SetLocalPosition(const Vector3& p) {
    // Compares bits, not values: 0.0 and -0.0 count as different, and a NaN with the same bits
    // counts as equal.
    if (std::memcmp(&p, &localPosition_, sizeof p) == 0) {
        ++poseVersion_;
        return;
    }
    localPosition_ = p;
    Touch();
}

void Transform::SetLocalRotation(const Quaternion& r) {
    // Normalized before comparing, because the stored rotation is normalized too.
    const Quaternion normalized = glm::normalize(r);
    if (std::memcmp(&normalized, &localRotation_, sizeof normalized) == 0) {
        ++poseVersion_;
        return;
    }
    localRotation_ = normalized;
    Touch();
}

void Transform::SetLocalPose(const Quaternion& r, const Vector3& p) {
    const Quaternion normalized = glm::normalize(r);
    if (std::memcmp(&normalized, &localRotation_, sizeof normalized) == 0 &&
        std::memcmp(&p, &localPosition_, sizeof p) == 0) {
        return;
    }
    localRotation_ = normalized;
    localPosition_ = p;
    Touch();
}

void Transform::SetLocalScale(const Vector3& s) {
    if (std::memcmp(&s, &localScale_, sizeof s) == 0) {
        ++poseVersion_;
        return;
    }
    localScale_ = s;
    Touch();
}

namespace {

bool Uniform(const Vector3& s) {
    return s.x == s.y && s.y == s.z;
}

glm::mat3 Linear(const Quaternion& rotation, const Vector3& scale) {
    glm::mat3 m = glm::mat3_cast(rotation);
    // Scaling the columns gives rotation times scale, so the scale acts first, along the local
    // axes.
    m[0] *= scale.x;
    m[1] *= scale.y;
    m[2] *= scale.z;
    return m;
}

}  // namespace

// Parent first: a child's world pose is composed from its parent's kept one. While no scale
// uneven along its axes lies under a rotation, position, rotation and lossy scale say it all
// (a child of a root gets the bits the composition from the leaf up gave); below such a scale
// the world linear part is kept as a matrix, which composes it exactly.
void Transform::UpdateWorldPose() const {
    if (!parent_) {
        worldRotation_ = localRotation_;
        worldPosition_ = localPosition_;
        worldScale_ = localScale_;
        worldSimple_ = true;
    } else {
        const Transform& parent = *parent_;
        // RefreshFromParent compares this with the parent's version to tell whether this pose is
        // still current.
        parentPoseSeen_ = parent.worldPoseVersion_;
        worldRotation_ = parent.worldRotation_ * localRotation_;
        worldScale_ = parent.worldScale_ * localScale_;
        if (parent.worldSimple_) {
            worldPosition_ = parent.worldPosition_ +
                             parent.worldRotation_ * (parent.worldScale_ * localPosition_);
            // Under a parent scale of (2, 1, 1), a child turned 90 degrees about z has its x axis
            // along the parent's y. Its true length there is 1, while the multiplied scale says 2,
            // so the matrix is needed.
            worldSimple_ =
                Uniform(parent.worldScale_) || localRotation_ == Quaternion(1.0f, 0.0f, 0.0f, 0.0f);
            if (!worldSimple_)
                worldLinear_ = parent.KeptLinear() * Linear(localRotation_, localScale_);
        } else {
            worldPosition_ = parent.worldLinear_ * localPosition_ + parent.worldPosition_;
            // Once an ancestor needs the matrix, its descendants use it as well, even those with
            // no rotation of their own.
            worldSimple_ = false;
            worldLinear_ = parent.worldLinear_ * Linear(localRotation_, localScale_);
        }
    }
    worldStale_ = false;
    ++worldPoseVersion_;
}

void Transform::RefreshFromParent() const {
    // Recurses up to the root first, so the version compared next is the parent's current one.
    parent_->RefreshWorldPose();
    if (worldStale_ || parentPoseSeen_ != parent_->worldPoseVersion_) UpdateWorldPose();
}

glm::mat3 Transform::KeptLinear() const {
    return worldSimple_ ? Linear(worldRotation_, worldScale_) : worldLinear_;
}

void Transform::SetPosition(const Vector3& p) {
    SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p);
}

void Transform::SetRotation(const Quaternion& r) {
    // World rotation is the parent's times the local one, so the parent's inverse goes on the
    // left.
    SetLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * r : r);
}

void Transform::SetPositionAndRotation(const Vector3& p, const Quaternion& r) {
    SetPosition(p);
    SetRotation(r);
}

glm::mat4 Transform::localToWorldMatrix() const {
    RefreshWorldPose();
    const glm::mat3 linear = KeptLinear();
    glm::mat4 m(linear);
    m[3] = glm::vec4(worldPosition_, 1.0f);
    return m;
}

Vector3 Transform::TransformPoint(const Vector3& local) const {
    RefreshWorldPose();
    if (worldSimple_) return worldPosition_ + worldRotation_ * (worldScale_ * local);
    return worldLinear_ * local + worldPosition_;
}

Vector3 Transform::InverseTransformPoint(const Vector3& world) const {
    RefreshWorldPose();
    if (worldSimple_) {
        const Vector3 unrotated = glm::inverse(worldRotation_) * (world - worldPosition_);
        // An offset of 6 along an axis scaled by 2 gives 3; a zero scale gives 0 instead of a
        // division by zero.
        return {worldScale_.x != 0 ? unrotated.x / worldScale_.x : 0.0f,
                worldScale_.y != 0 ? unrotated.y / worldScale_.y : 0.0f,
                worldScale_.z != 0 ? unrotated.z / worldScale_.z : 0.0f};
    }
    // A zero determinant means the matrix has no inverse, so the links are undone one at a time
    // instead.
    if (glm::determinant(worldLinear_) != 0.0f)
        return glm::inverse(worldLinear_) * (world - worldPosition_);
    return InverseTransformPointByLinks(world);
}

// Undoes each link in turn, from the root down: what a flat scale (zero along an axis) needs,
// whose axis is then given 0.
Vector3 Transform::InverseTransformPointByLinks(const Vector3& world) const {
    // Uses only local values on the way down, so it needs no kept pose to be refreshed.
    const Vector3 inParent = parent_ ? parent_->InverseTransformPointByLinks(world) : world;
    const Vector3 unrotated = glm::inverse(localRotation_) * (inParent - localPosition_);
    return {localScale_.x != 0 ? unrotated.x / localScale_.x : 0.0f,
            localScale_.y != 0 ? unrotated.y / localScale_.y : 0.0f,
            localScale_.z != 0 ? unrotated.z / localScale_.z : 0.0f};
}

Vector3 Transform::InverseTransformDirection(const Vector3& world) const {
    // Undoes rotation only; scale and position play no part, so the length is kept.
    return glm::inverse(rotation()) * world;
}

void Transform::Translate(const Vector3& offset, bool inWorldSpace) {
    // A local offset is turned by the rotation but not scaled, so moving by 1 covers 1 world unit
    // at any scale.
    SetPosition(position() + (inWorldSpace ? offset : rotation() * offset));
}

void Transform::Rotate(const Vector3& eulerDegrees, bool inWorldSpace) {
    const Quaternion delta = Euler(eulerDegrees);
    if (inWorldSpace) {
        // Multiplying on the left turns about the world axes, on the right about the transform's
        // own.
        SetRotation(delta * rotation());
    } else {
        SetLocalRotation(localRotation_ * delta);
    }
}

void Transform::LookAt(const Vector3& worldTarget, const Vector3& worldUp) {
    const Vector3 direction = worldTarget - position();
    // The limit is on the squared length: a target nearer than about 1e-6 gives no usable
    // direction, and the rotation stays as it was.
    if (glm::dot(direction, direction) < 1e-12f) return;
    SetRotation(LookRotation(direction, worldUp));
}

}  // namespace engine
