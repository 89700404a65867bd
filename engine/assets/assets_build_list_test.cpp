/*
 * Checks that build.json becomes the runtime's scene list in index order, and that a refused file
 * leaves the earlier list in place. The first test loads the game's own list; the second runs a
 * table of texts, each from its own temporary folder and with a new Runtime. Every refusal is
 * checked for its position, its reason and the unchanged list.
 */
#include <gmock/gmock.h>

#include "engine/assets/assets_test_support.h"
#include "engine/services/frame_services.h"

namespace engine::assets_test {
namespace {

using ::testing::HasSubstr;

// Needs the real content folder under the working directory, and pins its scene names and their
// order.
TEST(BuildList, TheGamesListLoadsInIndexOrder) {
    Runtime runtime;
    engine::CreateFrameServices(runtime);
    runtime.Get<Assets>().SetContentRoot("content");
    std::string error;
    ASSERT_TRUE(runtime.Get<Assets>().LoadBuildList(error)) << error;
    EXPECT_EQ(runtime.scenes.buildList(),
              (std::vector<std::string>{"Title", "City", "Mission1New", "Mission2New"}));
}

TEST(BuildList, BadEntriesAreRefusedAndTheListStays) {
    // An empty reason means the text must load; path is where in the file the refusal must point.
    struct Case {
        const char* what;
        const char* text;
        std::string path;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"out of order is fine",
         R"({"scenes": [{"name": "B", "index": 1}, {"name": "A", "index": 0}]})", "", ""},
        {"duplicate name", R"({"scenes": [{"name": "A", "index": 0}, {"name": "A", "index": 1}]})",
         "/scenes/1/name", "scene 'A' is listed twice (also at /scenes/0)"},
        {"duplicate index", R"({"scenes": [{"name": "A", "index": 0}, {"name": "B", "index": 0}]})",
         "/scenes/1/index", "index 0 is used twice"},
        {"gap", R"({"scenes": [{"name": "A", "index": 0}, {"name": "B", "index": 2}]})", "/scenes",
         "no scene has index 1"},
        {"index as a string", R"({"scenes": [{"name": "A", "index": "0"}]})", "/scenes/0/index",
         "whole number"},
        {"negative index", R"({"scenes": [{"name": "A", "index": -1}]})", "/scenes/0/index",
         "whole number"},
        {"missing name", R"({"scenes": [{"index": 0}]})", "/scenes/0/name", "missing"},
        {"name with a path", R"({"scenes": [{"name": "../A", "index": 0}]})", "/scenes/0/name",
         "not a scene name"},
        {"unknown key", R"({"scenes": [{"name": "A", "index": 0, "path": "x"}]})", "/scenes/0/path",
         "unknown key"},
        {"not a list", R"({"scenes": {}})", "/scenes", "needs a \"scenes\" array"},
        {"malformed", "{\"scenes\": [\n,]}", "line 2, column 1", "malformed JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ContentFolder content;
        content.Write("build.json", c.text);
        Runtime runtime;
        engine::CreateFrameServices(runtime);
        // A list set beforehand tells a refused load that changes nothing from one that empties
        // the list.
        runtime.scenes.SetBuildList({"Kept"});
        runtime.Get<Assets>().SetContentRoot(content.root());
        std::string error;
        const bool loaded = runtime.Get<Assets>().LoadBuildList(error);
        if (c.reason.empty()) {
            EXPECT_TRUE(loaded) << error;
            EXPECT_EQ(runtime.scenes.buildList(), (std::vector<std::string>{"A", "B"}));
            continue;
        }
        EXPECT_FALSE(loaded);
        // The closing ": " pins the end of the path: a message at "/scenes/0" would not satisfy a
        // case that expects "/scenes".
        EXPECT_THAT(error, HasSubstr(content.Name("build.json") + ": " + c.path + ": "));
        EXPECT_THAT(error, HasSubstr(c.reason));
        EXPECT_EQ(runtime.scenes.buildList(), (std::vector<std::string>{"Kept"}));
    }
}

}  // namespace
}  // namespace engine::assets_test
