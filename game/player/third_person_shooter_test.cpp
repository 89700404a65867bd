/*
 * Each test builds a small scene, presses the shooter's buttons or calls its trigger handlers
 * directly, steps the runtime by frames or seconds, and then checks flags, animators, spawned
 * clones and log text. The first fixture owns the scene: one player, a wall, a policeman and a
 * soldier, with the shooter's references wired in SetUp. Aiming has to come before a shot: AimUp,
 * then a frame so that Update casts the ray, then FireWeapon, then enough game time for the reset.
 * A second fixture adds an entry button and vehicle zones for the trigger tests.
 */
#include "game/player/third_person_shooter.h"

#include <memory>
#include <string>

#include "engine/animation/animator.h"
#include "engine/physics/box_collider.h"
#include "engine/storage/settings.h"
#include "engine/testing/runtime_fixture.h"
#include "engine/ui/canvas_group.h"
#include "game/characters/done_player_health.h"
#include "game/characters/public_character.h"
#include "game/missions/mission_manager.h"
#include "game/state/game_manager.h"
#include "game/state/money_script.h"
#include "game/state/saved_progress.h"
#include "game/state/vehicle_collider.h"

namespace game {
namespace {

using engine::Animator;
using engine::GameObject;
using engine::Vector3;

// The parse error is checked with EXPECT rather than ASSERT because an ASSERT can only be used in
// a function that returns void. A bad graph therefore fails the test with its message but still
// returns the parsed pointer.
std::shared_ptr<const engine::AnimatorController> Controller(std::string_view json) {
    auto parsed = engine::AnimatorController::Parse(json, "test.json", "test");
    EXPECT_TRUE(parsed.error.empty()) << parsed.error;
    return parsed.controller;
}

// "Aim" and "Crouch" are the two parameters the shooter writes on its own animator, the first in
// AimUp and AimDown, the second in Update.
constexpr const char* kPlayerGraph = R"({
  "parameters": [{"name": "Aim", "type": "bool"}, {"name": "Crouch", "type": "bool"},
                 {"name": "Dead", "type": "bool"}, {"name": "Speed", "type": "float"}],
  "layers": [{"name": "Base Layer", "states": [{"name": "Idle"}]}]
})";

// Policemen and soldiers: the death parameters, and two upper-body layers the kill turns off.
constexpr const char* kVictimGraph = R"({
  "parameters": [{"name": "DeathType", "type": "int"}, {"name": "Dead", "type": "bool"}],
  "layers": [{"name": "Base Layer", "states": [{"name": "Idle"}]},
             {"name": "Aiming", "states": [{"name": "Aim"}]},
             {"name": "Shooting", "states": [{"name": "Shoot"}]}]
})";

// The player at the origin with its muzzle at (x, 1, 0) looking along +z, and three targets
// 10 m ahead: a wall at x = 0, a policeman at x = 10 (only his arm has a collider), and a
// soldier at x = 20 whose body (x = 20) is tagged "Enemy" and whose arm (x = 23) is not.
class ThirdPersonShooterTest : public engine::testing::RuntimeFixture {
protected:
    // These initializers run in declaration order, before SetUp, and later ones use earlier ones:
    // the shooter is looked up on the player, and the arms and the body are parented to objects
    // built above them. Keep that order when adding objects.
    GameObject& player = MakePlayer();
    ThirdPersonShooter& shooter = *player.GetComponent<ThirdPersonShooter>();
    GameObject& muzzle = Child(player, "Muzzle", {0, 1, 0});
    GameObject& rifle = Child(player, "Rifle", {0, 1, 0});
    GameObject& cameraPoint = Child(player, "CameraPoint", {0, 1.5f, -2});
    // The wall is 0.2 deep and centred at z = 10, so a ray along +z meets its near face at 10 -
    // 0.1 = 9.9.
    GameObject& wall = Solid(Object("Wall"), {0, 1, 10}, {4, 4, 0.2f});
    // The tag sits on the root, which has no collider of its own. A ray can only find the untagged
    // arm, so a kill depends on Shoot climbing to the root.
    GameObject& police = Victim(Object("Police"), "Police", {10, 0, 10});
    GameObject& policeArm = Solid(Child(police, "Arm", {0, 1, 0}), {10, 1, 10}, {1, 1, 1});
    GameObject& soldier = Tagged(Object("Soldier"), "Enemy");
    // The body spans x from 19.5 to 20.5 and the arm from 22.5 to 23.5, so a ray at x = 20 or x =
    // 23 meets exactly one of them.
    GameObject& soldierBody = Solid(Victim(Child(soldier, "Body", {0, 0, 0}), "Enemy", {20, 1, 10}),
                                    {20, 1, 10}, {1, 2, 1});
    GameObject& soldierArm = Solid(Child(soldier, "Arm", {0, 0, 0}), {23, 1, 10}, {1, 1, 1});
    // The shooter only lowers spawnCount through its reference to the manager, which works while
    // the object is inactive.
    GameObject& managerObject = Inactive("GameManager");
    GameManager& gameManager = managerObject.AddComponent<GameManager>();

