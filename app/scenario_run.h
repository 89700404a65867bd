#pragma once
// `backstreets --headless --script FILE`: runs a scenario file and prints its JSON report.

#include <iosfwd>

#include "app/command_line.h"

namespace app {

// 0 when every expectation held, 1 when one failed or the file was refused.
int RunScenarioFile(const AppOptions& options, std::ostream& out, std::ostream& err);

}  // namespace app
