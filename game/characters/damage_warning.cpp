/*
 * Shows the player where a shot came from and that an enemy has seen them. DamageWarning polls the
 * player's hit count each frame; a change records the time and how much each screen edge faces the
 * shooter, and from that time alone the edge flash and the health frame's pulse are worked out
 * afresh every frame. SpottedMarker sits beside an enemy's sight, recolours its map marker and
 * reports each frame of sight to DamageWarning, which turns those reports into one short notice.
 */
#include "game/characters/damage_warning.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/camera.h"
#include "engine/render/map_marker.h"
#include "engine/ui/image.h"
#include "game/characters/done_enemy_sight.h"
#include "game/characters/done_player_health.h"

namespace game {

namespace {
constexpr float kTwoPi = 6.2831853f;
// Only the red, green and blue last: ShowPulse replaces the alpha on each frame of a pulse.
const engine::Color kPulseColor{1.0f, 0.15f, 0.1f, 1.0f};

// An edge's band and the bands inside it (nested, so that the red deepens toward the edge).
void CollectBands(const engine::Ref<engine::Image>& edge,
                  std::vector<engine::Ref<engine::Image>>& bands) {
    bands.clear();
    if (!edge) return;
    for (engine::Image* image : edge->gameObject().GetComponentsInChildren<engine::Image>(true))
        bands.emplace_back(image);
}
}  // namespace

void DamageWarning::Describe(engine::TypeInfo<DamageWarning>& t) {
    t.Name("DamageWarning");
    t.Field("playerHealth", &DamageWarning::playerHealth);
    t.Field("flashLeft", &DamageWarning::flashLeft);
    t.Field("flashRight", &DamageWarning::flashRight);
    t.Field("flashTop", &DamageWarning::flashTop);
    t.Field("flashBottom", &DamageWarning::flashBottom);
    t.Field("healthFrame", &DamageWarning::healthFrame);
    t.Field("spottedNotice", &DamageWarning::spottedNotice);
    t.Field("flashSeconds", &DamageWarning::flashSeconds, {0, 60});
    t.Field("flashAlpha", &DamageWarning::flashAlpha, {0, 1});
    t.Field("pulseSeconds", &DamageWarning::pulseSeconds, {0, 60});
    t.Field("pulseRate", &DamageWarning::pulseRate, {0, 100});
    t.Field("pulseWidth", &DamageWarning::pulseWidth, {0, 100});
    t.Field("noticeSeconds", &DamageWarning::noticeSeconds, {0, 60});
    t.Field("quietSeconds", &DamageWarning::quietSeconds, {0, 3600});
    // Written by ShowFlash on every update, so a value set from outside does not last.
    t.Field("flashStrength", &DamageWarning::flashStrength, {0, 1});
}

// `direction` is x to the right and y ahead. Each edge gets the part of the unit vector that
// points to it, and opposite edges are never lit together except in the even case. A shooter 3 m
// right and 4 m behind gives (0.6, -0.8): right 0.6, bottom 0.8, left and top 0.
DamageWarning::Edges DamageWarning::EdgesToward(const engine::Vector2& direction) {
    const float length = glm::length(direction);
    if (length < 1e-4f) return {0.5f, 0.5f, 0.5f, 0.5f};  // from the view's own place
    const engine::Vector2 d = direction / length;
    return {std::max(0.0f, -d.x), std::max(0.0f, d.x), std::max(0.0f, d.y), std::max(0.0f, -d.y)};
}

void DamageWarning::Start() {
    // Hits taken before this start count as seen and raise no flash.
    if (playerHealth) hitsSeen_ = playerHealth->hitsTaken;
    if (healthFrame) {
        frameOutline_ = healthFrame->outlineColor;
        frameOutlineWidth_ = healthFrame->outlineWidth;
    }
    // The order left, right, top, bottom must match `share` in ShowFlash. The bands have to be
    // collected before ShowFlash(0) can hide them.
    CollectBands(flashLeft, bands_[0]);
    CollectBands(flashRight, bands_[1]);
    CollectBands(flashTop, bands_[2]);
    CollectBands(flashBottom, bands_[3]);
    ShowFlash(0.0f);
    if (spottedNotice) spottedNotice->SetActive(false);
}

void DamageWarning::Update() {
    const double now = time().time;
    // Several hits between two frames make one flash, aimed by the last one.
    if (playerHealth && playerHealth->hitsTaken != hitsSeen_) {
        hitsSeen_ = playerHealth->hitsTaken;
        flashStart_ = now;
        // The shooter's place as the view sees it: across (right) and ahead, on the ground.
        engine::Vector3 eye = playerHealth->transform().position();
        engine::Vector3 right = playerHealth->transform().right();
        engine::Vector3 ahead = playerHealth->transform().forward();
        if (const engine::Camera* view = engine::Camera::main(runtime())) {
            eye = view->transform().position();
            right = view->transform().right();
            ahead = view->transform().forward();
        }
        // Flattened and then normalized, so that a view pitched up or down does not weaken the
        // ahead part; the shooter's height drops out of both products too.
        right.y = 0.0f;
        ahead.y = 0.0f;
        const engine::Vector3 toShooter = playerHealth->lastHitFrom - eye;
        edges_ = EdgesToward({glm::dot(toShooter, engine::Normalized(right)),
                              glm::dot(toShooter, engine::Normalized(ahead))});
    }
    // Subtracted as doubles and only then narrowed, which keeps the short interval exact enough
    // late in a long session.
    const float since = static_cast<float>(now - flashStart_);
    // A straight fade: with flashSeconds 2, the strength is 0.75 half a second after the hit. A
    // length of zero means no flash and avoids the division.
    ShowFlash(flashSeconds > 0.0f ? std::clamp(1.0f - since / flashSeconds, 0.0f, 1.0f) : 0.0f);
    ShowPulse(since);
    if (spottedNotice) {
        const bool show = now < noticeUntil_;
        if (spottedNotice->activeSelf() != show) spottedNotice->SetActive(show);
    }
}

void DamageWarning::ShowFlash(float strength) {
    flashStrength = strength;
    const float alpha = flashAlpha * strength;
    const float share[4] = {edges_.left, edges_.right, edges_.top, edges_.bottom};
    for (int edge = 0; edge < 4; ++edge) {
        for (const auto& band : bands_[edge])
            if (band) band->color.a = alpha * share[edge];
    }
}

void DamageWarning::ShowPulse(float seconds) {
    if (!healthFrame) return;
    // Also catches a pulseSeconds of zero, so the division below is never by zero. Outside a pulse
    // the look saved in Start is written back each frame.
    if (seconds < 0.0f || seconds >= pulseSeconds) {
        healthFrame->outlineColor = frameOutline_;
        healthFrame->outlineWidth = frameOutlineWidth_;
        return;
    }
    // Bright at the hit, then beating, fading as the pulse ends.
    const float beat = 0.5f + 0.5f * std::cos(kTwoPi * pulseRate * seconds);
    engine::Color color = kPulseColor;
    // With pulseRate 2 and pulseSeconds 2, the alpha is 1 at the hit, 0 at 0.25 s and 0.75 at 0.5
    // s.
    color.a = beat * (1.0f - seconds / pulseSeconds);
    healthFrame->outlineColor = color;
    healthFrame->outlineWidth = pulseWidth;
}

void DamageWarning::Spotted() {
    const double now = time().time;
    // Compared before lastSpotted_ moves on. Every report restarts the quiet time, whichever enemy
    // sends it, so unbroken sight gives one notice; with quietSeconds 10, a new one needs more
    // than ten seconds without any report.
    if (now - lastSpotted_ > quietSeconds) noticeUntil_ = now + noticeSeconds;
    lastSpotted_ = now;
}

void SpottedMarker::Describe(engine::TypeInfo<SpottedMarker>& t) {
    t.Name("SpottedMarker");
    t.Field("spottedColor", &SpottedMarker::spottedColor);
    t.Field("spottedSize", &SpottedMarker::spottedSize, {0, 100});
}

void SpottedMarker::Start() {
    sight_ = GetComponent<DoneEnemySight>();
    marker_ = GetComponent<engine::MapMarker>();
    if (marker_) {
        // Saved before Update first changes the marker, to be put back when the player is out of
        // sight.
        normalColor_ = marker_->color;
        normalSize_ = marker_->size;
    }
    warning_ = runtime().FindObjectOfType<DamageWarning>();
}

void SpottedMarker::Update() {
    if (!sight_) return;
    const bool seen = sight_->playerInSight;
    if (marker_) {
        marker_->color = seen ? spottedColor : normalColor_;
        marker_->size = seen ? spottedSize : normalSize_;
    }
    // Called on every frame of sight, not just the first, because Spotted measures the quiet time
    // from the latest call.
    if (seen && warning_) warning_->Spotted();
}

}  // namespace game