    void SetUp() override {
        player.GetComponent<Animator>()->SetController(Controller(kPlayerGraph));
        shooter.bulletSpawnPoint = muzzle;
        shooter.cartridgeSpawnPoint = muzzle;
        shooter.rifle = rifle;
        // The rifle starts hidden, so that the test can see AimUp show it.
        rifle.SetActive(false);
        shooter.cameraPoint = cameraPoint;
        shooter.gameManager = gameManager;
        shooter.bulletLinePrefab = runtime.CreateTemplateObject("BulletLine");
        shooter.muzzleFlashPrefab = runtime.CreateTemplateObject("MuzzleFlash");
        shooter.bulletHolePrefab = runtime.CreateTemplateObject("BulletHole");
        shooter.cartridgePrefab = runtime.CreateTemplateObject("Cartridge");
        shooter.bulletSoundPrefab = runtime.CreateTemplateObject("BulletSound");
        // A count of 5 makes a single kill visible as 4, and a body counted twice as 3.
        gameManager.spawnCount = 5.0f;
    }

    GameObject& MakePlayer() {
        GameObject& p = Object("Player");
        p.tag = "Player";
        // The shooter's Awake looks up the Animator and the health component on its own object, so
        // both are added before it.
        p.AddComponent<Animator>();
        p.AddComponent<DonePlayerHealth>();
        p.AddComponent<ThirdPersonShooter>();
        return p;
    }
    GameObject& Child(GameObject& parent, std::string name, Vector3 local) {
        GameObject& child = Object(std::move(name));
        child.transform().SetParent(&parent.transform(), false);
        // The position is set after the parent, so it is measured from the parent. Solid and
        // Victim overwrite it with a world position when they are applied to a child.
        child.transform().SetLocalPosition(local);
        return child;
    }
    GameObject& Solid(GameObject& object, Vector3 position, Vector3 size) {
        object.transform().SetPosition(position);
        object.AddComponent<engine::BoxCollider>().size = size;
        return object;
    }
    GameObject& Tagged(GameObject& object, std::string tag) {
        object.tag = std::move(tag);
        return object;
    }
    GameObject& Victim(GameObject& object, std::string tag, Vector3 position) {
        object.tag = std::move(tag);
        object.transform().SetPosition(position);
        object.AddComponent<Animator>().SetController(Controller(kVictimGraph));
        return object;
    }
    GameObject& Inactive(std::string name) {
        GameObject& object = Object(std::move(name));
        object.SetActive(false);
        return object;
    }

