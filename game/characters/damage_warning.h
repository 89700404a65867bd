#pragma once
// DamageWarning: tells the player that the police have him. Police shots always hit, so
// without it health falls from full to dead before he knows where the fire comes from.
//   - Each hit flashes the screen's edge red on the side of the shooter (seen from the view:
//     left, right, ahead at the top, behind at the bottom) and fades it out, and the health
//     bar's frame pulses red for a moment.
//   - The first sighting by a policeman after a quiet while shows a short "Spotted" notice
//     (SpottedMarker on each policeman reports his sightings here).
// Health itself is not touched: this only shows what DonePlayerHealth records.

#include <vector>

#include "engine/core/engine.h"

namespace engine {
class Image;
class MapMarker;
}  // namespace engine

namespace game {

class DoneEnemySight;
class DonePlayerHealth;

class DamageWarning : public engine::Behaviour {
public:
    engine::Ref<DonePlayerHealth> playerHealth;
    // The four edge bands; their colour is kept, their alpha set (and that of every image
    // under them: narrower bands inside deepen the red toward the edge).
    engine::Ref<engine::Image> flashLeft, flashRight, flashTop, flashBottom;
    engine::Ref<engine::Image> healthFrame;         // its outline pulses after a hit
    engine::Ref<engine::GameObject> spottedNotice;  // shown for `noticeSeconds`
    float flashSeconds = 0.9f;   // [Units: s] [Limit: > 0] a flash fades out over this
    float flashAlpha = 0.7f;     // [Limit: 0..1] at the edge fully toward the shooter
    float pulseSeconds = 1.2f;   // [Units: s] the health bar pulses this long after a hit
    float pulseRate = 3.0f;      // [Units: 1/s] pulses per second
    float pulseWidth = 5.0f;     // [Units: reference px] of the pulsing outline
    float noticeSeconds = 2.5f;  // [Units: s] "Spotted" stays up this long
    float quietSeconds = 20.0f;  // [Units: s] without a sighting before the notice shows again
    float flashStrength = 0.0f;  // the flash shown now: 1 at a hit, fading to 0

    void Start();
    void Update();
    // A policeman sees the player (or the car he drives) this frame.
    void Spotted();

    // How much of a flash each edge shows for a shooter in `direction` (x to the view's right,
    // y ahead of it, any length): each edge by how squarely the shooter lies beyond it.
    struct Edges {
        float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
    };
    static Edges EdgesToward(const engine::Vector2& direction);

    static void Describe(engine::TypeInfo<DamageWarning>& t);

private:
    void ShowFlash(float strength);
    void ShowPulse(float seconds);

    std::vector<engine::Ref<engine::Image>> bands_[4];  // left, right, top, bottom
    int hitsSeen_ = 0;
    double flashStart_ = -1e9;
    Edges edges_;
    engine::Color frameOutline_{0.0f};
    float frameOutlineWidth_ = 0.0f;
    double lastSpotted_ = -1e9;
    double noticeUntil_ = -1e9;
};

// SpottedMarker, on a policeman: while he has the player in sight his dot on the minimap
// shows brighter and larger, and the HUD's DamageWarning hears of it.
class SpottedMarker : public engine::Behaviour {
public:
    engine::Color spottedColor{1.0f, 0.85f, 0.85f, 1.0f};
    float spottedSize = 9.0f;  // [Units: px at 720 lines]

    void Start();
    void Update();

    static void Describe(engine::TypeInfo<SpottedMarker>& t);

private:
    engine::Color normalColor_{1.0f};
    float normalSize_ = 0.0f;
    engine::Ref<DoneEnemySight> sight_;
    engine::Ref<engine::MapMarker> marker_;
    engine::Ref<DamageWarning> warning_;
};

}  // namespace game
