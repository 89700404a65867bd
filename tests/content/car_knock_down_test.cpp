// The player's car against the people in its way, in the City as shipped: above walking pace
// it knocks a pedestrian or a policeman down (his death, the pedestrian's money) and goes on
// slowed, at a crawl it pushes him aside; a parked car is not driven and does neither.

#include <gtest/gtest.h>

#include <string>

#include "engine/animation/animator.h"
#include "engine/assets/assets.h"
#include "engine/assets/component_registry.h"
#include "engine/navigation/nav_mesh_agent.h"
#include "engine/physics/rigidbody.h"
#include "engine/testing/runtime_fixture.h"
#include "game/characters/public_character.h"
#include "game/register.h"
#include "game/state/game_manager.h"

namespace {

using engine::GameObject;
using engine::Vector3;

constexpr float kKmh = 1.0f / 3.6f;  // [Units: m/s per km/h]

class CarKnockDownTest : public engine::testing::RuntimeFixture {
protected:
    void SetUp() override {
        game::RegisterGameComponents(runtime.Get<engine::ComponentRegistry>());
        std::string error;
        ASSERT_TRUE(runtime.Get<engine::Assets>().Install(error)) << error;
        ASSERT_TRUE(runtime.scenes.LoadNow("City"));
        StepSeconds(0.5f);  // the parked cars settle on their springs
        car = runtime.Find("Car1");
        ASSERT_NE(car, nullptr);
        carBody = car->GetComponent<engine::Rigidbody>();
        gameManager = runtime.FindObjectOfType<game::GameManager>();
        ASSERT_NE(gameManager, nullptr);
        runtime.statics<game::GameManager>().vehicle = *car;
        gameManager->EnterVehicle();
        StepFrames(2);
    }

    // A person standing still on the car's way, `gap` metres ahead of its front bumper.
    GameObject& PlaceAhead(GameObject& person, float gap) {
        const Vector3 at = car->transform().position() + car->transform().forward() * (2.15f + gap);
        if (auto* walker = person.GetComponent<game::PublicCharacter>()) walker->points.clear();
        auto* agent = person.GetComponent<engine::NavMeshAgent>();
        agent->Warp(at);
        agent->ResetPath();
        person.transform().rotation() = engine::LookRotation(-car->transform().forward());
        StepFrames(1);
        return person;
    }
    GameObject& Pedestrian() { return *runtime.Find("Pedestrian03"); }
    GameObject& Policeman() {
        std::string error;
        GameObject* police = runtime.Get<engine::Assets>().GetTemplate("Police", error);
        EXPECT_NE(police, nullptr) << error;
        return runtime.Instantiate(*police, car->transform().position() + Vector3(0, 0, 30),
                                   engine::IdentityRotation());
    }

    float Speed() const { return engine::Magnitude(carBody->velocity()); }
    void Roll(float kmh) { carBody->SetVelocity(car->transform().forward() * (kmh * kKmh)); }
    // How far the person stands off the car's centre line.
    float OffCentre(const GameObject& person) const {
        const Vector3 d = person.transform().position() - car->transform().position();
        return std::abs(glm::dot(d, car->transform().right()));
    }
    static bool Dead(GameObject& person) {
        if (auto* walker = person.GetComponent<game::PublicCharacter>()) return walker->death;
        return person.GetComponent<engine::Animator>()->GetBool("Dead");
    }
    int MoneyPickups() const {
        int n = 0;
        for (const auto& object : runtime.objects())
            if (object->name == "Money(Clone)" && !object->isTemplate() &&
                !object->destroyRequested())
                ++n;
        return n;
    }

    GameObject* car = nullptr;
    engine::Rigidbody* carBody = nullptr;
    game::GameManager* gameManager = nullptr;
};

TEST_F(CarKnockDownTest, At30KmhAPedestrianOrPolicemanIsKnockedDownAndTheCarGoesOnSlowed) {
    for (const bool police : {false, true}) {
        SCOPED_TRACE(police ? "policeman" : "pedestrian");
        GameObject& person = PlaceAhead(police ? Policeman() : Pedestrian(), 6.0f);
        const float spawnCount = gameManager->spawnCount;
        const int pickups = MoneyPickups();
        const float money = runtime.statics<game::GameManager>().money;
        float before = 0.0f;
        for (int frame = 0; frame < 90 && !Dead(person); ++frame) {
            Roll(30.0f);  // held at 30 km/h, as a foot on the pedal would
            before = Speed();
            StepFrames(1);
        }
        ASSERT_TRUE(Dead(person));
        const float after = Speed();
        EXPECT_LT(after, before * 0.97f) << "the car loses some speed";
        EXPECT_GT(after, before * 0.85f) << "and is not stopped dead";
        if (police) {
            EXPECT_TRUE(Logged("Police Hit"));
            EXPECT_EQ(gameManager->spawnCount, spawnCount - 1.0f);
        } else {
            StepFrames(1);  // the death drops its money in the late step
            EXPECT_TRUE(person.GetComponent<game::PublicCharacter>()->moneyClone ||
                        MoneyPickups() > pickups ||
                        runtime.statics<game::GameManager>().money > money)
                << "the money of a street character's death";
        }
        // On through where he stood, rolling.
        const Vector3 stoodAt = person.transform().position();
        StepSeconds(1.0f);
        EXPECT_GT(glm::dot(car->transform().position() - stoodAt, car->transform().forward()),
                  3.0f);
        EXPECT_GT(Speed(), 15.0f * kKmh);
        // Back for the next case.
        carBody->SetVelocity(Vector3(0.0f));
        car->transform().SetPosition(car->transform().position() -
                                     car->transform().forward() * 12.0f);
        StepFrames(10);
    }
}

TEST_F(CarKnockDownTest, At3KmhAPersonIsPushedAsideAlive) {
    for (const bool police : {false, true}) {
        SCOPED_TRACE(police ? "policeman" : "pedestrian");
        GameObject& person = PlaceAhead(police ? Policeman() : Pedestrian(), 0.3f);
        const Vector3 start = car->transform().position();
        for (int frame = 0; frame < 120; ++frame) {
            Roll(3.0f);  // held at a crawl, as a foot on the pedal would
            StepFrames(1);
        }
        EXPECT_FALSE(Dead(person));
        EXPECT_GT(OffCentre(person), 0.9f + 0.3f) << "clear of the car's flank";
        EXPECT_GT(glm::dot(car->transform().position() - start, car->transform().forward()), 1.4f)
            << "the car crawled on";
        EXPECT_FALSE(Logged("Police Hit"));
        carBody->SetVelocity(Vector3(0.0f));
        car->transform().SetPosition(start - car->transform().forward() * 3.0f);
        StepFrames(10);
    }
}

TEST_F(CarKnockDownTest, ACarNobodyDrivesKnocksNobodyDown) {
    gameManager->ExitVehicle();
    StepFrames(2);
    ASSERT_EQ(car->tag, "Vehicle");
    GameObject& person = PlaceAhead(Pedestrian(), 3.0f);
    for (int frame = 0; frame < 60; ++frame) {
        Roll(30.0f);
        StepFrames(1);
    }
    EXPECT_FALSE(Dead(person));
}

}  // namespace