    // Points the muzzle along +z from (x, 1, 0), or backwards at empty space, and runs the
    // frame whose aim ray finds the target.
    void AimAt(float x) {
        // The position is a world position and the rotation is the identity, so the muzzle looks
        // along +z whatever an earlier call did to it. The frame casts a ray only while aiming:
        // call AimUp first, or hit and shootEnabled keep their old values.
        muzzle.transform().SetPosition({x, 1, 0});
        muzzle.transform().SetRotation(engine::Quaternion(1, 0, 0, 0));
        StepFrames(1);
    }
    void AimAtNothing() {
        // Half a turn about the y axis points the muzzle along -z, while the targets all stand at
        // positive z.
        muzzle.transform().SetEulerAngles({0, 180, 0});
        StepFrames(1);
    }
    // Fires and lets the shot's reset come due.
    void FireAndReset() {
        shooter.FireWeapon();
        // 0.15 s is longer than the 0.1 s reset delay, so the next FireWeapon is not refused. The
        // frames stepped here also cast the aim ray again, which keeps the target current for a
        // following shot.
        StepSeconds(0.15f);
    }
    size_t Clones(std::string_view name) const {
        size_t count = 0;
        for (const auto& object : runtime.objects()) {
            // Objects already marked for destruction can still be in the list until the frame
            // ends, so they are left out of the count.
            if (object->name == std::string(name) + "(Clone)" && !object->destroyRequested())
                ++count;
        }
        return count;
    }
    // The pointer is dereferenced unchecked, so pass only an object that carries an Animator: the
    // player, the policeman or the soldier's body, not the soldier's root.
    static Animator& AnimatorOf(GameObject& object) { return *object.GetComponent<Animator>(); }
};

// FireWeapon has several conditions, and each step here leaves a different one unmet: first aim,
// then shootEnabled, then a pending reset.
TEST_F(ThirdPersonShooterTest, FiresOnlyWhileAimingAtSomethingAndOncePerReset) {
    shooter.AimUp();
    EXPECT_TRUE(rifle.activeSelf());
    EXPECT_TRUE(AnimatorOf(player).GetBool("Aim"));
    AimAt(0);
    ASSERT_TRUE(shooter.shootEnabled);
    // AimDown leaves shootEnabled and hit as the last ray set them, so only the aim flag can
    // refuse the next shot.
    shooter.AimDown();
    EXPECT_FALSE(rifle.activeSelf());
    EXPECT_FALSE(AnimatorOf(player).GetBool("Aim"));
    shooter.FireWeapon();
    EXPECT_FALSE(Logged("Hit: ")) << "not aiming, though the last ray hit";

    shooter.AimUp();
    AimAtNothing();
    EXPECT_FALSE(shooter.shootEnabled);
    EXPECT_FALSE(shooter.hit);
    shooter.FireWeapon();
    EXPECT_FALSE(Logged("Hit: ")) << "aiming at empty space";
    EXPECT_FALSE(shooter.shooting);

    AimAt(0);
    ASSERT_TRUE(shooter.shootEnabled);
    shooter.FireWeapon();
    shooter.FireWeapon();  // the reset is pending
    // The log joins its pieces without spaces, hence "WallTag=". A count of one proves that the
    // second press did nothing.
    EXPECT_EQ(LogCount("Hit: WallTag= Untagged"), 1u);
    EXPECT_TRUE(Logged("Missed"));
    EXPECT_TRUE(shooter.shooting);
    for (const char* effect :
         {"BulletLine", "MuzzleFlash", "Cartridge", "BulletSound", "BulletHole"}) {
        EXPECT_EQ(Clones(effect), 1u) << effect;
    }
    // The hole sits on the wall where the ray met it, facing back along the ray.
    ASSERT_TRUE(shooter.bulletHoleClone);
    engine::Transform& hole = shooter.bulletHoleClone->transform();
    EXPECT_EQ(hole.parent(), &wall.transform());
    EXPECT_NEAR(glm::distance(hole.position(), Vector3(0, 1, 9.9f)), 0.0f, 1e-3f);
    // The ray meets the face that looks back along -z, and the hole's rotation turns forward onto
    // that normal.
    EXPECT_NEAR(glm::distance(hole.forward(), Vector3(0, 0, -1)), 0.0f, 1e-3f);
    EXPECT_EQ(shooter.bulletLineClone->transform().position(), muzzle.transform().position());

    // 0.05 s is short of the 0.1 s delay; the next step brings the total to 0.15 s, past it.
    StepSeconds(0.05f);
    EXPECT_TRUE(shooter.shooting) << "the reset comes 0.1 s after the shot";
    StepSeconds(0.1f);
    EXPECT_FALSE(shooter.shooting);
    shooter.FireWeapon();
    EXPECT_EQ(LogCount("Hit: WallTag= Untagged"), 2u);
}

