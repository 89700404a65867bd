/*
 * Checks how scene and template JSON becomes live objects, and how bad input is turned away with a
 * message naming file, place and reason. The refusal tests build their own content folder and
 * runtime, register the test types and call the asset service directly. The fixture tests also
 * install the assets with a build list and a Police template, then load scenes through the
 * runtime's scene manager. Last comes the same value conversion used on a live component and on
 * class-wide fields, addressed by name. Files are written as each test needs them, but a scene's
 * file must exist before that scene is loaded.
 */
#include <cmath>
#include <map>

#include <gmock/gmock.h>

#include "engine/assets/assets_test_support.h"
#include "engine/assets/field_values.h"
#include "engine/services/frame_services.h"
#include "engine/testing/runtime_fixture.h"

namespace engine::assets_test {
namespace {

using ::testing::HasSubstr;

// A scene "Scene" with one object holding one Mover whose fields are `moverFields`.
std::string SceneWithMover(const std::string& moverFields, const std::string& more = "") {
    // The first literal ends in a comma, so moverFields must hold at least one field or the JSON
    // is malformed. The Mover is at /objects/0/components/0, the prefix many expected paths share.
    // Text in more goes after the first object and must bring its own leading comma; an object
    // added that way is /objects/1.
    return R"({"objects": [{"id": "a", "components": [{"type": "Mover", )" + moverFields + "}]}" +
           more + "]}";
}

// One row of the refusal table: the files to write, then the three parts expected in the message.
// The file at fault need not be the scene, since a scene can fail because of a template it uses.
struct Refusal {
    // Shown only in the trace of a failing row, so it has no effect on what is checked.
    const char* what;
    std::map<std::string, std::string>
        files;           // relative path -> text; the scene is scenes/Scene.json
    // Takes the same relative form as the keys of files, and may name a file that was never
    // written, as the missing template and missing scene rows do.
    std::string file;    // the refused file, relative
    // The line and column form is for text the parser rejects, where no JSON tree exists to point
    // into. A path of "/" stands for the file as a whole.
    std::string path;    // the JSON path, or "line L, column C"
    std::string reason;  // a fragment of the reason
};

// Each row has to fail for one reason only, because the test asks for an exact place as well as a
// fragment of the reason. Several rows are close neighbours on purpose: laps of 3000000000 does
// not fit 32 bits, while 1000 fits but breaks the field's own range of -100 to 100. Likewise 1e39
// is too large for a float, while -3e38 is a valid float outside the offset range.
TEST(SceneLoaderRefusals, EachBrokenFileIsRefusedWithFilePathAndReason) {
    // Columns count from 1, and changing the whitespace in a text moves them. An out-of-range
    // number is reported at its first character: 1e400 starts at column 44. A misplaced token is
    // reported at its last: "tag" fills columns 18 to 22, hence 22. The byte \xe9 is at column 27,
    // but it is ill-formed only once the closing quote at 28 fails to continue it. A failed type
    // check points at the component, not the field, and runs on merged values, so an override of
    // -2 over a template's 3 is blamed on the scene.
    const std::vector<Refusal> cases = {
        {"malformed JSON",
         {{"scenes/Scene.json",
           "{\n  \"objects\": [\n    {\"name\": \"A\" \"tag\": \"B\"}\n  ]\n}"}},
         "scenes/Scene.json",
         "line 3, column 22",
         "malformed JSON"},
        {"number too large for a double",
         {{"scenes/Scene.json",
           "{\"objects\": [\n  {\"name\": \"A\", \"transform\": {\"position\": [1e400, 0, 0]}}]}"}},
         "scenes/Scene.json",
         "line 2, column 44",
         "number out of range: 1e400"},
        {"children nested past the limit",
         {{"scenes/Scene.json", "{\"objects\": [" +
                                    [] {
                                        // Built by a lambda called on the spot, so that the
                                        // generated text can sit inside the table's initializer.
                                        std::string deep;
                                        // Each turn opens an object and its children array, so
                                        // 5000 turns go far beyond the limit of 200 levels.
                                        for (int i = 0; i < 5000; ++i) deep += "{\"children\": [";
                                        // Closes exactly as many levels as were opened. The text
                                        // stays valid JSON, so only the depth can be the cause of
                                        // the refusal.
                                        for (int i = 0; i < 5000; ++i) deep += "]}";
                                        return deep;
                                    }() +
                                    "]}"}},
         "scenes/Scene.json",
         "/",
         "nested deeper than 200 levels"},
        {"number too large in a template",
         {{"templates/Car.json", R"({"transform": {"scale": [1, -1e999, 1]}})"},
          {"scenes/Scene.json", R"({"objects": [{"template": "Car"}]})"}},
         "templates/Car.json",
         "line 1, column 29",
         "number out of range: -1e999"},
        {"key written twice",
         {{"scenes/Scene.json",
           R"({"objects": [{}, {"components": [{"type": "Marker", "value": 1, "value": 2}]}]})"}},
         "scenes/Scene.json",
         "/objects/1/components/0/value",
         "key 'value' is written twice"},
        {"unknown component type",
         {{"scenes/Scene.json", R"({"objects": [{"components": [{"type": "Nope"}]}]})"}},
         "scenes/Scene.json",
         "/objects/0/components/0/type",
         "unknown component type 'Nope'"},
        {"unknown field",
         {{"scenes/Scene.json", SceneWithMover(R"("sped": 2)")}},
         "scenes/Scene.json",
         "/objects/0/components/0/sped",
         "unknown field 'sped' on Mover"},
        {"unknown object key",
         {{"scenes/Scene.json", R"({"objects": [{"positon": [0, 0, 0]}]})"}},
         "scenes/Scene.json",
         "/objects/0/positon",
         "unknown key 'positon'"},
        {"string for a float",
         {{"scenes/Scene.json", SceneWithMover(R"("speed": "fast")")}},
         "scenes/Scene.json",
         "/objects/0/components/0/speed",
         "expected a number, got the string \"fast\""},
        {"fraction for an int",
         {{"scenes/Scene.json", SceneWithMover(R"("laps": 2.5)")}},
         "scenes/Scene.json",
         "/objects/0/components/0/laps",
         "whole number"},
        {"int out of range",
         {{"scenes/Scene.json", SceneWithMover(R"("laps": 3000000000)")}},
         "scenes/Scene.json",
         "/objects/0/components/0/laps",
         "32-bit integer range"},
        {"number for a bool",
         {{"scenes/Scene.json", SceneWithMover(R"("loud": 1)")}},
         "scenes/Scene.json",
         "/objects/0/components/0/loud",
         "expected true or false"},
        {"unknown enum name",
         {{"scenes/Scene.json", SceneWithMover(R"("mode": "Flying")")}},
         "scenes/Scene.json",
         "/objects/0/components/0/mode",
         "'Flying' is not one of Walking, Running"},
        {"bad colour",
         {{"scenes/Scene.json", SceneWithMover(R"("tint": "#12345Z")")}},
         "scenes/Scene.json",
         "/objects/0/components/0/tint",
         "not a colour"},
        {"short vector",
         {{"scenes/Scene.json", SceneWithMover(R"("offset": [1, 2])")}},
         "scenes/Scene.json",
         "/objects/0/components/0/offset",
         "expected [x, y, z]"},
        {"vector beyond float range",
         {{"scenes/Scene.json", SceneWithMover(R"("offset": [1, 1e39, 0])")}},
         "scenes/Scene.json",
         "/objects/0/components/0/offset",
         "out of the float range"},
        {"position beyond float range",
         {{"scenes/Scene.json", R"({"objects": [{"position": [0, 0, -1e300]}]})"}},
         "scenes/Scene.json",
         "/objects/0/position",
         "out of the float range"},
        {"bad array element",
         {{"scenes/Scene.json", SceneWithMover(R"("counts": [1, "two"])")}},
         "scenes/Scene.json",
         "/objects/0/components/0/counts/1",
         "expected a whole number"},
        {"dangling reference",
         {{"scenes/Scene.json", SceneWithMover(R"("target": "@ghost")")}},
         "scenes/Scene.json",
         "/objects/0/components/0/target",
         "no object has id 'ghost'"},
        {"dangling reference in an array",
         {{"scenes/Scene.json", SceneWithMover(R"("waypoints": ["@a", "@b"])")}},
         "scenes/Scene.json",
         "/objects/0/components/0/waypoints/1",
         "no object has id 'b'"},
        {"reference to a missing component",
         {{"scenes/Scene.json", SceneWithMover(R"("marker": "@a:Marker")")}},
         "scenes/Scene.json",
         "/objects/0/components/0/marker",
         "object 'a' has no Marker component"},
        {"reference to a component of the wrong type",
         {{"scenes/Scene.json",
           SceneWithMover(R"("buddy": "@m:Marker")",
                          R"(, {"id": "m", "components": [{"type": "Marker"}]})")}},
         "scenes/Scene.json",
         "/objects/0/components/0/buddy",
         "a Marker does not fit this field, which takes a Mover"},
        {"component named on an object field",
         {{"scenes/Scene.json", SceneWithMover(R"("target": "@a:Mover")")}},
         "scenes/Scene.json",
         "/objects/0/components/0/target",
         "this field takes an object"},
        {"template for a component field",
         {{"scenes/Scene.json", SceneWithMover(R"("buddy": "template:Car")")}},
         "scenes/Scene.json",
         "/objects/0/components/0/buddy",
         "is a template"},
        {"duplicate id",
         {{"scenes/Scene.json", R"({"objects": [{"id": "a"}, {"children": [{"id": "a"}]}]})"}},
         "scenes/Scene.json",
         "/objects/1/children/0/id",
         "duplicate id 'a' (also at /objects/0/id)"},
        {"unknown layer",
         {{"scenes/Scene.json", R"({"objects": [{"layer": "Lava"}]})"}},
         "scenes/Scene.json",
         "/objects/0/layer",
         "unknown layer name"},
        {"layer out of range",
         {{"scenes/Scene.json", R"({"objects": [{"layer": 32}]})"}},
         "scenes/Scene.json",
         "/objects/0/layer",
         "0..31"},
        {"no objects array",
         {{"scenes/Scene.json", R"({"object": []})"}},
         "scenes/Scene.json",
         "/object",
         "unknown key"},
        {"failed type check",
         {{"scenes/Scene.json", SceneWithMover(R"("speed": -1)")}},
         "scenes/Scene.json",
         "/objects/0/components/0",
         "Mover: speed must not be negative"},
        {"failed type check after a template override",
         {{"templates/Car.json", R"({"components": [{"type": "Mover", "speed": 3}]})"},
          {"scenes/Scene.json",
           R"({"objects": [{"template": "Car", "components": [{"type": "Mover", "speed": -2}]}]})"}},
         "scenes/Scene.json",
         "/objects/0/components/0",
         "speed must not be negative"},
        {"number outside the field's range",
         {{"scenes/Scene.json", SceneWithMover(R"("laps": 1000)")}},
         "scenes/Scene.json",
         "/objects/0/components/0/laps",
         "1000 is out of range: laps takes -100 to 100"},
        {"vector component outside the field's range",
         {{"scenes/Scene.json", SceneWithMover(R"("offset": [1, -3e38, 0])")}},
         "scenes/Scene.json",
         "/objects/0/components/0/offset",
         "-3e+38 is out of range: offset takes -100000 to 100000"},
        {"array element outside the field's range",
         {{"scenes/Scene.json", SceneWithMover(R"("counts": [1, 2, -1])")}},
         "scenes/Scene.json",
         "/objects/0/components/0/counts/2",
         "-1 is out of range: counts takes 0 to 1000"},
        {"position far outside the world",
         {{"scenes/Scene.json", R"({"objects": [{"position": [10000000, 0, 0]}]})"}},
         "scenes/Scene.json",
         "/objects/0/position",
         "10000000 is out of range: position takes -100000 to 100000"},
        {"text that is not UTF-8",
         {{"scenes/Scene.json", "{\"objects\": [{\"name\": \"Caf\xe9\"}]}"}},
         "scenes/Scene.json",
         "line 1, column 28",
         "ill-formed UTF-8 byte; last read: '\"Caf\\xe9\"'"},
        {"templates that multiply past the object limit",
         {{"templates/Crowd.json", R"({"children": [)" +
                                       [] {
                                           // Crowd becomes a root with 500 empty children, 501
                                           // objects in all, which is well within the limit on its
                                           // own.
                                           std::string many;
                                           // The comma goes before every element but the first,
                                           // since JSON allows none at the end of an array.
                                           for (int i = 0; i < 500; ++i)
                                               many += std::string(i ? "," : "") + "{}";
                                           return many;
                                       }() +
                                       "]}"},
          {"templates/Crowds.json", R"({"children": [)" +
                                        [] {
                                            // Crowds has 500 children that are each a whole Crowd:
                                            // 500 * 501 + 1 = 250501 objects, past the limit of
                                            // 200000. Neither file is large, so the limit has to
                                            // be applied to the expanded count, and the refusal
                                            // names the template, not the scene.
                                            std::string many;
                                            for (int i = 0; i < 500; ++i)
                                                many += std::string(i ? "," : "") +
                                                        R"({"template": "Crowd"})";
                                            return many;
                                        }() +
                                        "]}"},
          {"scenes/Scene.json", R"({"objects": [{"template": "Crowds"}]})"}},
         "templates/Crowds.json",
         "/",
         "template 'Crowds' holds more than 200000 objects with its templates expanded"},
        {"template that includes itself",
         {{"templates/Loop.json", R"({"template": "Loop"})"},
          {"scenes/Scene.json", R"({"objects": [{"template": "Loop"}]})"}},
         "templates/Loop.json",
         "/template",
         "template 'Loop' includes itself (Loop -> Loop)"},
        {"templates that include each other",
         {{"templates/A.json", R"({"children": [{"template": "B"}]})"},
          {"templates/B.json", R"({"template": "A"})"},
          {"scenes/Scene.json", R"({"objects": [{"template": "A"}]})"}},
         "templates/B.json",
         "/template",
         "template 'A' includes itself (A -> B -> A)"},
        {"missing template",
         {{"scenes/Scene.json", R"({"objects": [{"template": "Ghost"}]})"}},
         "templates/Ghost.json",
         "/",
         "no such file (template 'Ghost', used by"},
        {"broken template",
         {{"templates/Car.json", R"({"components": [{"type": "Mover", "sped": 1}]})"},
          {"scenes/Scene.json", R"({"objects": [{"template": "Car"}]})"}},
         "templates/Car.json",
         "/components/0/sped",
         "unknown field 'sped' on Mover"},
        {"id that is only in a template",
         {{"templates/Car.json", R"({"children": [{"id": "wheel"}]})"},
          {"scenes/Scene.json",
           R"({"objects": [{"template": "Car"}, {"components": [{"type": "Mover", "target": "@wheel"}]}]})"}},
         "scenes/Scene.json",
         "/objects/1/components/0/target",
         "no object has id 'wheel'"},
        {"missing scene file", {}, "scenes/Scene.json", "/", "no such file"},
    };
    // Every row gets its own folder and runtime, so neither a template file nor a cached template
    // can leak from one row into the next.
    for (const Refusal& refusal : cases) {
        SCOPED_TRACE(refusal.what);
        // Declared before the runtime, so it is destroyed after it.
        ContentFolder content;
        // The last row has an empty map and writes nothing, which is how the missing scene file
        // comes about.
        for (const auto& [file, text] : refusal.files) content.Write(file, text);
        Runtime runtime;
        engine::CreateFrameServices(runtime);
        RegisterTestTypes(runtime, content);
        std::string error;
        // Preparing is enough to find all of these faults; no scene has to be loaded or switched
        // to.
        EXPECT_FALSE(runtime.Get<Assets>().PrepareScene("Scene", error).has_value());
        // The colons on both sides make the path match exactly. Without the closing one, an
        // expected /objects/0/components/0 would also accept a message about
        // /objects/0/components/0/speed.
        EXPECT_THAT(error, HasSubstr(content.Name(refusal.file) + ": " + refusal.path + ": "));
        EXPECT_THAT(error, HasSubstr(refusal.reason));
    }
}

// Scene files are at scenes/<name>.json and template files at templates/<name>.json, so
// "../secret" would lead from either folder to the secret.json written here. That file exists and
// holds a valid empty scene, so the refusal must come from the name itself and not from a missing
// or broken file.
TEST(SceneLoaderRefusals, NamesThatWouldLeaveTheContentFolderAreRefused) {
    ContentFolder content;
    content.Write("secret.json", R"({"objects": []})");
    Runtime runtime;
    engine::CreateFrameServices(runtime);
    RegisterTestTypes(runtime, content);
    std::string error;
    EXPECT_FALSE(runtime.Get<Assets>().PrepareScene("../secret", error));
    EXPECT_THAT(error, HasSubstr("is not a scene name"));
    // A refused template is a null pointer, with the reason left in error.
    EXPECT_EQ(runtime.Get<Assets>().GetTemplate("../secret", error), nullptr);
    EXPECT_THAT(error, HasSubstr("is not a template name"));
}

// Gives each test an installed asset service with three scene names and one template. GoogleTest
// builds a new fixture object per test, so files written by one test are not seen by the next.
class SceneLoaderTest : public testing::RuntimeFixture {
protected:
    ContentFolder content;
    // Bound while the fixture is being constructed, before SetUp runs, so the runtime must already
    // hold its Assets service by then.
    Assets& assets = runtime.Get<Assets>();

    void SetUp() override {
        RegisterTestTypes(runtime, content);
        // The index is the number a scene can be loaded by and the buildIndex it reports: City is
        // 1, and LoadScene(0) means Title.
        content.Write("build.json",
                      R"({"scenes": [{"name": "Title", "index": 0}, {"name": "City", "index": 1},
                                                   {"name": "Mission1New", "index": 2}]})");
        // The references cover three cases: root to child, child to root, and a prefab field
        // naming the very template it is in. The last is allowed because it is a field value; only
        // a "template" key that leads back to itself is refused as a loop.
        content.Write("templates/Police.json", R"(
            // A policeman: a root with a gun child that aims at the root.
            {"id": "root", "name": "Police", "tag": "Police",
             "components": [{"type": "Mover", "speed": 4, "mode": "Running", "target": "@gun", "prefab": "template:Police"},
                            {"type": "Marker", "value": 7}],
             "children": [{"id": "gun", "name": "Gun", "components": [{"type": "Mover", "target": "@root"}]}]})");
        std::string error;
        ASSERT_TRUE(assets.Install(error)) << error;
    }

    // Gives null when there is no such child, so callers assert on the result before using it.
    // Inactive children are found too, which the Hand checks rely on.
    GameObject* Child(GameObject& parent, std::string_view name) {
        Transform* found = parent.transform().Find(name);
        return found ? &found->gameObject() : nullptr;
    }
};

TEST_F(SceneLoaderTest, BuildsNestedObjectsTemplatesReferencesAndValues) {
    // The player's references name objects that come later in the text, so they can only be
    // resolved once the whole scene is known. The cop lists two Movers on purpose: the first is
    // merged into the template's Mover, and the second has no counterpart there and is added.
    content.Write("scenes/City.json", R"({
      // Comments are allowed.
      "objects": [
        {"id": "player", "name": "Player", "tag": "Player", "layer": "Water", "position": [1, 2, 3],
         "rotation": [0, 90, 0], "scale": [2, 2, 2],
         "components": [{"type": "Mover", "speed": 2.5, "laps": -3, "loud": true, "label": "hi",
                         "offset": [1, 0, -1], "tint": "#FF000080", "mode": "Running",
                         "target": "@street", "buddy": "@cop", "marker": "@cop:Marker",
                         "prefab": "template:Police", "waypoints": ["@street", null, "@lamp"],
                         "counts": [1, 2, 3]},
                        {"type": "Marker", "enabled": false, "value": 3}],
         "children": [{"name": "Hand", "active": false, "children": [{"id": "lamp", "name": "Lamp", "layer": 9}]}]},
        {"id": "street", "name": "Street"},
        {"id": "cop", "template": "Police", "position": [5, 0, 0],
         "components": [{"type": "Mover", "speed": 9}, {"type": "Mover", "label": "second"}],
         "children": [{"name": "Badge"}]},
        {"template": "Police", "name": "OtherCop"}
      ]})");
    // Loads at once and returns whether it worked, so the checks below need no frame step.
    ASSERT_TRUE(runtime.scenes.LoadNow("City"));
    EXPECT_EQ(runtime.scenes.GetActiveScene().buildIndex, 1);

    GameObject* player = runtime.Find("Player");
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->tag, "Player");
    // The file gives the layer by name and the object stores its number; Lamp below gives the
    // number 9 directly.
    EXPECT_EQ(player->layer, 4);
    EXPECT_TRUE(ApproximatelyEqual(player->transform().localPosition(), {1, 2, 3}));
    // Rotation is in degrees: a turn of 90 about y takes a forward of +z to +x.
    EXPECT_TRUE(ApproximatelyEqual(player->transform().forward(), {1, 0, 0}));
    EXPECT_TRUE(ApproximatelyEqual(player->transform().localScale(), {2, 2, 2}));
    auto* mover = player->GetComponent<Mover>();
    ASSERT_NE(mover, nullptr);
    EXPECT_FLOAT_EQ(mover->speed, 2.5f);
    EXPECT_EQ(mover->laps, -3);
    EXPECT_TRUE(mover->loud);
    EXPECT_EQ(mover->label, "hi");
    EXPECT_TRUE(ApproximatelyEqual(mover->offset, {1, 0, -1}));
    EXPECT_FLOAT_EQ(mover->tint.r, 1.0f);
    EXPECT_FLOAT_EQ(mover->tint.g, 0.0f);
    // The last pair of hex digits is alpha: 0x80 is 128, and 128 / 255 is about 0.502.
    EXPECT_NEAR(mover->tint.a, 128.0f / 255.0f, 1e-6);
    EXPECT_EQ(mover->mode, Mode::Running);
    EXPECT_TRUE(mover->targetSetAtAwake) << "references are set before Awake";

