// Must not compile: an Update the engine cannot call (private) would silently never run.
#include "engine/core/component.h"

class PrivateUpdate : public engine::Behaviour {
    void Update() {}
};

const engine::ComponentType& type = engine::TypeOf<PrivateUpdate>();