TEST_F(ThirdPersonShooterTest, APolicemanDiesFromAShotAtAnyOfHisColliders) {
    shooter.AimUp();
    AimAt(10);
    FireAndReset();
    EXPECT_TRUE(Logged("Hit: ArmTag= Untagged"));
    EXPECT_TRUE(Logged("Police Hit"));
    EXPECT_FALSE(Logged("Missed"));
    Animator& animator = AnimatorOf(police);
    EXPECT_TRUE(animator.GetBool("Dead"));
    // The death type is random here, so the test compares the animator with the shooter's own
    // record and checks only the range.
    EXPECT_EQ(animator.GetInteger("DeathType"), shooter.deathType);
    EXPECT_GE(shooter.deathType, 1);
    EXPECT_LE(shooter.deathType, 3);
    EXPECT_EQ(animator.GetLayerWeight(1), 0.0f);
    EXPECT_EQ(animator.GetLayerWeight(2), 0.0f);
    EXPECT_EQ(gameManager.spawnCount, 4.0f) << "the spawner may place one more policeman";
    EXPECT_EQ(Clones("BulletHole"), 0u) << "a kill leaves no hole";
    EXPECT_EQ(Clones("BulletLine"), 1u);

    // Until he is removed his body can be shot again, but he dies only once.
    FireAndReset();
    // The second shot goes through KillByPlayer again and logs again, but the victim's "Dead" flag
    // is already set, so spawnCount stays at 4 instead of falling to 3.
    EXPECT_EQ(LogCount("Police Hit"), 2u);
    EXPECT_EQ(gameManager.spawnCount, 4.0f);
}

TEST_F(ThirdPersonShooterTest, ASoldierDiesOnlyFromAShotAtHisEnemyTaggedBody) {
    shooter.AimUp();
    // The root is tagged "Enemy", but for a soldier Shoot tests the tag of the object hit, and the
    // arm has none. The shot therefore counts as a miss and leaves a hole on the arm.
    AimAt(23);
    FireAndReset();
    EXPECT_TRUE(Logged("Hit: ArmTag= Untagged"));
    EXPECT_TRUE(Logged("Missed"));
    EXPECT_FALSE(AnimatorOf(soldierBody).GetBool("Dead"));
    ASSERT_TRUE(shooter.bulletHoleClone);
    EXPECT_EQ(shooter.bulletHoleClone->transform().parent(), &soldierArm.transform());

    AimAt(20);
    FireAndReset();
    EXPECT_TRUE(Logged("Hit: BodyTag= Enemy"));
    EXPECT_TRUE(Logged("Enemy Hit"));
    Animator& animator = AnimatorOf(soldierBody);
    EXPECT_TRUE(animator.GetBool("Dead"));
    EXPECT_EQ(animator.GetInteger("DeathType"), shooter.deathType);
    EXPECT_EQ(animator.GetLayerWeight(1), 0.0f);
    EXPECT_EQ(animator.GetLayerWeight(2), 0.0f);
    EXPECT_EQ(gameManager.spawnCount, 4.0f) << "a soldier's kill frees a place in the spawner too";
    // The one hole is the arm shot's; the kill added none.
    EXPECT_EQ(Clones("BulletHole"), 1u);
}