    GameObject* street = runtime.Find("Street");
    // Must be the instance in the scene and not the cached template root of the same name; the
    // speed of 9 checked below tells them apart.
    GameObject* cop = runtime.Find("Police");
    ASSERT_NE(cop, nullptr) << "a template instance keeps the template root's name";
    EXPECT_EQ(mover->target.get(), street);
    // The file says only "@cop", with no component named, so the field's own type picks the Mover.
    EXPECT_EQ(mover->buddy.get(), cop->GetComponent<Mover>());
    EXPECT_EQ(mover->marker.get(), cop->GetComponent<Marker>());
    ASSERT_EQ(mover->waypoints.size(), 3u);
    EXPECT_EQ(mover->waypoints[0].get(), street);
    // A null in the list keeps its slot as an empty reference, so Lamp stays at index 2.
    EXPECT_FALSE(mover->waypoints[1]);
    EXPECT_EQ(mover->counts, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(player->GetComponent<Marker>()->enabled());

    GameObject* hand = Child(*player, "Hand");
    ASSERT_NE(hand, nullptr);
    EXPECT_FALSE(hand->activeSelf());
    GameObject* lamp = Child(*hand, "Lamp");
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->layer, 9);
    // Lamp is not switched off itself; it is inactive because its parent Hand is. A reference can
    // still lead to it.
    EXPECT_FALSE(lamp->activeInHierarchy());
    EXPECT_EQ(mover->waypoints[2].get(), lamp);

