/*
 * Gives the assets tests component types to load and a temporary folder to load them from. A test
 * creates a ContentFolder, calls RegisterTestTypes so that the runtime knows the types and reads
 * from that folder, and writes the files it needs with Write. The folder has to outlive the loads
 * that read from it, as its destructor deletes everything in it.
 */
#pragma once
// Test components and a throwaway content folder for the assets tests.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/assets/assets.h"
#include "engine/assets/component_registry.h"
#include "engine/core/engine.h"

namespace engine::assets_test {

enum class Mode { Walking, Running };

struct Marker : Behaviour {
    int value = 0;
    static void Describe(TypeInfo<Marker>& t) {
        t.Name("Marker");
        t.Field("value", &Marker::value);
    }
};

struct Mover : Behaviour {
    // Values of the type as a whole, described through Static and kept apart from the fields of an
    // instance.
    struct Statics {
        bool inVehicle = false;
        int money = 0;
    };
    float speed = 1.0f;
    int laps = 0;
    bool loud = false;
    std::string label;
    Vector3 offset{0.0f};
    Color tint{1.0f};
    Mode mode = Mode::Walking;
    Ref<GameObject> target;
    Ref<Mover> buddy;
    Ref<Marker> marker;
    Ref<GameObject> prefab;
    std::vector<Ref<GameObject>> waypoints;
    std::vector<int> counts;
    std::vector<Mode> modes;

    bool targetSetAtAwake = false;
    // Records whether the reference was already filled in when Awake ran. The flag is not
    // described below, so it is purely an observation for tests.
    void Awake() { targetSetAtAwake = static_cast<bool>(target); }

    static void Describe(TypeInfo<Mover>& t) {
        t.Name("Mover");
        t.Field("speed", &Mover::speed);
        // With this range 100 laps are allowed and 101 are not.
        t.Field("laps", &Mover::laps, {-100, 100});
        t.Field("loud", &Mover::loud);
        t.Field("label", &Mover::label);
        t.Field("offset", &Mover::offset, {-1e5, 1e5});
        t.Field("tint", &Mover::tint);
        t.Field("mode", &Mover::mode, {{"Walking", Mode::Walking}, {"Running", Mode::Running}});
        t.Field("target", &Mover::target);
        t.Field("buddy", &Mover::buddy);
        t.Field("marker", &Mover::marker);
        t.Field("prefab", &Mover::prefab);
        t.Field("waypoints", &Mover::waypoints);
        t.Field("counts", &Mover::counts, {0, 1000});
        t.Static("inVehicle", &Mover::Statics::inVehicle);
        t.Static("money", &Mover::Statics::money);
        // A rule on the finished object: speed is described without a range, so -1 is caught here,
        // while 0 passes.
        t.Check([](const Mover& m) {
            return m.speed < 0.0f ? std::string("speed must not be negative") : std::string();
        });
    }
};

// A content folder of its own per test, removed afterwards.
class ContentFolder {
public:
    // Must run inside a test, since gtest has no current test info outside one. Process id, suite
    // and test name keep parallel runs apart, and anything left under the same name is cleared
    // first.
    ContentFolder() {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = std::filesystem::temp_directory_path() /
                ("backstreets-assets-" + std::to_string(::getpid()) + "-" +
                 test->test_suite_name() + "-" + test->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }
    ~ContentFolder() { std::filesystem::remove_all(root_); }
    // A copy would delete the same folder a second time, possibly while the other is still in use.
    ContentFolder(const ContentFolder&) = delete;
    ContentFolder& operator=(const ContentFolder&) = delete;

    const std::filesystem::path& root() const { return root_; }
    void Write(const std::string& relative, const std::string& text) const {
        const std::filesystem::path path = root_ / relative;
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream closes at the end of the statement, so the text is on file before a
        // test loads it. Writing the same path again replaces the content.
        std::ofstream(path) << text;
    }
    // How a file under the folder is named in messages.
    std::string Name(const std::string& relative) const { return (root_ / relative).string(); }

private:
    std::filesystem::path root_;
};

inline void RegisterTestTypes(Runtime& runtime, const ContentFolder& content) {
    auto& registry = runtime.Get<ComponentRegistry>();
    registry.Register<Mover>();
    registry.Register<Marker>();
    registry.layers().Add("Water", 4);  // a layer the game names
    runtime.Get<Assets>().SetContentRoot(content.root());
}

}  // namespace engine::assets_test
