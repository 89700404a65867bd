#include "engine/physics/bullet_allocator.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

#include <LinearMath/btAlignedAllocator.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define BULLET_POOL_POISON(address, bytes) ASAN_POISON_MEMORY_REGION(address, bytes)
#define BULLET_POOL_UNPOISON(address, bytes) ASAN_UNPOISON_MEMORY_REGION(address, bytes)
#else
#define BULLET_POOL_POISON(address, bytes) ((void)(address), (void)(bytes))
#define BULLET_POOL_UNPOISON(address, bytes) ((void)(address), (void)(bytes))
#endif

namespace engine::physics_internal {
namespace {

// Each block starts with this header (16 bytes, so that the payload keeps malloc's
// alignment); the link is used only while the block waits in its free list, so the whole
// payload can be marked unusable there under AddressSanitizer.
struct alignas(16) BlockHeader {
    uint32_t sizeClass;  // kLargeClass: straight from malloc, freed to it
    BlockHeader* next;
};
static_assert(sizeof(BlockHeader) == 16);

constexpr size_t kSmallestBlock = 32;
constexpr size_t kClassCount = 8;  // 32, 64, ..., 4096 bytes
constexpr uint32_t kLargeClass = ~uint32_t{0};
static_assert(kSmallestBlock << (kClassCount - 1) == kBulletPooledBytes);

size_t ClassBytes(size_t sizeClass) {
    return kSmallestBlock << sizeClass;
}

uint32_t ClassFor(size_t bytes) {
    uint32_t sizeClass = 0;
    while (ClassBytes(sizeClass) < bytes) ++sizeClass;
    return sizeClass;
}

// The lists live as long as the program (never destroyed, so that Bullet objects freed by
// other statics' destructors still find them).
struct FreeLists {
    std::mutex mutex;  // Bullet may run in several threads' worlds at once (tests)
    std::array<BlockHeader*, kClassCount> heads{};
    std::array<size_t, kClassCount> made{};  // blocks of each size ever taken from malloc
    BulletAllocatorCounts counts;
};

// [Units: blocks] made ready of each size, 32 B to 4 KiB: what a City with a crowd of 3000 and
// its shots' effects has in use at once, about 1 MB in all.
constexpr std::array<size_t, kClassCount> kReservedBlocks = {512, 512, 512, 512, 256, 256, 64, 64};

FreeLists& Lists() {
    static FreeLists* lists = new FreeLists();
    return *lists;
}

}  // namespace

void* BulletAllocate(size_t bytes) {
    if (bytes > kBulletPooledBytes) {
        auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + bytes));
        if (!header) return nullptr;
        header->sizeClass = kLargeClass;
        return header + 1;
    }
    const uint32_t sizeClass = ClassFor(bytes);
    FreeLists& lists = Lists();
    {
        std::lock_guard lock(lists.mutex);
        ++lists.counts.served;
        if (BlockHeader* header = lists.heads[sizeClass]) {
            lists.heads[sizeClass] = header->next;
            BULLET_POOL_UNPOISON(header + 1, ClassBytes(sizeClass));
            return header + 1;
        }
        ++lists.counts.fromMalloc;
        ++lists.made[sizeClass];
    }
    auto* header =
        static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + ClassBytes(sizeClass)));
    if (!header) return nullptr;
    header->sizeClass = sizeClass;
    header->next = nullptr;
    return header + 1;
}

void BulletFree(void* block) {
    if (!block) return;
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    if (header->sizeClass == kLargeClass) {
        std::free(header);
        return;
    }
    FreeLists& lists = Lists();
    BULLET_POOL_POISON(block, ClassBytes(header->sizeClass));
    std::lock_guard lock(lists.mutex);
    header->next = lists.heads[header->sizeClass];
    lists.heads[header->sizeClass] = header;
}

void ReserveBulletBlocks() {
    FreeLists& lists = Lists();
    std::lock_guard lock(lists.mutex);
    for (uint32_t sizeClass = 0; sizeClass < kClassCount; ++sizeClass) {
        while (lists.made[sizeClass] < kReservedBlocks[sizeClass]) {
            auto* header =
                static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + ClassBytes(sizeClass)));
            if (!header) return;
            ++lists.made[sizeClass];
            header->sizeClass = sizeClass;
            header->next = lists.heads[sizeClass];
            lists.heads[sizeClass] = header;
            BULLET_POOL_POISON(header + 1, ClassBytes(sizeClass));
        }
    }
}

bool InstallBulletAllocator() {
    Lists();
    btAlignedAllocSetCustom(BulletAllocate, BulletFree);
    return true;
}

BulletAllocatorCounts BulletAllocatorStatistics() {
    FreeLists& lists = Lists();
    std::lock_guard lock(lists.mutex);
    return lists.counts;
}

}  // namespace engine::physics_internal
