// The content checks' fixture: the game's components and shipped assets, and scene look-ups.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/assets/component_registry.h"
#include "engine/assets/field_values.h"
#include "engine/audio/audio_source.h"
#include "engine/core/runtime.h"
#include "engine/navigation/navigation.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/collider.h"
#include "engine/physics/layer_mask.h"
#include "engine/physics/physics.h"
#include "engine/physics/raycast_hit.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/sphere_collider.h"
#include "engine/render/camera.h"
#include "engine/testing/runtime_fixture.h"
#include "engine/ui/button.h"
#include "engine/vehicles/route_follower.h"
#include "engine/vehicles/vehicle_controller.h"
#include "engine/vehicles/waypoint_circuit.h"
#include "game/characters/public_character.h"
#include "game/missions/mission1_waypoints.h"
#include "game/missions/race_car_script.h"
#include "game/player/auto_cam_vehicle.h"
#include "game/register.h"
#include "game/state/end_flag.h"
#include "game/state/game_manager.h"
#include "game/state/layers.h"
#include "game/state/money_script.h"
#include "game/state/park_area.h"
#include "game/state/van_script.h"
#include "game/state/vehicle_script.h"

namespace content_check {

namespace fs = std::filesystem;
using engine::GameObject;

// Gives content tests a running game with its components registered and its assets installed, plus
// ways to load a scene and query it. SetUp runs first, then a test calls Load, and the look-ups
// read whatever the runtime holds at that moment. Named, Tagged and ExpectFieldsSet search through
// Objects, while Child and HasTriggerChild start from an object the caller already has. The
// content path is relative, so the tests must run from the directory that holds it.
inline const fs::path kContent = "content";

// Stems of the .json files directly in the folder: scenes/City.json gives "City", and subfolders
// are not entered. A missing folder makes the iterator throw.
inline std::vector<std::string> FileNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
    }
    // Directory iteration has no specified order; sorting keeps the order of checks and failures
    // the same on every machine.
    std::sort(names.begin(), names.end());
    return names;
}

class ContentCheckTest : public engine::testing::RuntimeFixture {
protected:
    void SetUp() override {
        game::RegisterGameComponents(runtime.Get<engine::ComponentRegistry>());
        std::string error;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no check runs without
        // assets.
        ASSERT_TRUE(runtime.Get<engine::Assets>().Install(error)) << error;
    }

    void Load(const std::string& scene) {
        const bool loaded = runtime.scenes.LoadNow(scene);
        std::string why;
        // Gathers every error line the log holds, not just those of this load; the text is shown
        // only when the load fails.
        for (const engine::LogLine& line : runtime.log.Lines()) {
            if (line.level == engine::LogLevel::Error) why += line.text + "\n";
        }
        ASSERT_TRUE(loaded) << why;
    }

    // Objects of the scene (not templates, not destroyed), active or not.
    std::vector<GameObject*> Objects() const {
        // The pointers are borrowed: the runtime keeps ownership of the objects.
        std::vector<GameObject*> found;
        for (const auto& object : runtime.objects()) {
            if (!object->isTemplate() && !object->destroyRequested()) found.push_back(object.get());
        }
        return found;
    }
    // Exact, case-sensitive match. The result may hold several objects or none, so check its size
    // before indexing.
    std::vector<GameObject*> Named(const std::string& name) const {
        std::vector<GameObject*> found;
        for (GameObject* object : Objects()) {
            if (object->name == name) found.push_back(object);
        }
        return found;
    }
    std::vector<GameObject*> Tagged(const std::string& tag) const {
        std::vector<GameObject*> found;
        for (GameObject* object : Objects()) {
            if (object->tag == tag) found.push_back(object);
        }
        return found;
    }
    // Searches direct children only and returns the first match, or null; a grandchild of that
    // name is not found.
    static GameObject* Child(const GameObject& parent, const std::string& name) {
        for (engine::Transform* child : parent.transform().children()) {
            if (child->gameObject().name == name) return &child->gameObject();
        }
        return nullptr;
    }
    // A trigger on the parent itself does not count, nor does one deeper than its direct children.
    static bool HasTriggerChild(const GameObject& parent) {
        for (engine::Transform* child : parent.transform().children()) {
            for (auto* collider : child->gameObject().GetComponents<engine::Collider>()) {
                if (collider->isTrigger) return true;
            }
        }
        return false;
    }
    // The fields of the first `type` component in the scene that the game needs set.
    void ExpectFieldsSet(const std::string& type, const std::vector<std::string>& fields) {
        SCOPED_TRACE(type);
        const engine::Component* component = nullptr;
        for (GameObject* object : Objects()) {
            for (const auto& c : object->components()) {
                if (c->type().name == type) component = c.get();
            }
            if (component) break;
        }
        // Fatal, because the loop below dereferences the component.
        ASSERT_NE(component, nullptr) << "no " << type << " in the scene";
        for (const std::string& field : fields) {
            std::string error;
            auto value = engine::GetFieldJson(*component, field, error);
            // A field that cannot be read ends the check here, whereas an unset one is reported
            // and the remaining fields are still checked.
            ASSERT_TRUE(value) << error;
            EXPECT_FALSE(value->is_null()) << type << "." << field << " is not set";
            // An empty list is not null, so it needs its own test: [] fails here, but [null]
            // passes because elements are not inspected.
            if (value->is_array()) {
                EXPECT_FALSE(value->empty()) << type << "." << field << " is empty";
            }
        }
    }
};

}  // namespace content_check
