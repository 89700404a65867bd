#pragma once
// `backstreets bake SCENE...`: bakes each scene's navigation mesh into content/navmesh/.

#include <iosfwd>

#include "app/command_line.h"

namespace app {

int RunBake(const AppOptions& options, std::ostream& out, std::ostream& err);

}  // namespace app
