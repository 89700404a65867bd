#pragma once
// MeshRenderer: draws one of the built-in meshes in a colour at its object's pose and scale.
// Lit by the scene's directional light and ambient light, fogged with distance, and casting
// shadows where the quality level has them. An emissive renderer is drawn unlit and bright
// (muzzle flashes, markers) and casts no shadow.
//
// Data only: scenes name it headless too. The window's renderer draws it.

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

// Unit-sized shapes centred on the object: box 1x1x1; sphere of diameter 1; capsule and
// cylinder 1 wide and 2 tall along y; plane 10x10 in x/z facing +y; ramp a 1x1x1 wedge
// whose top rises from the bottom edge at z -0.5 to the top edge at z +0.5.
enum class MeshShape { Box, Sphere, Capsule, Cylinder, Plane, Ramp };

class MeshRenderer : public Behaviour {
public:
    MeshShape mesh = MeshShape::Box;
    Color color{0.8f, 0.8f, 0.8f, 1.0f};
    bool emissive = false;
    bool castShadows = true;

    static void Describe(TypeInfo<MeshRenderer>& t);
};

}  // namespace engine
