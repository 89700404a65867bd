#include "engine/physics/collider.h"

#include "engine/core/runtime.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/capsule_collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/sphere_collider.h"

namespace engine {

Collider::~Collider() {
    // A collider torn down without OnDisable (a runtime ending mid-frame) leaves no record
    // behind pointing at it.
    if (record_) {
        if (auto* physics = runtime().TryGet<Physics>())
            physics->world().RemoveCollider(*this, true);
    }
}

void Collider::OnEnable() {
    runtime().Get<Physics>().world().AddCollider(*this);
}

void Collider::OnDisable() {
    if (auto* physics = runtime().TryGet<Physics>()) physics->world().RemoveCollider(*this, false);
}

void Collider::OnDestroy() {
    // Exits owed to the colliders this one overlapped are delivered now, while it exists.
    if (auto* physics = runtime().TryGet<Physics>()) physics->world().DeliverPendingExits(this);
}

Rigidbody* Collider::attachedRigidbody() const {
    return record_ && record_->body ? record_->body->rigidbody : nullptr;
}

void Collider::GetBounds(Vector3& min, Vector3& max) const {
    // Zeroed before the checks, so each early return leaves empty bounds and not the caller's old
    // values.
    min = max = Vector3(0.0f);
    if (!record_ || !record_->shape) return;
    btTransform frame;
    if (record_->body && record_->body->inWorld) {
        // A collider on a simulated body takes the body's current physics pose times its own
        // offset within the body, so the bounds follow the simulation and not the Transform.
        frame = record_->body->body->getWorldTransform() * record_->toBody;
    } else if (record_->object) {
        frame = record_->object->getWorldTransform();
    } else {
        return;
    }
    btVector3 lo, hi;
    record_->shape->getAabb(frame, lo, hi);
    min = physics_internal::FromBt(lo);
    max = physics_internal::FromBt(hi);
}

void Collider::Describe(TypeInfo<Collider>& t) {
    t.Name("Collider");
    t.Field("isTrigger", &Collider::isTrigger);
    t.Field("center", &Collider::center, {-1000, 1000});
    t.Field("excludeLayers", &Collider::excludeLayers, engine::kBitMaskRange);
}

void BoxCollider::Describe(TypeInfo<BoxCollider>& t) {
    t.Name("BoxCollider");
    t.Inherit<Collider>();
    t.Poolable();  // its record in the physics world goes with OnDisable
    t.Field("size", &BoxCollider::size, {0, 1000});
}

void SphereCollider::Describe(TypeInfo<SphereCollider>& t) {
    t.Name("SphereCollider");
    t.Inherit<Collider>();
    t.Poolable();  // its record in the physics world goes with OnDisable
    t.Field("radius", &SphereCollider::radius, {0, 1000});
    t.Check([](const SphereCollider& c) {
        return c.radius < 0.0f ? std::string("radius must not be negative") : "";
    });
}

void CapsuleCollider::Describe(TypeInfo<CapsuleCollider>& t) {
    t.Name("CapsuleCollider");
    t.Inherit<Collider>();
    t.Poolable();  // its record in the physics world goes with OnDisable
    t.Field("radius", &CapsuleCollider::radius, {0, 1000});
    t.Field("height", &CapsuleCollider::height, {0, 1000});
    t.Field("direction", &CapsuleCollider::direction, {0, 2});
    t.Check([](const CapsuleCollider& c) {
        return c.direction < 0 || c.direction > 2
                   ? std::string("direction must be 0 (x), 1 (y) or 2 (z)")
                   : std::string();
    });
}

}  // namespace engine
