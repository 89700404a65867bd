/*
 * Checks the name tables that content files rely on: component types, their class-wide fields, and
 * layers. The registry tests build a Runtime with its frame services and take the registry from
 * it, so they see the engine's types already registered and measure additions against that
 * starting size. The layer test needs no Runtime and works on a table of its own. Refusals are
 * matched by a piece of their message, so rewording one in the code under test can fail here.
 */
#include "engine/assets/component_registry.h"

#include <gmock/gmock.h>

#include <algorithm>

#include "engine/assets/assets_test_support.h"
#include "engine/assets/layers.h"
#include "engine/services/frame_services.h"

namespace engine::assets_test {
namespace {

// Takes the name "Marker" on purpose, to collide with the Marker type that the test registers
// first.
struct OtherMarker : Behaviour {
    static void Describe(TypeInfo<OtherMarker>& t) { t.Name("Marker"); }
};
// Describes a field but never calls t.Name, which is the case Register must refuse.
struct Unnamed : Behaviour {
    int value = 0;
    static void Describe(TypeInfo<Unnamed>& t) { t.Field("value", &Unnamed::value); }
};

TEST(ComponentRegistry, FindsTypesAndStaticsByNameAndRefusesASecondTypeOfOneName) {
    Runtime runtime;
    engine::CreateFrameServices(runtime);
    auto& registry = runtime.Get<ComponentRegistry>();
    // Taken before adding anything, so the test holds however many types the engine lists.
    const size_t engineTypes = registry.size();
    registry.Register<Mover>();
    registry.Register<Marker>();
    registry.Register<Mover>();  // again: harmless
    EXPECT_EQ(registry.size(), engineTypes + 2);
    EXPECT_EQ(registry.Find("Mover"), &TypeOf<Mover>());
    EXPECT_EQ(registry.Find("Nope"), nullptr);
    EXPECT_EQ(registry.types().back(), &TypeOf<Marker>());

    const auto inVehicle = registry.FindStatic("Mover.inVehicle");
    ASSERT_TRUE(inVehicle);
    EXPECT_EQ(inVehicle.type, &TypeOf<Mover>());
    *static_cast<bool*>(inVehicle.field->address(runtime)) = true;
    // The write through the untyped address must show up in the typed statics of the same runtime:
    // both have to lead to one variable.
    EXPECT_TRUE(runtime.statics<Mover>().inVehicle);
    EXPECT_FALSE(registry.FindStatic("Mover.nope"));
    EXPECT_FALSE(registry.FindStatic("Mover"));

    EXPECT_THAT([&] { registry.Register<OtherMarker>(); },
                ::testing::ThrowsMessage<std::invalid_argument>(
                    ::testing::HasSubstr("two component types are named 'Marker'")));
    EXPECT_THROW(registry.Register<Unnamed>(), std::invalid_argument);
    // The refused OtherMarker must not have replaced the first owner of the name.
    EXPECT_EQ(registry.Find("Marker"), &TypeOf<Marker>());
}

// Each engine module lists its own types; the registry takes every module's list, in module
// order (physics first, audio last), each list in its own order.
TEST(ComponentRegistry, StartsWithEveryEngineModulesTypes) {
    Runtime runtime;
    engine::CreateFrameServices(runtime);
    const auto& registry = runtime.Get<ComponentRegistry>();
    const char* const byModule[] = {"Rigidbody",     "MeshCollider",  "VehicleController",
                                    "RouteFollower", "Animator",      "Camera",
                                    "LineRenderer",  "NavMeshAgent",  "Canvas",
                                    "Joystick",      "AudioListener", "AudioSource"};
    // Positions may only grow along byModule. The first name sits at place 0 and last starts at 0,
    // which is why the comparison allows equality.
    size_t last = 0;
    for (const char* name : byModule) {
        const ComponentType* type = registry.Find(name);
        ASSERT_NE(type, nullptr) << name;
        const auto at = std::find(registry.begin(), registry.end(), type);
        const size_t place = static_cast<size_t>(at - registry.begin());
        EXPECT_GE(place, last) << name;
        last = place;
    }
    EXPECT_EQ(registry.types().front()->name, "Rigidbody");
    EXPECT_EQ(registry.types().back()->name, "AudioSource");
}

TEST(Layers, TheEnginesOwnAndAddedNamesAndNumbers) {
    LayerNames layers;
    EXPECT_EQ(layers.Find("Default"), 0);
    EXPECT_EQ(layers.Find("Ignore Raycast"), 2);
    EXPECT_EQ(layers.Find("UI"), 5);
    EXPECT_EQ(layers.Find("ui"), std::nullopt);
    EXPECT_EQ(layers.Find("Water"), std::nullopt) << "the engine names no game layer";
    EXPECT_EQ(layers.NameOf(3), "");

    layers.Add("Water", 4);
    layers.Add("Water", 4);  // again: harmless
    EXPECT_EQ(layers.Find("Water"), 4);
    EXPECT_EQ(layers.NameOf(4), "Water");
    // One refused Add: the arguments and a part of the expected message.
    struct Bad {
        const char* name;
        int layer;
        const char* message;
    };
    // In order: number taken, name taken, name of an engine layer taken, one past the top number,
    // below zero, and empty name.
    for (const Bad& bad :
         {Bad{"Sea", 4, "layer 4 is already named 'Water'"},
          Bad{"Water", 6, "'Water' already names layer 4"},
          Bad{"Default", 7, "'Default' already names layer 0"}, Bad{"High", 32, "a number 0..31"},
          Bad{"Low", -1, "a number 0..31"}, Bad{"", 7, "a non-empty name"}}) {
        EXPECT_THAT(
            [&] { layers.Add(bad.name, bad.layer); },
            ::testing::ThrowsMessage<std::invalid_argument>(::testing::HasSubstr(bad.message)))
            << bad.name << " " << bad.layer;
    }
    // Two of the refused calls asked for layer 7, so an unnamed 7 shows that a refusal adds
    // nothing.
    EXPECT_EQ(layers.NameOf(7), "");
}

}  // namespace
}  // namespace engine::assets_test
