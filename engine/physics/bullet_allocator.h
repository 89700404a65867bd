#pragma once

#include <cstddef>

namespace engine::physics_internal {

// Bullet takes its memory (collision algorithms' child lists, contact manifold lists, the
// broadphase tree's nodes, pair caches) from this allocator: blocks of up to
// kBulletPooledBytes come from free lists of a few fixed sizes and go back to them when
// Bullet frees them, so that a steady frame (bodies starting and stopping touching, objects
// coming to rest) reuses the blocks of earlier frames instead of asking malloc. Larger blocks
// (the pools Bullet sizes up front, long arrays) go to malloc and back. Freed blocks are kept
// for the rest of the program, at most as many of each size as were ever in use at once.
//
// Installed once, before main, by the physics world's translation unit, so that no block
// Bullet takes is ever given back to the other allocator. It holds memory, not run state: a
// fresh Runtime behaves the same whatever the lists hold.
inline constexpr size_t kBulletPooledBytes = 4096;

void* BulletAllocate(size_t bytes);
void BulletFree(void* block);
bool InstallBulletAllocator();

// Fills the free lists so that of each size at least as many blocks as the table in the .cpp
// names have been made (once per program: a later call finds them made). Called as a physics
// world is made, so that the first contacts of a crowd or of shots' effects, when more blocks
// are in use at once than ever before, find them waiting instead of asking malloc in a frame.
void ReserveBulletBlocks();

// How many blocks the free lists have handed out, for all sizes, since the program started
// (reused ones included), and how many of those came new from malloc.
struct BulletAllocatorCounts {
    size_t served = 0;
    size_t fromMalloc = 0;
};
BulletAllocatorCounts BulletAllocatorStatistics();

}  // namespace engine::physics_internal
