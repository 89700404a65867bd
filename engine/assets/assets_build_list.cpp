// content/build.json: {"scenes": [{"name": "Title", "index": 0}, ...]}, indices 0..n-1.

#include <map>

#include <fmt/format.h>

#include "engine/assets/assets.h"
#include "engine/assets/content_file.h"
#include "engine/assets/value_codec.h"
#include "engine/core/runtime.h"

namespace engine {

using nlohmann::json;
using namespace assets_detail;

namespace {

// Turns the build list file into scene names ordered by build index and gives them to the runtime.
// ReadBuildList checks the outer object, then every entry, and last that the indices have no gap.
// Entries may stand in any order: B with index 1 before A with index 0 gives A, B. The first
// broken rule throws a LoadError, which LoadBuildList catches and reports, and since SetBuildList
// is called only with a finished list, the old one survives a bad file.
std::vector<std::string> ReadBuildList(const std::string& file, const json& root) {
    auto refuse = [&](const std::string& path, const std::string& reason) {
        throw LoadError{file, path, reason};
    };
    if (!root.is_object())
        refuse("", "the build list is an object {\"scenes\": [...]}, not " + DescribeJson(root));
    // Runs before the search for "scenes", so a misspelt "scene" is reported as an unknown key and
    // not as a missing array.
    for (const auto& [key, value] : root.items()) {
        if (key != "scenes")
            refuse("/" + PathKey(key),
                   fmt::format("unknown key '{}' (the build list has \"scenes\")", key));
    }
    const auto scenes = root.find("scenes");
    if (scenes == root.end() || !scenes->is_array())
        refuse("/scenes", "the build list needs a \"scenes\" array");
    if (scenes->empty()) refuse("/scenes", "the build list names no scene");

    // The ordered map sorts the scenes by index, which the gap check at the end needs. The other
    // two maps remember where a name or index was first used, for the messages about duplicates.
    std::map<int, std::string> byIndex;
    std::map<std::string, std::string> namePaths;
    std::map<int, std::string> indexPaths;
    for (size_t i = 0; i < scenes->size(); ++i) {
        const json& entry = (*scenes)[i];
        const std::string path = fmt::format("/scenes/{}", i);
        if (!entry.is_object())
            refuse(path, "an entry is {\"name\": ..., \"index\": ...}, not " + DescribeJson(entry));
        for (const auto& [key, value] : entry.items()) {
            if (key != "name" && key != "index") {
                refuse(path + "/" + PathKey(key),
                       fmt::format("unknown key '{}' (an entry has name and index)", key));
            }
        }
        const auto name = entry.find("name");
        if (name == entry.end() || !name->is_string()) {
            refuse(path + "/name",
                   "name is a string, not " +
                       (name == entry.end() ? std::string("missing") : DescribeJson(*name)));
        }
        const std::string& sceneName = name->get_ref<const std::string&>();
        if (!IsPlainName(sceneName)) {
            refuse(path + "/name",
                   fmt::format("'{}' is not a scene name (letters, digits, spaces, '_', '-', '.')",
                               sceneName));
        }
        const auto index = entry.find("index");
        // The missing and wrong-type cases must be tested before the value is read. The range is
        // checked as int64_t, ahead of the narrowing to int below.
        if (index == entry.end() || !index->is_number_integer() || index->get<int64_t>() < 0 ||
            index->get<int64_t>() > 100000) {
            refuse(path + "/index",
                   "index is a whole number from 0, not " +
                       (index == entry.end() ? std::string("missing") : DescribeJson(*index)));
        }
        const int buildIndex = index->get<int>();
        // try_emplace keeps the existing entry, so previous holds the first place: 'Title' in
        // entries 0 and 2 is refused at /scenes/2/name with "also at /scenes/0".
        if (auto [previous, inserted] = namePaths.try_emplace(sceneName, path); !inserted) {
            refuse(path + "/name", fmt::format("scene '{}' is listed twice (also at {})", sceneName,
                                               previous->second));
        }
        if (auto [previous, inserted] = indexPaths.try_emplace(buildIndex, path); !inserted) {
            refuse(path + "/index", fmt::format("index {} is used twice (also at {})", buildIndex,
                                                previous->second));
        }
        byIndex[buildIndex] = sceneName;
    }
    std::vector<std::string> names;
    for (const auto& [buildIndex, name] : byIndex) {
        // Indices arrive in ascending order without duplicates, so the number of names so far is
        // the index expected next. With 0, 1 and 3, the 3 meets a size of 2 and the message says
        // that no scene has index 2.
        if (buildIndex != static_cast<int>(names.size())) {
            refuse("/scenes", fmt::format("no scene has index {}: indices run from 0 without gaps",
                                          names.size()));
        }
        names.push_back(name);
    }
    return names;
}

}  // namespace

bool Assets::LoadBuildList(std::string& error) {
    try {
        const std::filesystem::path path = contentRoot() / "build.json";
        const std::string text = ReadContentFile(path);
        runtime_.scenes.SetBuildList(
            ReadBuildList(path.string(), ParseContentJson(path.string(), text)));
        return true;
    } catch (const LoadError& refusal) {
        error = refusal.Message();
        return false;
    }
}

}  // namespace engine