// A street character (root tagged "Enemy" or "Public") dies its own death from a shot at any
// of its colliders, as it does from the on-foot input's shot: no miss, no hole.
TEST_F(ThirdPersonShooterTest, AStreetCharacterIsMarkedWithThePartAnyShotHits) {
    // The component goes on the root, and from here a hit on any of the soldier's colliders can
    // mark him. Without it the same arm shot is a miss.
    auto& person = soldier.AddComponent<PublicCharacter>();
    shooter.AimUp();
    AimAt(23);
    FireAndReset();
    EXPECT_TRUE(person.death);
    EXPECT_EQ(person.hitPoint, "Arm");
    EXPECT_FALSE(Logged("Missed"));
    EXPECT_EQ(Clones("BulletHole"), 0u);

    soldier.tag = "Public";
    // The flag is cleared before each further shot, so that a true value can only come from that
    // shot.
    person.death = false;
    AimAt(20);
    FireAndReset();
    EXPECT_TRUE(person.death);
    EXPECT_EQ(person.hitPoint, "Body");
    // Marking and the animator death are separate steps in Shoot, so one bullet can do both: the
    // root is now "Public" while the body still carries "Enemy".
    EXPECT_TRUE(Logged("Enemy Hit")) << "the body tagged Enemy still dies through its animator";

    // The component alone is not enough: with the root untagged, the arm shot marks nobody and is
    // logged as a miss.
    soldier.tag = "Untagged";
    soldierBody.tag = "Untagged";
    person.death = false;
    AimAt(23);
    FireAndReset();
    EXPECT_FALSE(person.death);
    EXPECT_TRUE(Logged("Missed"));
}

// The cases sit on both sides of each threshold: 9 gives 1 and 10 gives 2, 19 gives 2 and 20 gives
// 3, with 0 and 29 as the ends of the range. Range's upper bound of 30 is exclusive.
TEST_F(ThirdPersonShooterTest, DeathTypeComesFromADrawOf0To29) {
    struct Case {
        int draw;
        int deathType;
    };
    shooter.AimUp();
    AimAt(10);
    for (const Case c :
         {Case{0, 1}, Case{9, 1}, Case{10, 2}, Case{19, 2}, Case{20, 3}, Case{29, 3}}) {
        // A seed whose first draw of 0..29 is the case's.
        uint64_t seed = 1;
        while (engine::Random(seed).Range(0, 30) != c.draw) ++seed;
        // Seeding comes right before the shot because the death type must be the first number
        // drawn afterwards. An extra draw from this generator earlier in Shoot would shift the
        // cases.
        runtime.random.Seed(seed);
        FireAndReset();
        EXPECT_EQ(shooter.deathType, c.deathType) << "draw " << c.draw;
        // The same policeman serves all the cases, because a hit on a dead body still writes a new
        // "DeathType".
        EXPECT_EQ(AnimatorOf(police).GetInteger("DeathType"), c.deathType) << "draw " << c.draw;
    }
}

TEST_F(ThirdPersonShooterTest, ATargetRemovedAfterTheRayIsNotShot) {
    shooter.AimUp();
    AimAt(0);
    runtime.Destroy(wall);
    StepFrames(1);  // the wall goes at the end of this frame, after its aim ray found it
    // The player is still aiming and shootEnabled is still true from the last ray, so only the
    // check that hit.gameObject exists refuses this shot.
    shooter.FireWeapon();
    EXPECT_FALSE(Logged("Hit: "));
    EXPECT_FALSE(shooter.shooting);
}

TEST_F(ThirdPersonShooterTest, CrouchAndStandMoveTheCameraPointOnlyOnAChangeOfStance) {
    const float standing = cameraPoint.transform().position().y;
    // Without the stance check this call would lift the camera point 0.7 above its standing height
    // of 1.5.
    shooter.StandUp();
    EXPECT_NEAR(cameraPoint.transform().position().y, standing, 1e-5f) << "already standing";
    shooter.CrouchDown();
    shooter.CrouchDown();
    // One crouch takes the height from 1.5 to 0.8; two drops would give 0.1.
    EXPECT_NEAR(cameraPoint.transform().position().y, standing - 0.7f, 1e-5f)
        << "crouching twice is crouching once";
    // Unlike "Aim", which the button sets at once, "Crouch" is written in Update, so a frame must
    // run before the animator shows it.
    StepFrames(1);
    EXPECT_TRUE(AnimatorOf(player).GetBool("Crouch"));
    shooter.StandUp();
    shooter.StandUp();
    EXPECT_FALSE(shooter.crouching);
    EXPECT_NEAR(cameraPoint.transform().position().y, standing, 1e-5f);
    StepFrames(1);
    EXPECT_FALSE(AnimatorOf(player).GetBool("Crouch"));
}

