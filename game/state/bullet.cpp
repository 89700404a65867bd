/*
 * Removes a bullet on its first collision or through the timed call set in Start, whichever comes
 * first.
 */
#include "game/state/bullet.h"

#include "engine/physics/collision.h"

namespace game {

void Bullet::Describe(engine::TypeInfo<Bullet>& t) {
    t.Name("Bullet");
    t.Poolable();
    t.Operation("Destroy", &Bullet::Destroy);
}

void Bullet::Start() {
    Invoke("Destroy", kLifetime);
}

void Bullet::OnCollisionEnter(engine::Collision& collision) {
    // A collision without an object logs an empty name.
    log().Info("Hit: ", collision.gameObject ? std::string_view(collision.gameObject->name)
                                             : std::string_view());
    Destroy();
}

void Bullet::Destroy() {
    runtime().Destroy(gameObject());
}

}  // namespace game
