#include "app/heap.h"

#include <cstdlib>  // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace app {

void KeepFreedHeapForReuse() {
#if defined(__GLIBC__)
    // [Units: bytes] Free memory at the top of the heap is given back only beyond this, and
    // blocks up to this size come from the heap rather than from a mapping of their own (a new
    // mapping's pages fault in again each time). Setting either also stops glibc from moving
    // the thresholds itself.
    constexpr int kKeptBytes = 256 * 1024 * 1024;
    mallopt(M_TRIM_THRESHOLD, kKeptBytes);
    mallopt(M_MMAP_THRESHOLD, kKeptBytes);
#endif
}

}  // namespace app