TEST_F(ThirdPersonShooterTest, HealthOfZeroIsAliveAndBelowZeroFadesInTheGameOverPanel) {
    GameObject& gamePanel = Object("GamePanel");
    GameObject& playerControls = Object("PlayerControls");
    GameObject& vehicleControls = Object("VehicleControls");
    GameObject& gameOver = Object("GameOverPanel");
    gameOver.SetActive(false);
    auto& group = gameOver.AddComponent<engine::CanvasGroup>();
    group.SetAlpha(0.0f);
    shooter.gamePanel = gamePanel;
    shooter.playerControlsPanel = playerControls;
    shooter.vehicleControlsPanel = vehicleControls;
    shooter.gameOverPanel = gameOver;
    auto& health = *player.GetComponent<DonePlayerHealth>();

    // Update treats the player as alive while health is at least zero, so exactly 0 is the last
    // living value.
    health.health = 0.0f;
    shooter.AimUp();
    AimAt(0);
    EXPECT_TRUE(shooter.shootEnabled) << "still alive: the aim ray runs";
    EXPECT_FALSE(gameOver.activeSelf());
    EXPECT_TRUE(gamePanel.activeSelf());

    health.health = -1.0f;
    AimAtNothing();
    // The muzzle now faces empty space, so a ray cast in this frame would have cleared the flag.
    // That it is still true shows that no ray was cast.
    EXPECT_TRUE(shooter.shootEnabled) << "dead: the aim ray has stopped";
    EXPECT_TRUE(gameOver.activeSelf());
    for (GameObject* hidden : {&gamePanel, &playerControls, &vehicleControls}) {
        EXPECT_FALSE(hidden->activeSelf()) << hidden->name;
    }
    // The AimAtNothing frame was already the first of the death sequence, so it is subtracted to
    // make 2.5 s of fading in total. At 0.2 of alpha per second that gives 0.5.
    StepSeconds(2.5f - engine::testing::kTestFrame);
    EXPECT_NEAR(group.alpha(), 0.5f, 0.01f);
    StepSeconds(2.5f);
    EXPECT_NEAR(group.alpha(), 1.0f, 1e-4f) << "opaque after 5 s";
    // The sequence has run for about 5 s of frames, yet advertRunning lets the call through only
    // in the first.
    EXPECT_EQ(LogCount("Advert"), 1u);
    gamePanel.SetActive(true);
    StepFrames(1);
    EXPECT_FALSE(gamePanel.activeSelf()) << "the death sequence repeats every frame";
}

// The trigger is called directly here: which pairs of colliders raise it is the physics'.
class ShooterTriggerTest : public ThirdPersonShooterTest {
protected:
    GameObject& enterButton = Object("EnterVehicleBtn");

    void SetUp() override {
        // The base SetUp wires the shooter and its scene, so it has to be called here; overriding
        // it alone would leave those references unset.
        ThirdPersonShooterTest::SetUp();
        enterButton.SetActive(false);
        shooter.enterVehicleBtn = enterButton;
    }
    // A vehicle with its entry zone as a child.
    engine::Collider& EntryZone(std::string vehicleName) {
        // The tag goes on the parent, because the trigger handlers test the parent of the collider
        // they are given.
        GameObject& vehicle = Tagged(Object(std::move(vehicleName)), "Vehicle");
        GameObject& zone = Child(vehicle, "EntryZone", {0, 0, 0});
        auto& collider = zone.AddComponent<engine::BoxCollider>();
        collider.isTrigger = true;
        return collider;
    }
    // The shooter writes the chosen vehicle to these shared statics, not to the GameManager
    // component in the scene.
    GameManager::Statics& shared() { return runtime.statics<GameManager>(); }
};

