/*
 * Each update copies the target's x and z into this object's own position and sets y to kHeight,
 * so the target's height has no effect.
 */
#include "game/state/mini_map.h"

namespace game {

void MiniMap::Describe(engine::TypeInfo<MiniMap>& t) {
    t.Name("MiniMap");
    t.Field("target", &MiniMap::target);
}

void MiniMap::Update() {
    if (!target) {
        log().WarningOnce(
            "MiniMap.target." + gameObject().name,
            "MiniMap on '" + gameObject().name + "': target is not set; the camera stays put");
        return;
    }
    const engine::Vector3 followed = target->transform().position();
    transform().SetPosition({followed.x, kHeight, followed.z});
}

}  // namespace game
