// The palette engine's state.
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

void pal_reset(PalEngine &engine) {
    // The memsets over merged and default_palette below are valid only while both records stay
    // trivially copyable; a member that owns memory stops the build here.
    static_assert(std::is_trivially_copyable_v<MergedPalette>);
    static_assert(std::is_trivially_copyable_v<DefaultPalette>);
    pal_free_images(engine);
    for (ImageSlot &slot : engine.images.slot) {
        std::memset(slot.remap, 0, sizeof slot.remap);
        slot.digest = 0;
        slot.origin = {};
    }
    engine.images.count = 0;
    std::memset(&engine.merged, 0, sizeof engine.merged);
    std::memset(&engine.default_palette, 0, sizeof engine.default_palette);
    engine.target_length = 0;
    std::memset(&engine.reserved, 0, sizeof engine.reserved);
    std::memset(engine.translation, 0, sizeof engine.translation);
    // Stamps and generation both become 0, so every entry would match until a load moves the
    // generation on; look nothing up before that.
    std::memset(&engine.lookup, 0, sizeof engine.lookup);
    // Cleared member by member: a memset over the whole record would overwrite the pointer nearest
    // owns and leak its finder. The same holds for engine.map below.
    PalQualityState &quality = engine.quality;
    std::memset(quality.source, 0, sizeof quality.source);
    std::memset(quality.counts, 0, sizeof quality.counts);
    std::memset(&quality.usable, 0, sizeof quality.usable);
    quality.nearest.reset();
    std::memset(&engine.exact, 0, sizeof engine.exact);
    engine.output = {};
    std::memset(&engine.pins, 0, sizeof engine.pins);
    std::memset(&engine.slot_colours, 0, sizeof engine.slot_colours);
    std::memset(&engine.pin_run, 0, sizeof engine.pin_run);
    engine.map.quality = engine.map.dithered = 0;
    engine.map.dither = {};
    engine.map.nearest.reset();
    engine.map.distance = PalDistance::rgb;
    std::memset(engine.map.depth, 0, sizeof engine.map.depth);
}

// Visits all 40 slots whatever images.count says, so a buffer left above the current count is
// freed too; a second call finds null buffers and changes nothing.
void pal_free_images(PalEngine &engine) {
    for (ImageSlot &slot : engine.images.slot) {
        slot.buffer.reset();
        // Points into the buffer just freed, so it must not outlive it.
        slot.palette = nullptr;
        slot.size = 0;
        slot.direct = {};
    }
}
