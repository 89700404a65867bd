#pragma once
// Application: the run's own controls. Quit() asks the program to end; the frame loop that
// owns the window (or the headless loop) ends after the frame in which it was asked.

#include "engine/core/service.h"

namespace engine {

class Application : public Service {
public:
    explicit Application(Runtime&) {}

    void Quit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

private:
    bool quitRequested_ = false;
};

}  // namespace engine
