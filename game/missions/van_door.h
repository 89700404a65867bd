#pragma once
// VanDoor: the player's own van in the van level, which he drives from the start without
// being seated by the game manager. GET OUT stops the van and puts the player character at
// its "DoorSpawn" with the on-foot controls and view; GET IN (shown by the player's contact
// trigger in the van's entry zone) takes him off the street and gives back the wheel. The van
// keeps its tag "Vehicle" throughout, as the parking areas count only vehicles so tagged.

#include "engine/core/engine.h"

namespace engine {
class Camera;
}

namespace game {

class VanDoor : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> player;           // the character: inactive while he drives
    engine::Ref<engine::GameObject> playerControls;   // the on-foot controls
    engine::Ref<engine::GameObject> footView;         // the camera rig that follows him on foot
    engine::Ref<engine::GameObject> vehicleControls;  // the driving controls
    engine::Ref<engine::Camera> drivingView;          // the van's view, off while on foot
    engine::Ref<engine::GameObject> getInButton;      // the on-foot GET IN

    void GetOut();
    void GetIn();

    bool driving() const { return driving_; }

    static void Describe(engine::TypeInfo<VanDoor>& t);

private:
    bool driving_ = true;
};

}  // namespace game
