/*
 * Lists the animation module's component types, at present just the Animator.
 */
#include "engine/animation/animation_components.h"

#include "engine/animation/animator.h"

namespace engine {

std::vector<const ComponentType*> AnimationComponentTypes() {
    return {
        &TypeOf<Animator>(),
    };
}

}  // namespace engine
