// The scenario report's statics, settings and panels, and the settings preset a run starts from.
#include "app/scenario.h"

#include <utility>

#include "engine/assets/component_registry.h"
#include "engine/assets/field_values.h"
#include "engine/core/runtime.h"
#include "engine/storage/settings.h"
#include "engine/ui/canvas.h"
#include "engine/ui/text.h"

namespace app {

using nlohmann::json;

// Keys have the form "Type.field". The value is read through field.address(runtime) and converted
// by the field's declared type; a type without statics adds nothing.
json ReportStatics(engine::Runtime& runtime) {
    json statics = json::object();
    for (const engine::ComponentType* type : runtime.Get<engine::ComponentRegistry>()) {
        for (const engine::StaticFieldInfo& field : type->statics) {
            statics[type->name + "." + field.name] =
                engine::ValueToJson(runtime, *field.type, field.address(runtime));
        }
    }
    return statics;
}

// Keeps each entry's number type, so a dumped report can go back through PresetSettings unchanged:
// a float 30 is written as 30.0 and read as a float again, an integer 30 as 30.
json ReportSettings(engine::Runtime& runtime) {
    json settings = json::object();
    for (const auto& entry : runtime.Get<engine::Settings>().Entries()) {
        if (entry.isFloat) {
            settings[entry.key] = entry.floatValue;
        } else {
            settings[entry.key] = entry.intValue;
        }
    }
    return settings;
}

void PresetSettings(engine::Runtime& runtime, const json& settings) {
    auto& store = runtime.Get<engine::Settings>();
    for (const auto& [key, value] : settings.items()) {
        // The integer test has to come first, because is_number() is true for integers too: 50
        // goes to SetInt, 30.0 to SetFloat. Other value types are passed over.
        if (value.is_number_integer()) {
            store.SetInt(key, value.get<int32_t>());
        } else if (value.is_number()) {
            store.SetFloat(key, value.get<float>());
        }
    }
}

json ReportPanels(engine::Runtime& runtime) {
    json panels = json::array();
    // A panel is an active child of a canvas; its texts are the active Text components under it.
    for (const auto& object : runtime.objects()) {
        // An object waiting to be destroyed can still be in the list, so it is skipped here as
        // well as inactive ones.
        if (!object->activeInHierarchy() || object->destroyRequested()) continue;
        if (!object->GetComponent<engine::Canvas>()) continue;
        for (engine::Transform* child : object->transform().children()) {
            engine::GameObject& panel = child->gameObject();
            if (!panel.activeInHierarchy()) continue;
            json texts = json::array();
            for (engine::Text* text : panel.GetComponentsInChildren<engine::Text>()) {
                // Drops a Text that is itself switched off inside an active panel.
                if (!text->isActiveAndEnabled()) continue;
                texts.push_back({{"object", text->gameObject().name}, {"text", text->text}});
            }
            // A panel with no active text is still listed, with an empty "texts" array.
            panels.push_back(
                {{"canvas", object->name}, {"name", panel.name}, {"texts", std::move(texts)}});
        }
    }
    return panels;
}

}  // namespace app
