/*
 * Drives the mission manager and the car script by direct calls, then checks the panels, the
 * class-wide statics and the log they leave behind. The base fixture wires one manager to a small
 * scene, and the derived one adds a car whose trigger contacts are made by hand instead of by
 * physics. The selected mission id in the manager's statics links the steps: an offer stores it,
 * the start and the finish look up its row, and the finish clears it. Frames are stepped only
 * where a component's own per-frame work is under test.
 */
#include "game/missions/mission_manager.h"

#include "engine/physics/box_collider.h"
#include "engine/testing/runtime_fixture.h"
#include "engine/ui/text.h"
#include "game/characters/done_last_player_sighting.h"
#include "game/missions/level2_manager.h"
#include "game/missions/mission1.h"
#include "game/missions/mission2.h"
#include "game/missions/race1.h"
#include "game/missions/race2.h"
#include "game/missions/race3.h"
#include "game/missions/race4.h"
#include "game/missions/race_car_script.h"
#include "game/state/game_manager.h"

namespace game {
namespace {

using engine::GameObject;

// Scene shared by the tests below. The members are built in declaration order, so the manager's
// object has to stand above the component added to it. The main camera, the waypoint sound
// template and the game manager are left unset; a test that needs one assigns it itself, and the
// sound test relies on their absence.
class MissionManagerTest : public engine::testing::RuntimeFixture {
protected:
    GameObject& player = Object("Player");
    GameObject& startPanel = Object("MissionStartPanel");
    GameObject& playerControls = Object("PlayerControls");
    GameObject& vehicleControls = Object("VehicleControls");
    GameObject& finishPanel = Object("MissionFinishPanel");
    GameObject& gameOverPanel = Object("GameOverPanel");
    GameObject& gamePanel = Object("GamePanel");
    GameObject& missionPanel = Object("MissionPanel");
    GameObject& missionPoints = Object("MissionPoints");
    // The one mission object wired by the fixture; tests of the story missions add their own
    // objects and components.
    GameObject& race1 = Object("Race1Mission");
    GameObject& managerObject = Object("MissionManager");
    MissionManager& manager = managerObject.AddComponent<MissionManager>();
    engine::Text& header = Object("Header").AddComponent<engine::Text>();
    engine::Text& text = Object("Text").AddComponent<engine::Text>();
    DoneLastPlayerSighting& sighting = Object("Sighting").AddComponent<DoneLastPlayerSighting>();

