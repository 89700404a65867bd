// The real City played through the player's controls: the on-screen sticks (the virtual axes
// they feed), the buttons, and touches. Walking goes where the stick points at any frame
// time; many drives of random length and steering, each ending in GET OUT, leave the player
// beside the car on foot, every time.

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "engine/assets/assets.h"
#include "engine/assets/component_registry.h"
#include "engine/audio/audio.h"
#include "engine/core/runtime.h"
#include "engine/input/input.h"
#include "engine/services/frame_services.h"
#include "engine/ui/button.h"
#include "engine/vehicles/vehicle_controller.h"
#include "game/register.h"
#include "game/state/game_manager.h"

namespace app {
namespace {

using engine::GameObject;
using engine::Vector3;

constexpr float kFrame = 1.0f / 60.0f;

class CityPlay {
public:
    explicit CityPlay(uint64_t seed = 1, float frame = kFrame)
        : frame_(frame), runtime_(engine::RuntimeOptions{.seed = seed, .echoLog = false}) {
        engine::CreateFrameServices(runtime_);
        runtime_.Get<engine::Audio>().OpenSilent();
        game::RegisterGameComponents(runtime_.Get<engine::ComponentRegistry>());
        std::string error;
        installed_ =
            runtime_.Get<engine::Assets>().Install(error) && runtime_.scenes.LoadNow("City");
        error_ = error;
    }
    bool ready() const { return installed_; }
    const std::string& error() const { return error_; }

    engine::Runtime& runtime() { return runtime_; }
    // Active or not (a hidden panel too).
    GameObject& Find(const std::string& name) {
        for (const auto& object : runtime_.objects()) {
            if (!object->isTemplate() && object->name == name) return *object;
        }
        throw std::runtime_error("no object " + name);
    }

    void Stick(float vertical, float horizontal) {
        auto& input = runtime_.Get<engine::Input>();
        input.SetVirtualAxis("Vertical", vertical);
        input.SetVirtualAxis("Horizontal", horizontal);
    }
    void Hold(float seconds) {
        for (int i = 0; i < static_cast<int>(seconds / frame_ + 0.5f); ++i) runtime_.Step(frame_);
    }
    void Press(const std::string& button) {
        GameObject* object = &Find(button);
        ASSERT_TRUE(object->activeInHierarchy()) << button << " is not shown";
        object->GetComponent<engine::Button>()->Run(engine::Button::Event::Click);
        Hold(2 * frame_);
    }
    int TaggedPlayer() {
        int count = 0;
        for (const auto& object : runtime_.objects()) {
            if (!object->isTemplate() && !object->destroyRequested() && object->tag == "Player")
                ++count;
        }
        return count;
    }
    game::GameManager::Statics& shared() { return runtime_.statics<game::GameManager>(); }

private:
    float frame_;
    engine::Runtime runtime_;
    bool installed_ = false;
    std::string error_;
};

float Horizontal(const Vector3& a, const Vector3& b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

// [Units: deg] compass heading of a flat direction: 0 north (+z), 90 east (+x).
float Heading(const Vector3& d) {
    const float degrees = std::atan2(d.x, d.z) * 180.0f / 3.14159265f;
    return degrees < 0.0f ? degrees + 360.0f : degrees;
}
float AngleBetween(float a, float b) {
    return std::abs(std::remainder(a - b, 360.0f));
}

// The player starts on the street facing east with the camera behind him: the stick walks
// him where it points relative to the camera, in all eight directions, at the City's tuning.
TEST(CityWalkTest, TheStickWalksThePlayerWhereItPointsRelativeToTheCamera) {
    struct Case {
        const char* stick;
        float vertical, horizontal;
        float heading;  // [Units: deg] with the camera facing east
    };
    const Case cases[] = {{"W", 1, 0, 90},     {"W+D", 1, 1, 135}, {"D", 0, 1, 180},
                          {"S+D", -1, 1, 225}, {"S", -1, 0, 270},  {"S+A", -1, -1, 315},
                          {"A", 0, -1, 0},     {"W+A", 1, -1, 45}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stick);
        CityPlay city;
        ASSERT_TRUE(city.ready()) << city.error();
        GameObject& player = city.Find("Player");
        ASSERT_LT(AngleBetween(Heading(city.Find("MainCamera").transform().forward()), 90.0f),
                  1.0f);
        city.Stick(c.vertical, c.horizontal);
        city.Hold(0.6f);  // into the gait
        const Vector3 start = player.transform().position();
        city.Hold(1.0f);
        const Vector3 walked = player.transform().position() - start;
        EXPECT_GT(std::hypot(walked.x, walked.z), 2.0f);
        EXPECT_LT(AngleBetween(Heading(walked), c.heading), 10.0f)
            << "walked at " << Heading(walked);
    }
}

// Walking, a brief stop and walking on, the same at every frame time a phone may run at.
TEST(CityWalkTest, WalkingOnAfterAStopWorksAtEveryFrameTime) {
    for (const float fps : {20.0f, 25.0f, 30.0f, 50.0f, 60.0f, 144.0f}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(fps)) + " frames a second");
        CityPlay city(1, 1.0f / fps);
        ASSERT_TRUE(city.ready()) << city.error();
        GameObject& player = city.Find("Player");
        Vector3 at = player.transform().position();
        // East along the street toward the quay, in legs with short stops between them.
        for (const float leg : {3.0f, 2.0f, 2.5f}) {
            city.Stick(1, 0);
            city.Hold(leg);
            const Vector3 now = player.transform().position();
            EXPECT_GT(now.x - at.x, leg * 3.0f) << "from x " << at.x << " only to " << now.x;
            EXPECT_NEAR(now.y, 0.0f, 0.1f);
            at = now;
            city.Stick(0, 0);
            city.Hold(0.3f);
            at = player.transform().position();
        }
        EXPECT_LT(at.x, 200.0f) << "short of the quay";
    }
}

