#pragma once
// The two touch zones: the screen's left and right halves. This is where the game decides
// which press looks: every frame the current touches, and the left mouse button as one more
// finger, are sorted into the halves, and for each half the game keeps whether a finger is down
// there, where it went down and where it last moved to. The orbit camera reads the right
// zone and the older input controller the left; this component moves nothing itself.
//
// A finger that went down on an on-screen control (a button or a stick) belongs to that
// control and to neither zone, so pressing AIM or the pedal never turns the view. A finger
// going down also sets its zone's move position to where it went down: the previous finger's
// last move is no drag of this one.

#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/input/input.h"

namespace game {

class TouchScript : public engine::Behaviour {
public:
    // Class-wide: one copy for the whole run, kept across scene loads.
    struct Statics {
        engine::Touch leftScreenTouch;           // the last touch sorted into the left half
        engine::Touch rightScreenTouch;          // the last touch sorted into the right half
        engine::Vector3 leftTouchInitial{0.0f};  // [Units: px] where the left finger went down; z 0
        engine::Vector3 rightTouchInitial{0.0f};
        engine::Vector3 leftTouchMove{
            0.0f};  // [Units: px] the last moved position in the left half
        engine::Vector3 rightTouchMove{0.0f};
        bool leftScreenActive = false;  // a finger went down on the left and has not lifted there
        bool rightScreenActive = false;
    };

    void Awake();
    void Update();

    static void Describe(engine::TypeInfo<TouchScript>& t);

private:
    std::vector<int> controlFingers_;  // fingers that went down on a control, until they lift
};

}  // namespace game
