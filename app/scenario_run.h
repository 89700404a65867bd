#pragma once
// `backstreets --headless --script FILE`: runs a scenario file and prints its JSON report;
// `--autoplay FILE` runs one the same way while a window shows it.

#include <functional>
#include <iosfwd>

#include "app/command_line.h"

namespace engine {
class Runtime;
}

namespace app {

// Called after every frame of the run (the window draws it); false stops the run.
using FramePresenter = std::function<bool(engine::Runtime& runtime)>;

// 0 when every expectation held, 1 when one failed or the file was refused. The file is
// `options.script`, or `options.autoplay` when that is set.
int RunScenarioFile(const AppOptions& options, std::ostream& out, std::ostream& err,
                    const FramePresenter& present = {});

}  // namespace app
