/*
 * Registers the component's name and its four editable fields with the type system, and pairs each
 * mesh shape with the text that stands for it; a shape left out here would have no name.
 */
#include "engine/render/mesh_renderer.h"

namespace engine {

void MeshRenderer::Describe(TypeInfo<MeshRenderer>& t) {
    t.Name("MeshRenderer");
    t.Poolable();
    t.Field("mesh", &MeshRenderer::mesh,
            {{"box", MeshShape::Box},
             {"sphere", MeshShape::Sphere},
             {"capsule", MeshShape::Capsule},
             {"cylinder", MeshShape::Cylinder},
             {"plane", MeshShape::Plane},
             {"ramp", MeshShape::Ramp}});
    t.Field("color", &MeshRenderer::color);
    t.Field("emissive", &MeshRenderer::emissive);
    t.Field("castShadows", &MeshRenderer::castShadows);
}

}  // namespace engine
