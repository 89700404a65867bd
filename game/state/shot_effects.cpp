/*
 * Takes shot effect instances from the runtime's pools, or warns once and gives null when a
 * template or spawn point is not set. The spawn-point form checks its point first and passes that
 * point's world pose to the pose form, which checks the template. Both report through the same
 * warning helper, so a caller must be ready for null.
 */
#include "game/state/shot_effects.h"

#include <string>

namespace game {

void WarnFieldNotSet(const engine::Component& component, std::string_view field,
                     std::string_view consequence) {
    const std::string& type = component.type().name;
    const std::string& object = component.gameObject().name;
    // The key is type, field and object name, so two objects alike in type and name share one
    // warning per field.
    component.log().WarningOnce(type + "." + std::string(field) + "." + object,
                                type + " on '" + object + "': " + std::string(field) +
                                    " is not set; " + std::string(consequence));
}

engine::GameObject* SpawnShotEffect(engine::Component& shooter,
                                    const engine::Ref<engine::GameObject>& prefab,
                                    std::string_view prefabField, const engine::Vector3& position,
                                    const engine::Quaternion& rotation) {
    if (!prefab) {
        WarnFieldNotSet(shooter, prefabField, "the shot goes without it");
        return nullptr;
    }
    return &shooter.runtime().TakeFromPool(*prefab, position, rotation);
}

engine::GameObject* SpawnShotEffectAt(engine::Component& shooter,
                                      const engine::Ref<engine::GameObject>& prefab,
                                      std::string_view prefabField,
                                      const engine::Ref<engine::GameObject>& at,
                                      std::string_view atField) {
    // With point and template both unset, only the point is reported.
    if (!at) {
        WarnFieldNotSet(shooter, atField, "the shot goes without its " + std::string(prefabField));
        return nullptr;
    }
    const engine::Transform& point = at->transform();
    return SpawnShotEffect(shooter, prefab, prefabField, point.position(), point.rotation());
}

}  // namespace game
