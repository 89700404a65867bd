// The physics tests' fixture: a runtime with its physics, and small builders of scenes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/physics/box_collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/testing/runtime_fixture.h"

namespace engine {

// A test places colliders with Box, makes some of them dynamic with Body, advances time with
// Steps, then checks what was logged through Lines.
class PhysicsTest : public testing::RuntimeFixture {
protected:
    // Bound after the base class is constructed, so runtime already exists here.
    Physics& physics = runtime.Get<Physics>();

    GameObject& Box(std::string name, Vector3 position, Vector3 size = Vector3(1.0f),
                    bool trigger = false) {
        GameObject& object = Object(std::move(name));
        object.transform().SetPosition(position);
        auto& box = object.AddComponent<BoxCollider>();
        // Can be set after AddComponent: World::AddCollider reads only the shape type and queues
        // the collider.
        box.size = size;
        box.isTrigger = trigger;
        return object;
    }
    Rigidbody& Body(GameObject& object, bool gravity = true) {
        auto& body = object.AddComponent<Rigidbody>();
        body.useGravity = gravity;
        return body;
    }
    // Steps whole fixed steps (one per frame).
    void Steps(int n) { StepFrames(n, 0.02f); }
    // Returns copies of the texts in log order, so lines logged later don't change a result
    // already taken.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (const auto& line : runtime.log.Lines()) lines.push_back(line.text);
        return lines;
    }
};

}  // namespace engine
