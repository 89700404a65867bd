#pragma once
// A hash of a run's state: every live object's name, activation and world pose, and every
// class-wide static of the registered component types. Two runs that end in the same state
// give the same hash, so a replay can be checked against its recording.

#include <cstdint>
#include <string>

namespace engine {
class Runtime;
}

namespace app {

uint64_t StateHash(engine::Runtime& runtime);
std::string FormatHash(uint64_t hash);  // 16 hex digits

// What the hash is taken over, one line an object (name, activation, position and rotation
// as exact hex floats) and one a static: two builds' dumps of the same frame show where they
// part.
std::string StateDump(engine::Runtime& runtime);

}  // namespace app
