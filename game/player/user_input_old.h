#pragma once
// The older on-foot input controller: the drive input comes from finger drags in the left
// touch zone, integrated every frame, and the move and body turn are recomputed only while
// aiming.

#include "game/player/user_input_base.h"

namespace game {

class UserInputOld : public UserInputBase {
public:
    void Update();
    void FixedUpdate();

    static void Describe(engine::TypeInfo<UserInputOld>& t);

private:
    void LeftZoneDrag(float dt);
};

}  // namespace game
