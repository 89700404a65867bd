/*
 * Parses a template file as plain JSON and turns its nested "children" arrays into a matching tree
 * of objects. BuildHumanoid reads the file and creates the root under the caller's name, then
 * AddBones recurses, parenting each bone before placing it. The name and position of the file's
 * own root object are not used.
 */
#pragma once
// For tests and benchmarks: builds the bones of content/templates/Humanoid.json (names and
// local positions only, no colliders or meshes) under an object, without the asset loader.

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"

namespace engine::animation_testing {

inline void AddBones(Runtime& runtime, Transform& parent, const nlohmann::json& object) {
    for (const auto& child : object.value("children", nlohmann::json::array())) {
        const std::string name = child.value("name", "GameObject");
        // Skips the mesh child with everything below it: "headMesh" is dropped, while an object
        // named just "Mesh" is kept by the length test.
        if (name.size() > 4 && name.ends_with("Mesh")) continue;
        GameObject& bone = runtime.CreateObject(name);
        bone.transform().SetParent(&parent, false);
        if (child.contains("position")) {
            const auto& p = child["position"];
            bone.transform().SetLocalPosition(
                {p[0].get<float>(), p[1].get<float>(), p[2].get<float>()});
        }
        AddBones(runtime, bone.transform(), child);
    }
}

inline GameObject& BuildHumanoid(
    Runtime& runtime, std::string name = "Character",
    const std::string& templatePath = "content/templates/Humanoid.json") {
    std::ifstream file(templatePath);
    if (!file) throw std::runtime_error("cannot read " + templatePath);
    std::stringstream text;
    text << file.rdbuf();
    // The last two arguments make malformed text throw and let the file contain comments.
    const nlohmann::json root = nlohmann::json::parse(text.str(), nullptr, true, true);
    GameObject& character = runtime.CreateObject(std::move(name));
    AddBones(runtime, character.transform(), root);
    return character;
}

}  // namespace engine::animation_testing
