// The palette engine's shared state.
#include "palette/state.hpp"

#include <cstring>
#include <type_traits>

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

PalEngine pal_engine;

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

void pal_reset() {
    // The memset calls below are defined only for trivially copyable types, so a member that owns
    // memory stops the build here.
    static_assert(std::is_trivially_copyable_v<MergedPalette>);
    static_assert(std::is_trivially_copyable_v<DefaultPalette>);
    // Slots hold an owning buffer, so they are cleared field by field; zeroing them whole would
    // lose the pointer unfreed.
    pal_free_images();
    for (ImageSlot &slot : pal_engine.images.slot) {
        std::memset(slot.remap, 0, sizeof slot.remap);
        slot.digest = 0;
    }
    pal_engine.images.count = 0;
    std::memset(&pal_engine.merged, 0, sizeof pal_engine.merged);
    std::memset(&pal_engine.default_palette, 0, sizeof pal_engine.default_palette);
    pal_engine.target_length = 0;
    std::memset(&pal_engine.reserved, 0, sizeof pal_engine.reserved);
}

void pal_free_images() {
    // Covers all 40 slots, not just the first count: an earlier, larger operation may have left
    // buffers beyond it.
    for (ImageSlot &slot : pal_engine.images.slot) {
        slot.buffer.reset();
        // Points into the buffer just released, so it would dangle if kept.
        slot.palette = nullptr;
        slot.size = 0;
    }
}
