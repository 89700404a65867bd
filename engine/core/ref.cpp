/*
 * Hands out slots for objects and takes them back, reusing freed slots through a list linked by
 * nextFree.
 */
#include "engine/core/ref.h"

namespace engine {

Handle HandleTable::Allocate(Object* target) {
    uint32_t index;
    if (freeHead_ != UINT32_MAX) {
        index = freeHead_;
        freeHead_ = slots_[index].nextFree;
    } else {
        index = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    slots_[index].target = target;
    ++live_;
    return {index, slots_[index].generation};
}

void HandleTable::Release(Handle handle) {
    if (handle.index >= slots_.size()) return;
    Slot& slot = slots_[handle.index];
    // Releasing the same handle twice stops here, because the first release moved the generation
    // on.
    if (slot.generation != handle.generation) return;
    slot.target = nullptr;
    // Generation 0 is never issued, so wrapping skips it.
    if (++slot.generation == 0) slot.generation = 1;
    slot.nextFree = freeHead_;
    freeHead_ = handle.index;
    --live_;
}

}  // namespace engine