    // The instance: template values, overridden ones, a second Mover added, an extra child,
    // and the template's own references leading into this instance.
    EXPECT_EQ(cop->tag, "Police");
    EXPECT_TRUE(ApproximatelyEqual(cop->transform().position(), {5, 0, 0}));
    const auto copMovers = cop->GetComponents<Mover>();
    ASSERT_EQ(copMovers.size(), 2u);
    // The override gives only speed, so 9 replaces the template's 4 while mode keeps the
    // template's Running.
    EXPECT_FLOAT_EQ(copMovers[0]->speed, 9.0f);
    EXPECT_EQ(copMovers[0]->mode, Mode::Running);
    EXPECT_EQ(copMovers[1]->label, "second");
    EXPECT_EQ(cop->GetComponent<Marker>()->value, 7);
    GameObject* gun = Child(*cop, "Gun");
    ASSERT_NE(gun, nullptr);
    // Children in the scene entry are added to the template's own, so Gun and Badge are both
    // there.
    EXPECT_NE(Child(*cop, "Badge"), nullptr);
    EXPECT_EQ(copMovers[0]->target.get(), gun);
    EXPECT_EQ(gun->GetComponent<Mover>()->target.get(), cop);

    GameObject* other = runtime.Find("OtherCop");
    ASSERT_NE(other, nullptr);
    // Still the template's 4, so the cop's override did not reach the shared template.
    EXPECT_FLOAT_EQ(other->GetComponent<Mover>()->speed, 4.0f);
    EXPECT_EQ(other->GetComponent<Mover>()->target.get(), Child(*other, "Gun"));

