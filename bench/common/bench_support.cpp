/*
 * Replaces the program's malloc family and operator new with versions that add one to a shared
 * atomic counter and pass the request on to glibc. Releases are passed on uncounted, so the
 * difference between two AllocationCount readings is the number of requests made in between, not
 * of blocks still held. RunBenchmarks and Percentile serve the programs that report such figures.
 */
#include "bench/common/bench_support.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#include <benchmark/benchmark.h>

// glibc's own allocator entry points: the replacements below count, then call these.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);
}

namespace {

// Constant-initialised, so allocations made before main count too. Relaxed order is enough, as the
// total guards no other data.
std::atomic<long long> allocationCount{0};

void Count() {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

// Every way into the heap is counted once: malloc, calloc, realloc and the aligned forms
// (Bullet's and Detour's allocators go through malloc), and operator new, which calls glibc
// directly so that it is not counted twice.
extern "C" {
void* malloc(std::size_t size) {
    Count();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    Count();
    return __libc_calloc(count, size);
}
// Each call adds one, whether the block moves or is resized in place.
void* realloc(void* p, std::size_t size) {
    Count();
    return __libc_realloc(p, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    Count();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    Count();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    Count();
    void* p = __libc_memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
void free(void* p) {
    __libc_free(p);
}
}

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// New may not return null even for zero bytes, so 0 is asked for as 1 and a null can only mean
// failure. The nothrow forms are left to the library, whose defaults call these.
void* operator new(std::size_t size) {
    Count();
    if (void* p = __libc_malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    Count();
    if (void* p = __libc_malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The default aligned new[] calls this one, so it is counted here.
void* operator new(std::size_t size, std::align_val_t alignment) {
    Count();
    if (void* p = __libc_memalign(static_cast<std::size_t>(alignment), size ? size : 1)) return p;
    throw std::bad_alloc();
}
// __libc_free takes blocks from both __libc_malloc and __libc_memalign, so every delete can be the
// same.
void operator delete(void* p) noexcept {
    __libc_free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    __libc_free(p);
}
void operator delete[](void* p) noexcept {
    __libc_free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    __libc_free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    __libc_free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    __libc_free(p);
}

namespace bench {

long long AllocationCount() {
    return allocationCount.load(std::memory_order_relaxed);
}

// Sorts its own copy, leaving the caller's order alone. Needs at least one value, since size() - 1
// wraps on none.
double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    // Five values at 0.5 give 2.5, cut to index 2, the middle one; at 1.0 the index 5 is held to
    // 4.
    const size_t index = std::min(
        values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size())));
    return values[index];
}

int RunBenchmarks(int argc, char** argv, void (*headlineFigures)()) {
    benchmark::Initialize(&argc, argv);
    // Initialize has taken out the flags it knows, so whatever is left is a mistake and ends the
    // program before anything runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (headlineFigures) headlineFigures();
    return 0;
}

}  // namespace bench
