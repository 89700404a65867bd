#pragma once
// The program's entry, apart from main() so that tests can run it with a command line.

#include <iosfwd>

namespace app {

// Exit codes: 0 success; 1 a failed run (a scenario expectation, a replay mismatch, a file
// that cannot be read); 2 a bad command line.
int AppMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace app