    // The template ref leads to the one cached template root, which refers to itself.
    std::string error;
    GameObject* police = assets.GetTemplate("Police", error);
    ASSERT_NE(police, nullptr) << error;
    EXPECT_TRUE(police->isTemplate());
    EXPECT_EQ(mover->prefab.get(), police);
    EXPECT_EQ(police->GetComponent<Mover>()->prefab.get(), police);
    // Unlike target, which leads to the instance's own gun, a template reference is not redirected
    // into the instance.
    EXPECT_EQ(copMovers[0]->prefab.get(), police);

    // Copying at run time follows the same rule as loading: references inside the copied tree lead
    // to the copy's own objects.
    GameObject& spawned = runtime.Instantiate(*police);
    EXPECT_EQ(spawned.name, "Police(Clone)");
    EXPECT_EQ(spawned.GetComponent<Mover>()->target.get(), Child(spawned, "Gun"));
}

TEST_F(SceneLoaderTest, TemplatesAreReadOncePerRun) {
    std::string error;
    GameObject* first = assets.GetTemplate("Police", error);
    ASSERT_NE(first, nullptr) << error;
    // The new text cannot be parsed, so a second read would give null and could not pass
    // unnoticed.
    content.Write("templates/Police.json", "not json any more");
    EXPECT_EQ(assets.GetTemplate("Police", error), first);
    // The reverse lookup, from a cached root back to the name it was requested by.
    EXPECT_EQ(assets.TemplateNameOf(*first), "Police");
}

TEST_F(SceneLoaderTest, RefusedSceneLeavesTheRunningOneUntouched) {
    content.Write("scenes/City.json", R"({"objects": [{"id": "player", "name": "Player",
                                          "components": [{"type": "Mover", "speed": 3}]}]})");
    // The file can be read and is valid JSON; the fault is a string where speed needs a number.
    content.Write("scenes/Mission1New.json", SceneWithMover(R"("speed": "fast")"));
    ASSERT_TRUE(runtime.scenes.LoadNow("City"));
    StepFrames(1);
    GameObject* player = runtime.Find("Player");
    ASSERT_NE(player, nullptr);

    // This call's outcome is looked for in the log, after one frame has been stepped, and not in a
    // return value.
    runtime.scenes.LoadScene("Mission1New");
    StepFrames(1);
    EXPECT_TRUE(Logged(content.Name("scenes/Mission1New.json") +
                       ": /objects/0/components/0/speed: expected a number"));
    runtime.scenes.LoadScene(0);  // in the build list, but its file does not exist yet
    StepFrames(1);
    EXPECT_TRUE(Logged(content.Name("scenes/Title.json") + ": /: no such file"));

    EXPECT_EQ(runtime.scenes.GetActiveScene().name, "City");
    // Compares addresses, so a City that had been torn down and built again would fail here even
    // with equal values.
    EXPECT_EQ(runtime.Find("Player"), player);
    EXPECT_FLOAT_EQ(player->GetComponent<Mover>()->speed, 3.0f);
    // The id lookup must still belong to City as well, and not have been emptied or replaced by
    // the refused scenes.
    EXPECT_EQ(assets.FindById("player"), player);
}