    void SetUp() override {
        manager.player = player;
        manager.missionStartPanel = startPanel;
        manager.playerControlsPanel = playerControls;
        manager.VehicleControlsPanel = vehicleControls;
        manager.missionFinishPanel = finishPanel;
        manager.gameOverPanel = gameOverPanel;
        manager.gamePanel = gamePanel;
        manager.missionPanel = missionPanel;
        manager.missionPoints = missionPoints;
        manager.missionHeader = header;
        manager.missionText = text;
        manager.lastPlayerSighting = sighting;
        manager.race1 = &race1.AddComponent<Race1>();
        // The race object and the two panels begin hidden, so a later check that finds one active
        // can only be seeing the work of the call under test.
        race1.SetActive(false);
        startPanel.SetActive(false);
        missionPanel.SetActive(false);
    }
    // Returns a reference into the runtime's statics, so assigning to it changes the very string
    // the manager reads. Tests use this to select a mission without opening its offer.
    std::string& selected() { return runtime.statics<MissionManager>().currentSelectdMission; }
};

// All the rows run on one manager with no decline between them, so each offer has to replace the
// texts of the one before. The last id, "race1", differs from "Race1" in case and has no table
// row: the texts of Mission2 stay on show, yet the unknown id is still stored as the selection.
TEST_F(MissionManagerTest, OfferTextsPerIdAndUnknownIdKeepsThePreviousOffer) {
    const char* race =
        "Follow the waypoints, be fast and dont look back, get in a car quick the clock is "
        "ticking!";
    struct Case {
        const char* id;
        const char* header;
        const char* text;
    };
    const Case cases[] = {
        {"Race1", "Start Race?", race},
        {"Race2", "Start Long Race?", "Turn around and drive fast in a straight line"},
        {"Race3", "Start Race?", race},
        {"Race4", "Start Race?", race},
        {"Mission1", "Start Mission?",
         "The driver leaving the hotel triggers a memory. Follow him carefully."},
        {"Mission2", "Start Mission?",
         "Most Wanted. The cops are onto you. They are coming!! Shoot or be shot!"},
        {"race1", "Start Mission?",
         "Most Wanted. The cops are onto you. They are coming!! Shoot or be shot!"},
    };
    for (const Case& c : cases) {
        // Hidden again on each pass, so the check for an active player proves that this offer
        // showed it.
        player.SetActive(false);
        manager.MissionDialogActive(c.id);
        EXPECT_TRUE(player.activeSelf());
        EXPECT_FLOAT_EQ(runtime.time.timeScale, 0.0f);
        EXPECT_TRUE(startPanel.activeSelf());
        EXPECT_FALSE(playerControls.activeSelf());
        EXPECT_EQ(selected(), c.id);
        EXPECT_EQ(header.text, c.header) << c.id;
        EXPECT_EQ(text.text, c.text) << c.id;
    }
}

// Declining is checked twice, on foot and while driving. On foot the player's controls come back
// and the id stays selected; only a finish empties it.
TEST_F(MissionManagerTest, DeclineRestoresPlayAndKeepsTheId) {
    manager.MissionDialogActive("Race1");
    // Raised by hand so that the false expected below has to come from the decline.
    runtime.statics<MissionManager>().missionStart = true;
    manager.MissionDialogDeActive();
    EXPECT_FLOAT_EQ(runtime.time.timeScale, 1.0f);
    EXPECT_FALSE(startPanel.activeSelf());
    EXPECT_FALSE(runtime.statics<MissionManager>().missionStart);
    EXPECT_TRUE(playerControls.activeSelf());
    EXPECT_EQ(selected(), "Race1");

    // The offer shows the player object even while a car is driven, so the decline has to hide it
    // again in that case.
    runtime.statics<GameManager>().inVehicle = true;
    manager.MissionDialogActive("Race1");
    manager.MissionDialogDeActive();
    EXPECT_FALSE(player.activeSelf()) << "while driving the parked player goes back out of sight";
}

// Follows one race through its whole cycle: the offer stores the id, the start runs the Race1
// row's start function, and the finish runs the row's reset before the free-roam panels return.
TEST_F(MissionManagerTest, StartAndFinishARace) {
    manager.MissionDialogActive("Race1");
    manager.MissionStart();
    auto* race = race1.GetComponent<Race1>();
    EXPECT_FLOAT_EQ(runtime.time.timeScale, 1.0f);
    EXPECT_FALSE(missionPoints.activeSelf());
    EXPECT_TRUE(missionPanel.activeSelf());
    EXPECT_TRUE(race1.activeSelf());
    EXPECT_TRUE(race->missionStarted);

    // Builds the state to be cleaned up: a sighting on record, time at half speed as Race2 sets it
    // at its own finish, the result panel up and the game panel hidden. Each value differs from
    // what is expected after the finish, so none of the checks can pass by default.
    sighting.position = {1, 2, 3};
    runtime.time.timeScale = 0.5f;
    finishPanel.SetActive(true);
    gamePanel.SetActive(false);
    manager.MissionFinished();
    EXPECT_FLOAT_EQ(runtime.time.timeScale, 1.0f);
    EXPECT_FALSE(sighting.HasSighting());
    EXPECT_FALSE(race->missionStarted) << "the race was reset";
    EXPECT_FALSE(race1.activeSelf());
    EXPECT_TRUE(missionPoints.activeSelf());
    EXPECT_EQ(selected(), "");
    EXPECT_FALSE(finishPanel.activeSelf());
    EXPECT_TRUE(gamePanel.activeSelf());
    EXPECT_TRUE(playerControls.activeSelf());
}

// With driving true, both control panels begin the wrong way round and have to be swapped; with
// driving false they already match and have to be left so.
TEST_F(MissionManagerTest, FinishingShowsTheControlsOfTheStateThePlayerIsIn) {
    for (bool driving : {true, false}) {
        runtime.statics<GameManager>().inVehicle = driving;
        vehicleControls.SetActive(false);
        playerControls.SetActive(true);  // whatever the race's end left up
        // Selected anew on each pass, because the finish before it emptied the id.
        selected() = "Race1";
        manager.MissionFinished();
        EXPECT_EQ(vehicleControls.activeSelf(), driving) << "driving " << driving;
        EXPECT_EQ(playerControls.activeSelf(), !driving) << "driving " << driving;
    }
}

// Two different paths lead to the same result: Mission2 has a row without a reset function, while
// the empty id and "Nowhere" have no row at all. In neither case are the markers shown, and the
// selection is cleared all the same.
TEST_F(MissionManagerTest, MissionTwoAndUnknownIdsResetNothingAndKeepMarkersHidden) {
    // Serves as a probe: a race's reset would hide this object, so finding it still active at the
    // end shows that no reset ran.
    race1.SetActive(true);
    for (const char* id : {"Mission2", "", "Nowhere"}) {
        missionPoints.SetActive(false);
        selected() = id;
        manager.MissionFinished();
        EXPECT_FALSE(missionPoints.activeSelf()) << id;
        EXPECT_EQ(selected(), "");
    }
    EXPECT_TRUE(race1.activeSelf()) << "a race's reset hides its object; none ran";
}

// Runs both story missions in one scene to set their differences side by side: mission 1 is
// started by its row and reset at the finish, mission 2 starts by itself and keeps its object
// active afterwards.
TEST_F(MissionManagerTest, StoryMissionsStartOnFootAndOnlyMissionOneIsReset) {
    GameObject& gameManagerObject = Object("GameManager");
    gameManagerObject.SetActive(false);
    manager.gameManager = gameManagerObject.AddComponent<GameManager>();
    manager.gameManager->player = player;
    GameObject& mission1Object = Object("Mission1Mission");
    mission1Object.SetActive(false);
    manager.mission1 = mission1Object.AddComponent<Mission1>();
    GameObject& mission2Object = Object("Mission2Mission");
    // Kept inactive so that the activation made by MissionStart is the first one, which is what
    // sets mission 2 going.
    mission2Object.SetActive(false);
    manager.mission2 = mission2Object.AddComponent<Mission2>();
    player.tag = "Player";

    // Puts the player in a car, so that leaving the vehicle is a real change and not the state the
    // test began with.
    runtime.statics<GameManager>().inVehicle = true;
    selected() = "Mission1";
    manager.MissionStart();
    EXPECT_TRUE(mission1Object.activeSelf());
    EXPECT_TRUE(manager.mission1->missionStarted);
    EXPECT_FALSE(runtime.statics<GameManager>().inVehicle) << "the mission begins on foot";
    EXPECT_TRUE(player.activeSelf());
    StepFrames(1);
    EXPECT_EQ(manager.mission1->player.get(), &player) << "created once the player is out";

    manager.MissionFinished();
    EXPECT_TRUE(Logged("Resetting Mission1"));
    EXPECT_FALSE(mission1Object.activeSelf());
    EXPECT_TRUE(missionPoints.activeSelf());

    selected() = "Mission2";
    // Mission 1's finish has just shown the markers, so they are hidden again; otherwise the last
    // check on them could not tell whether mission 2's finish had left them alone.
    missionPoints.SetActive(false);
    manager.MissionStart();
    EXPECT_TRUE(mission2Object.activeSelf());
    EXPECT_FALSE(Logged("Starting Mission 2")) << "mission 2 starts itself at the next frame";
    StepFrames(1);
    EXPECT_TRUE(manager.mission2->missionStarted);
    manager.MissionFinished();
    // The row's missing reset does not stop the finish: the mission object and the markers stay as
    // they were, but the game panel and the player's controls still come back.
    EXPECT_TRUE(mission2Object.activeSelf());
    EXPECT_FALSE(missionPoints.activeSelf());
    EXPECT_TRUE(gamePanel.activeSelf());
    EXPECT_TRUE(playerControls.activeSelf());
}

// Adds a car with the race script to the manager's scene. Tests set currentRace directly and step
// no frame, since a frame would overwrite it with the manager's selection.
class RaceCarScriptTest : public MissionManagerTest {
protected:
    GameObject& car = Object("Car");
    // A pointer, because the component is added only in SetUp, after the base fixture has wired
    // the manager.
    RaceCarScript* script = nullptr;
    void SetUp() override {
        MissionManagerTest::SetUp();
        script = &car.AddComponent<RaceCarScript>();
    }
    // Makes a new trigger object and reports it to the script as entered. Each call creates a
    // separate object, so two contacts of the same name count as two different things met. The
    // object is returned for checking whether the contact hid or destroyed it.
    GameObject& Contact(const char* name, const char* tag) {
        GameObject& other = Object(name);
        other.tag = tag;
        auto& collider = other.AddComponent<engine::BoxCollider>();
        collider.isTrigger = true;
        script->OnTriggerEnter(collider);
        return other;
    }
};

// Nothing in the fixture assigns this reference; the script has to find the manager in the scene
// by itself.
TEST_F(RaceCarScriptTest, FindsTheManagerByName) {
    EXPECT_EQ(script->missionManager.get(), &manager);
}

// Covers the three results of a timed race's contact. One waypoint adds 5 to the timer and takes 1
// off the count, so 10 and 13 become 15 and 12. The waypoint tag is tested before the finish name,
// which is why the second contact does not end the race.
TEST_F(RaceCarScriptTest, TimedRaceWaypointsAndFinish) {
    auto& r = runtime.statics<Race1>();
    r.timer = 10.0f;
    r.waypointCount = 13.0f;
    script->currentRace = "Race1";
    GameObject& waypoint = Contact("Waypoint", "Race1Waypoint");
    EXPECT_FLOAT_EQ(r.timer, 15.0f);
    EXPECT_FLOAT_EQ(r.waypointCount, 12.0f);
    EXPECT_FALSE(waypoint.activeSelf());
    // Tagged as a waypoint and named as the finish: a waypoint only.
    Contact("Race1Finish", "Race1Waypoint");
    EXPECT_FALSE(r.finished);
    GameObject& finish = Contact("Race1Finish", "Untagged");
    EXPECT_TRUE(r.finished);
    EXPECT_FALSE(finish.activeSelf());
    EXPECT_FALSE(Logged("Race 1")) << "race 1's finish writes no line here";
}

// The sound of a race waypoint starts at the main camera, unturned, and is kept; without its
// template or the camera nothing is made.
TEST_F(RaceCarScriptTest, ATakenWaypointPlaysItsSoundAtTheCamera) {
    GameObject& sound = runtime.CreateTemplateObject("WaypointSound");
    GameObject& camera = Object("MainCamera");
    // Turned by 90 degrees on purpose: if the sound copied the camera's rotation as well as its
    // position, the check for an unturned instance would fail.
    camera.transform().SetPositionAndRotation({3, 4, 5}, engine::Euler(0, 90, 0));
    manager.mainCamera = camera;
    script->currentRace = "Race1";
    Contact("Waypoint", "Race1Waypoint");
    EXPECT_FALSE(manager.waypointSoundClone) << "no template: nothing made";
    manager.waypointSoundPrefab = sound;
    Contact("Waypoint", "Race1Waypoint");
    ASSERT_TRUE(manager.waypointSoundClone);
    // Held across the next contact, so that the later instance can be compared with it by address.
    GameObject& first = *manager.waypointSoundClone;
    EXPECT_FALSE(first.isTemplate());
    EXPECT_EQ(first.transform().position(), engine::Vector3(3, 4, 5));
    EXPECT_EQ(first.transform().rotation(), engine::IdentityRotation());
    Contact("Waypoint", "Race1Waypoint");
    EXPECT_NE(manager.waypointSoundClone.get(), &first) << "the latest instance is kept";
    EXPECT_FALSE(first.destroyRequested()) << "the sound removes itself, not the manager";
    manager.mainCamera = nullptr;
    GameObject* latest = manager.waypointSoundClone.get();
    manager.WaypointSound();
    EXPECT_EQ(manager.waypointSoundClone.get(), latest) << "no camera: nothing made";
}

// The log line comes from each race's own row data. Race 4's expected 11 is its class-wide start
// value of 12 less the one waypoint taken.
TEST_F(RaceCarScriptTest, RacesThreeAndFourLogTheirFinish) {
    script->currentRace = "Race3";
    Contact("Race3Finish", "Untagged");
    EXPECT_TRUE(runtime.statics<Race3>().finished);
    EXPECT_TRUE(Logged("Race 3 Finished"));
    script->currentRace = "Race4";
    Contact("W", "Race4Waypoint");
    EXPECT_FLOAT_EQ(runtime.statics<Race4>().waypointCount, 11.0f);
    Contact("Race4Finish", "Untagged");
    EXPECT_TRUE(Logged("Race 4 Finished"));
}

// Race 2 claims only the object named "Race2Finish". The point is refused by its contact function
// and so reaches the level scene's checks, which add 5 to their own timer and destroy the point,
// where a timed race would hide it.
TEST_F(RaceCarScriptTest, RaceTwoFallsThroughToTheLevelTwoTags) {
    auto& level = runtime.statics<Level2Manager>();
    script->currentRace = "Race2";
    GameObject& point = Contact("Point", "RaceWaypoint");
    EXPECT_TRUE(Logged("PointHit"));
    EXPECT_FLOAT_EQ(level.raceTimer, 5.0f);
    EXPECT_EQ(level.wayPointCount, 1);
    EXPECT_TRUE(point.destroyRequested());
    Contact("Race2Finish", "Untagged");
    EXPECT_TRUE(runtime.statics<Race2>().finished);
    EXPECT_TRUE(Logged("Race 2 Finished"));
}

// Tests both sides of the limit: the flag at 12 waypoints records a failure, at 13 it completes
// the level.
TEST_F(RaceCarScriptTest, EndFlagNeedsThirteenWaypoints) {
    auto& level = runtime.statics<Level2Manager>();
    level.wayPointCount = 12;
    Contact("Flag", "EndFlag");
    EXPECT_TRUE(Logged("GameEnd"));
    EXPECT_TRUE(level.wayPointFail);
    EXPECT_FALSE(level.mission2Complete);
    level.wayPointCount = 13;
    // Cleared by hand, so that the last check shows the second contact did not raise it again.
    level.wayPointFail = false;
    Contact("Flag", "EndFlag");
    EXPECT_TRUE(level.mission2Complete);
    EXPECT_FALSE(level.wayPointFail);
}

// A timed race claims even the contacts it has no use for, so the level scene's waypoint check is
// never reached.
TEST_F(RaceCarScriptTest, TimedRaceSelectionIgnoresLevelTwoTags) {
    script->currentRace = "Race1";
    Contact("Point", "RaceWaypoint");
    EXPECT_FALSE(Logged("PointHit"));
}

// The tag "Mission" makes the object a marker and its name is the mission id, so the name alone
// decides which offer opens.
TEST_F(RaceCarScriptTest, MarkerOpensTheOffer) {
    Contact("Mission2", "Mission");
    EXPECT_TRUE(Logged("Entered Mission"));
    EXPECT_EQ(selected(), "Mission2");
    EXPECT_TRUE(runtime.statics<MissionManager>().missionStart);
    EXPECT_TRUE(startPanel.activeSelf());
}

// The car's body, entry zone and pickup zone all meet the marker: one offer for the one
// drive in; after a decline, a new offer only once the car has left and come back.
TEST_F(RaceCarScriptTest, MarkerOffersOncePerDriveInWhateverTheCarsColliders) {
    GameObject& marker = Object("Race1");
    marker.tag = "Mission";
    auto& markerCollider = marker.AddComponent<engine::BoxCollider>();
    markerCollider.isTrigger = true;
    // Three enters give one offer. Two exits then leave one collider inside, so the next enter
    // raises the count from 1 to 2 without an offer. Two more exits bring it to 0, and the enter
    // after that offers again.
    for (int collider = 0; collider < 3; ++collider) script->OnTriggerEnter(markerCollider);
    EXPECT_EQ(LogCount("Entered Mission"), 1u);
    for (int collider = 0; collider < 2; ++collider) script->OnTriggerExit(markerCollider);
    script->OnTriggerEnter(markerCollider);  // still inside with one collider: no new offer
    EXPECT_EQ(LogCount("Entered Mission"), 1u);
    for (int collider = 0; collider < 2; ++collider) script->OnTriggerExit(markerCollider);
    script->OnTriggerEnter(markerCollider);
    EXPECT_EQ(LogCount("Entered Mission"), 2u);
}

// The script copies the manager's selection while a frame runs, so one step is enough for a new
// choice to reach the car.
TEST_F(RaceCarScriptTest, CurrentRaceFollowsTheSelection) {
    selected() = "Race3";
    StepFrames(1);
    EXPECT_EQ(script->currentRace, "Race3");
}

}  // namespace
}  // namespace game
