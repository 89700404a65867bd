#pragma once
// The on-foot player's input controller. Each physics step it reads the virtual axes
// "Vertical" and "Horizontal" (the on-screen joystick, with W/A/S/D as overrides), turns them
// into a move relative to the camera, turns the body toward where the camera looks and hands
// move, aim flag and look position to the motor. It fires from buttons, from the
// continuous-fire latch, from tilting the device and from Space while aiming.

#include "game/player/user_input_base.h"

namespace game {

class UserInput : public UserInputBase {
public:
    bool activateShooting = false;  // continuous fire; set by FireWeaponActive, never cleared

    void FixedUpdate();
    void FireWeaponActive();

    static void Describe(engine::TypeInfo<UserInput>& t);
};

}  // namespace game
