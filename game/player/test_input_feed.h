#pragma once
// For tests: an input source whose next frame is whatever the test put in it.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/input/input.h"

namespace game::testing {

class TestInputFeed : public engine::InputSource {
public:
    int screenWidth = 1080;
    int screenHeight = 1920;
    std::vector<engine::Touch> touches;
    std::vector<engine::Key> keys;
    engine::Vector3 acceleration{0.0f, 0.0f, -1.0f};

    void Sample(engine::InputFrame& frame, float) override {
        frame.screenWidth = screenWidth;
        frame.screenHeight = screenHeight;
        frame.touches = touches;
        frame.keysHeld.clear();
        for (engine::Key key : keys) frame.keysHeld.set(key);
        frame.acceleration = acceleration;
    }

    // Installs a feed as the runtime's input source; the runtime owns it.
    static TestInputFeed& Install(engine::Runtime& runtime) {
        auto feed = std::make_unique<TestInputFeed>();
        TestInputFeed& ref = *feed;
        runtime.Get<engine::Input>().SetSource(std::move(feed));
        return ref;
    }
};

inline engine::Touch MakeTouch(int finger, float x, float y, engine::TouchPhase phase) {
    engine::Touch touch;
    touch.fingerId = finger;
    touch.position = {x, y};
    touch.phase = phase;
    return touch;
}

}  // namespace game::testing