TEST_F(ShooterTriggerTest, EntryZonesSelectTheirVehicleAndLeavingAnyClearsIt) {
    engine::Collider& zoneA = EntryZone("CarA");
    engine::Collider& zoneB = EntryZone("TruckB");
    shooter.OnTriggerEnter(zoneA);
    EXPECT_TRUE(Logged("CarA"));
    EXPECT_EQ(shared().vehicle.get(), &zoneA.gameObject().transform().parent()->gameObject());
    EXPECT_TRUE(enterButton.activeSelf());
    shooter.OnTriggerEnter(zoneB);
    EXPECT_EQ(shared().vehicle->name, "TruckB");

    // The exit handler checks only that the zone's parent is a vehicle, not that it is the one
    // currently chosen, so leaving CarA drops TruckB.
    shooter.OnTriggerExit(zoneA);
    EXPECT_FALSE(shared().vehicle)
        << "leaving one zone clears the choice, though the player stands in the other";
    EXPECT_FALSE(enterButton.activeSelf());

    // A collider at the top of the hierarchy is no entry zone, whatever its tag.
    GameObject& loose = Tagged(Object("LooseCar"), "Vehicle");
    auto& looseCollider = loose.AddComponent<engine::BoxCollider>();
    shooter.OnTriggerEnter(looseCollider);
    EXPECT_FALSE(shared().vehicle);
    shooter.OnTriggerEnter(zoneB);
    // With no parent the exit handler returns early, so the vehicle chosen through zoneB is kept.
    shooter.OnTriggerExit(looseCollider);
    EXPECT_EQ(shared().vehicle->name, "TruckB");
}

TEST_F(ShooterTriggerTest, AMoneyPickupAtTheTopOfTheHierarchyIsCreditedOnce) {
    shared().money = 100;
    GameObject& pickup = Object("Money(Clone)");
    pickup.AddComponent<MoneyScript>();
    auto& pickupCollider = pickup.AddComponent<engine::BoxCollider>();
    StepFrames(1);
    // The value is read only after a frame has run, so whatever the pickup does to it in its first
    // frame is already included.
    const int value = pickup.GetComponent<MoneyScript>()->moneyValue;

    // The player's trigger and a vehicle's zone both meet it in the same step.
    shooter.OnTriggerEnter(pickupCollider);
    Object("Zone").AddComponent<VehicleCollider>().OnTriggerStay(pickupCollider);
    // A repeated contact before the frame ends finds the pickup already taken. With three contacts
    // and one credit, the total is 100 + value, both in the statics and in the saved settings.
    shooter.OnTriggerEnter(pickupCollider);
    EXPECT_EQ(shared().money, 100 + value);
    EXPECT_EQ(runtime.Get<engine::Settings>().GetInt(keys::kMoney), 100 + value);
    EXPECT_EQ(LogCount("Monies"), 1u);
    StepFrames(1);
    EXPECT_EQ(runtime.Find("Money(Clone)"), nullptr);
}

TEST_F(ShooterTriggerTest, AMissionMarkerOffersItsMission) {
    GameObject& managerObject = Inactive("MissionManager");
    auto& missionManager = managerObject.AddComponent<MissionManager>();
    missionManager.player = player;
    missionManager.missionStartPanel = Inactive("MissionStartPanel");
    shooter.missionManager = missionManager;

    // The marker's tag selects the mission branch, and its name is what the shooter passes on as
    // the mission, so "Race1" must come back as the selected one.
    GameObject& marker = Tagged(Object("Race1"), "Mission");
    auto& markerCollider = marker.AddComponent<engine::BoxCollider>();
    markerCollider.isTrigger = true;
    shooter.OnTriggerEnter(markerCollider);
    EXPECT_TRUE(Logged("Entered Mission"));
    EXPECT_EQ(runtime.statics<MissionManager>().currentSelectdMission, "Race1");
    EXPECT_TRUE(runtime.statics<MissionManager>().missionStart);
    EXPECT_EQ(runtime.time.timeScale, 0.0f) << "the offer dialog stops game time";
}

}  // namespace
}  // namespace game
