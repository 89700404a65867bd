#pragma once
// Camera: a view of the scene drawn into a rectangle of the screen. Several cameras draw in
// one frame in order of depth (lower first), so a minimap is a second camera with a higher
// depth and a corner rectangle. The camera on the object tagged "MainCamera" is the main one.
//
// This is data only: scenes name it headless too. The window's renderer draws it.

#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class Runtime;

class Camera : public Behaviour {
public:
    using SealedType = Camera;     // no subtypes: found without a cast
    float fieldOfView = 60.0f;     // [Units: degrees] vertical [Limit: 1..179]
    float nearClipPlane = 0.3f;    // [Units: m] [Limit: > 0]
    float farClipPlane = 1000.0f;  // [Units: m] [Limit: > nearClipPlane]
    Vector4 rect{0.0f, 0.0f, 1.0f,
                 1.0f};  // viewport x, y, width, height as 0..1 of the screen, from bottom-left
    float depth = 0.0f;  // drawing order: lower first
    Color backgroundColor{0.55f, 0.7f, 0.85f, 1.0f};
    bool showsMapMarkers = false;  // a map view: the scene's MapMarkers are drawn over it

    // The enabled camera on the active object tagged "MainCamera", or none.
    static Camera* main(const Runtime& runtime);
    // The view the player sees: of the enabled cameras on active objects that fill the whole
    // screen and are no map, the one drawn last (highest depth; the later made on a tie).
    // The driving camera over the on-foot rig, a level's opening shot over its rig. None when
    // no camera fills the screen.
    static Camera* viewing(const Runtime& runtime);
    // The cameras enabled on active objects, in the order of their objects in the scene: what
    // asks for a camera every frame looks through these, not through every object.
    static const std::vector<Camera*>& live(const Runtime& runtime);

    struct Statics {
        std::vector<Camera*> live;  // see live()
    };
    void OnEnable();
    void OnDisable();

    // Where a world point falls on a screen of this size, in pixels from the bottom left
    // (x, y) and its depth in front of the camera in metres (z). False when the point is not
    // in front of the camera (then `screen` is left alone). Points beside or beyond the
    // viewport are answered too, outside its rectangle.
    bool WorldToScreenPoint(const Vector3& world, float screenWidth, float screenHeight,
                            Vector3& screen) const;

    static void Describe(TypeInfo<Camera>& t);
};

}  // namespace engine
