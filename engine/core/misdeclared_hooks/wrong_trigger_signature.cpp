// Must not compile: a trigger hook that takes the wrong argument would silently never run.
#include "engine/core/component.h"

class WrongTrigger : public engine::Behaviour {
public:
    void OnTriggerEnter(int) {}
};

const engine::ComponentType& type = engine::TypeOf<WrongTrigger>();