TEST_F(SceneLoaderTest, FieldsAndStaticsByNameFollowTheFileRules) {
    // Player has an id that differs from its name in case, while Street and Corner have no id.
    // That difference shows which of the two a written reference uses.
    content.Write("scenes/City.json", R"({"objects": [
        {"id": "player", "name": "Player", "components": [{"type": "Mover", "buddy": "@player", "prefab": "template:Police"}]},
        {"name": "Street", "children": [{"name": "Corner"}]}]})");
    ASSERT_TRUE(runtime.scenes.LoadNow("City"));
    auto& mover = *runtime.Find("Player")->GetComponent<Mover>();
    std::string error;

    // An empty reference reads as JSON null, which is a value; a field that does not exist gives
    // no value at all, as with 'sped' below.
    EXPECT_EQ(*GetFieldJson(mover, "target", error), nullptr);
    // Street has no id, so here "@" also finds an object by name, and by a path of names such as
    // "@Street/Corner" further down.
    ASSERT_TRUE(SetFieldJson(mover, "target", "@Street", error)) << error;
    EXPECT_EQ(*GetFieldJson(mover, "target", error), "@Street");
    // The file said "@player", yet it reads back with the component type added. The lower case
    // shows that the id is preferred over the name Player.
    EXPECT_EQ(*GetFieldJson(mover, "buddy", error), "@player:Mover");
    EXPECT_EQ(*GetFieldJson(mover, "prefab", error), "template:Police");
    EXPECT_EQ(*GetFieldJson(mover, "mode", error), "Walking");
    // A colour reads back as four numbers, not in the hex form a file may use.
    EXPECT_EQ(*GetFieldJson(mover, "tint", error), nlohmann::json::parse("[1, 1, 1, 1]"));

    ASSERT_TRUE(SetFieldJson(mover, "target", "@Street/Corner", error)) << error;
    EXPECT_EQ(*GetFieldJson(mover, "target", error), "@Street/Corner");
    ASSERT_TRUE(SetFieldJson(mover, "speed", 0.1, error)) << error;
    // As a double, the float nearest 0.1 is about 0.10000000149, so the plain 0.1 shows that the
    // text is made from the float's own short form.
    EXPECT_EQ(GetFieldJson(mover, "speed", error)->dump(), "0.1");
    // JSON holds no infinity or NaN: a report of a health gone to -inf still reads.
    for (const auto& [value, shown] :
         {std::pair{-INFINITY, "\"-inf\""}, std::pair{INFINITY, "\"inf\""},
          std::pair{NAN, "\"nan\""}, std::pair{3e38f, "3e+38"}}) {
        // Assigned directly, since the aim is to test reading. The value 3e38 is finite and stays
        // a bare number, while the other three become quoted strings.
        mover.speed = value;
        EXPECT_EQ(GetFieldJson(mover, "speed", error)->dump(), shown);
    }
    // The same range rule as in a scene file, but the message starts with Mover.laps, as there is
    // no file or path to name.
    EXPECT_FALSE(SetFieldJson(mover, "laps", 1000, error));
    EXPECT_THAT(error, HasSubstr("Mover.laps: 1000 is out of range: laps takes -100 to 100"));
    ASSERT_TRUE(
        SetFieldJson(mover, "waypoints", nlohmann::json::parse(R"(["@player", null])"), error))
        << error;
    EXPECT_EQ(*GetFieldJson(mover, "waypoints", error),
              nlohmann::json::parse(R"(["@player", null])"));

    EXPECT_FALSE(SetFieldJson(mover, "laps", "many", error));
    EXPECT_THAT(error, HasSubstr("Mover.laps: expected a whole number"));
    // The first element is valid and the second is not, so the empty list checked below shows that
    // nothing is stored until the whole array has been converted.
    EXPECT_FALSE(SetFieldJson(mover, "counts", nlohmann::json::parse("[1, 2.5]"), error));
    EXPECT_THAT(error, HasSubstr("Mover.counts/1"));
    EXPECT_TRUE(mover.counts.empty()) << "a refused value changes nothing";
    EXPECT_FALSE(SetFieldJson(mover, "target", "@Nowhere", error));
    EXPECT_THAT(error, HasSubstr("no object 'Nowhere'"));
    EXPECT_FALSE(GetFieldJson(mover, "sped", error));
    EXPECT_THAT(error, HasSubstr("Mover has no field 'sped'"));

    // Class-wide fields are addressed as Type.field and belong to a runtime, which is why it is
    // passed in.
    ASSERT_TRUE(SetStaticJson(runtime, "Mover.inVehicle", true, error)) << error;
    EXPECT_TRUE(runtime.statics<Mover>().inVehicle);
    EXPECT_EQ(*GetStaticJson(runtime, "Mover.inVehicle", error), true);
    EXPECT_FALSE(SetStaticJson(runtime, "Mover.money", 1.5, error));
    // Cutting 1.5 down to a whole number would have left 1 here, so 0 shows that the value was
    // refused and not rounded.
    EXPECT_EQ(runtime.statics<Mover>().money, 0);
    EXPECT_FALSE(GetStaticJson(runtime, "Mover.cash", error));
    EXPECT_THAT(error, HasSubstr("no class-wide field 'Mover.cash'"));
}

}  // namespace
}  // namespace engine::assets_test
