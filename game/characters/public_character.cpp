#include "game/characters/public_character.h"

namespace game {

void PublicCharacter::Describe(engine::TypeInfo<PublicCharacter>& t) {
    t.Name("PublicCharacter");
    t.Field("hitPoint", &PublicCharacter::hitPoint);
    t.Field("death", &PublicCharacter::death);
}

}  // namespace game
