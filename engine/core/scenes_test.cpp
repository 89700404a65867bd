/*
 * Tests scene loading with a two-scene build list and a source that makes one root object per
 * scene. Each root carries a component that counts its awakenings in the runtime's statics and can
 * record its destruction, so the tests can tell what a load destroyed, kept or refused.
 */
#include "engine/testing/runtime_fixture.h"

namespace engine {
namespace {

struct Manager : Behaviour {
    struct Statics {
        int loads = 0;
    };
    // Null unless a test sets it, so a manager destroyed without a recorder writes nowhere.
    std::vector<std::string>* destroyed = nullptr;
    void Awake() { ++statics<Manager>().loads; }
    void OnDestroy() {
        if (destroyed) destroyed->push_back(gameObject().name);
    }
};

class ScenesTest : public testing::RuntimeFixture {
protected:
    void SetUp() override {
        runtime.scenes.SetBuildList({"Title", "City"});
        runtime.scenes.SetSource([](Runtime& rt, const std::string& name,
                                    std::string& error) -> std::optional<SceneBuilder> {
            if (name == "Broken") {
                error = "Broken.json: bad";
                return std::nullopt;
            }
            // The lambda copies the name because it runs after the source has returned.
            return SceneBuilder(
                [name](Runtime& r) { r.CreateObject(name + "Root").AddComponent<Manager>(); });
            (void)rt;
        });
    }
};

TEST_F(ScenesTest, LoadAtEndOfFrameKeepsKeptObjectsAndStatics) {
    ASSERT_TRUE(runtime.scenes.LoadNow("Title"));
    EXPECT_EQ(runtime.scenes.GetActiveScene().name, "Title");
    EXPECT_EQ(runtime.scenes.GetActiveScene().buildIndex, 0);
    std::vector<std::string> destroyed;
    runtime.Find("TitleRoot")->GetComponent<Manager>()->destroyed = &destroyed;
    GameObject& ads = Object("AdsManager");
    runtime.DontDestroyOnLoad(ads);

    // Index 1 resolves to "City" at once, but only the name is stored here.
    runtime.scenes.LoadScene(1);
    EXPECT_NE(runtime.Find("TitleRoot"), nullptr) << "applied at the end of the frame";
    StepFrames(1);
    EXPECT_EQ(runtime.Find("TitleRoot"), nullptr);
    EXPECT_NE(runtime.Find("CityRoot"), nullptr);
    EXPECT_NE(runtime.Find("AdsManager"), nullptr);
    EXPECT_EQ(destroyed, (std::vector<std::string>{"TitleRoot"}));
    EXPECT_EQ(runtime.scenes.GetActiveScene().name, "City");
    // One Awake for TitleRoot and one for CityRoot; a reset at load would leave 1.
    EXPECT_EQ(runtime.statics<Manager>().loads, 2) << "statics survive the load";
}

TEST_F(ScenesTest, RefusedSceneLeavesRunningOneUntouched) {
    ASSERT_TRUE(runtime.scenes.LoadNow("City"));
    runtime.scenes.LoadScene("Broken");
    StepFrames(1);
    EXPECT_NE(runtime.Find("CityRoot"), nullptr);
    EXPECT_EQ(runtime.scenes.GetActiveScene().name, "City");
    EXPECT_TRUE(Logged("Broken.json: bad"));
}

TEST_F(ScenesTest, BadBuildIndexIsReported) {
    // With two scenes listed, only indices 0 and 1 are valid, so 7 leaves nothing pending.
    runtime.scenes.LoadScene(7);
    EXPECT_FALSE(runtime.scenes.loadPending());
    EXPECT_TRUE(Logged("build index 7"));
}

}  // namespace
}  // namespace engine