TEST(CityDriveTest, AfterAnyDriveGetOutPutsThePlayerBesideTheCarOnFoot) {
    int inWater = 0, overPickups = 0;
    for (uint64_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        CityPlay city(seed);
        ASSERT_TRUE(city.ready()) << city.error();
        std::mt19937 rng(static_cast<uint32_t>(seed));
        GameObject& player = city.Find("Player");
        GameObject& car = city.Find("Car1");

        // Walk east along the street to the parked car; its entry zone offers it.
        city.Stick(1, 0);
        city.Hold(5.2f);
        city.Stick(0, 0);
        city.Hold(0.3f);
        ASSERT_EQ(city.shared().vehicle.get(), &car);
        city.Press("EnterVehicleButton");
        ASSERT_TRUE(city.shared().inVehicle);
        EXPECT_EQ(car.tag, "Player");
        EXPECT_EQ(city.TaggedPlayer(), 1);
        EXPECT_TRUE(city.Find("VehicleControls").activeSelf());

        // Pickups strewn along the street ahead, for the drive to run over or not.
        std::uniform_real_distribution<float> alongStreet(110.0f, 185.0f),
            acrossStreet(-39.0f, -31.0f);
        for (const auto& object : city.runtime().objects()) {
            if (object->name == "Money(Clone)" && !object->isTemplate() &&
                !object->destroyRequested()) {
                object->transform().SetPosition({alongStreet(rng), 0.6f, acrossStreet(rng)});
            }
        }
        const size_t collectedBefore = city.runtime().log.Count("Monies");

        // A drive of random stretches of throttle, brake and steering.
        std::uniform_int_distribution<int> stretches(2, 8);
        std::uniform_real_distribution<float> pedal(-1.0f, 1.0f), steer(-1.0f, 1.0f),
            length(0.2f, 1.5f);
        for (int n = stretches(rng); n > 0; --n) {
            city.Stick(pedal(rng), steer(rng));
            city.Hold(length(rng));
        }
        city.Stick(0, 0);
        city.Hold(std::uniform_real_distribution<float>(0.0f, 1.5f)(rng));
        if (city.shared().gameOver) {
            ++inWater;  // a drive into the water ends the game instead
            continue;
        }
        if (city.runtime().log.Count("Monies") > collectedBefore) ++overPickups;
        EXPECT_EQ(city.shared().vehicle.get(), &car) << "the driven car stays selected";

        city.Press("ExitVehicleButton");
        EXPECT_FALSE(city.shared().inVehicle);
        EXPECT_EQ(player.tag, "Player");
        EXPECT_EQ(car.tag, "Vehicle");
        EXPECT_EQ(city.TaggedPlayer(), 1);
        EXPECT_TRUE(city.Find("PlayerControls").activeSelf());
        EXPECT_FALSE(city.Find("VehicleControls").activeSelf());
        EXPECT_EQ(city.shared().currentTarget.get(), &player);
        const Vector3 door = car.transform().Find("DoorSpawn")->position();
        EXPECT_LT(Horizontal(player.transform().position(), door), 1.0f);
        EXPECT_GT(player.transform().position().y, -1.0f) << "left in the pit under the city";

        // On foot again: the stick walks him away from the car.
        const Vector3 before = player.transform().position();
        city.Stick(1, 0);
        city.Hold(1.0f);
        EXPECT_GT(Horizontal(player.transform().position(), before), 1.5f);
    }
    // The drives cover what matters: most end on the street, some ran over pickups.
    EXPECT_LT(inWater, 3);
    EXPECT_GT(overPickups, 1);
}

}  // namespace
}  // namespace app
