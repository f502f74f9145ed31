// Key, transparent, fixed and reserved entries in a run, and the exact
// colours of outputs in formats other than PCX. palette/runner calls
// pal_keys_prepare after the images are loaded (and the length asked) and
// pal_keys_finish after the reduction or the fitting; between them the
// operations see a merged list and a default palette that leave the pinned
// entries out.
//
// The key entry: pixels of the key (every used palette index whose colour is
// engine.pins' key colour, and each slot's transparent index when its pixels
// use it) are never merged with other colours, and all go to one entry, the
// key entry, at pins.key_index when given, else at 0 for a key colour, else
// at slot order's first transparent index. Its colour is the key colour, else
// that first transparent index's colour.
//
// Fixed colours stand at their indices; an image colour exactly equal to one
// goes to it. Reserved entries take no colour in any operation. With a range,
// the operation's own colours go to entries inside it only.
//
// Exact colours: in the default mode, when no output of the run is a PCX,
// Force and Augment fit the images' 8-bit colours to the default palette's
// 8-bit colours, and Squeeze and Blend list the images' 8-bit colours
// themselves when they fit in the room; the outputs then carry them as they
// stand. Otherwise the default mode works at VGA precision as it always has.
//
// Uses: palette/state (the engine), palette/pins (the records),
// palette/reduce (the end marker), palette/operations (the kinds),
// formats/images (the output formats).
#pragma once
#include <cstdint>

#include "palette/distance.hpp"
#include "palette/operations.hpp"
#include "palette/state.hpp"

// Notes what the merge of a slot met: called by the merge for every slot in
// order with the slot's prepared palette (low bits clear) and its pixels per
// index. The slot's origin is already set.
void pal_keys_note_slot(PalEngine &engine, int index, const uint8_t *palette,
                        const int64_t histogram[256]);

// After the load of slots 0 .. images.count - 1 and the length asked: sets
// engine.pin_run for the run and leaves the engine ready for the reduction or
// fitting of the mode (quality 1: the best-quality mode; image_format as
// PalRunMode's). When the run has no key, no pin, no reserved entry for
// Squeeze or Blend, and (default mode) an output in PCX, nothing changes and
// pin_run.active stays 0: every byte is as without this step.
void pal_keys_prepare(PalEngine &engine, const PalOperation &operation, int quality,
                      int image_format);

// The streaming Blend (palette/runner), which holds no image between its
// reads, finds the key as the images stream past instead: the same entries
// as pal_keys_prepare in the best-quality mode for the same images in slots.
// pal_keys_stream_begin starts the run's record (the key colour's entry);
// pal_keys_stream_note is called for each image in order with its
// transparent index (-1: none), its 768-byte 8-bit palette and its pixels
// per index: it notes the image's key entries, clears in counts the pixels
// that take no part in the choice of colours (the key's), and returns the
// entry of the image's transparent pixels (PAL_PIN_NONE: none), to be given
// back to pal_keys_stream_place. pal_keys_stream_prepare, with the length
// asked set, is pal_keys_prepare's remaining step (no slot is seen).
void pal_keys_stream_begin(PalEngine &engine);
int pal_keys_stream_note(PalEngine &engine, int transparent, const uint8_t *palette,
                         int64_t counts[256]);
void pal_keys_stream_prepare(PalEngine &engine, const PalOperation &operation);

// After the palette's choice and pal_keys_finish, for an image put into the
// slot by palette/quality's pal_quality_place_image: the slot's pixel
// counts noted and its key's sources sent to their entries (its transparent
// pixels to transparent_entry, pal_keys_stream_note's answer) with their
// pixels left out of the best-quality mode's counts, as pal_keys_finish
// leaves a loaded slot. Touches that slot's parts only.
// Nothing when the run is not active.
void pal_keys_stream_place(PalEngine &engine, int slot, int transparent_entry);

// After the reduction or fitting: the operation's colours laid out around the
// pins (Squeeze and Blend in the default mode; the best-quality mode lays
// them out itself with pal_keys_place), every pinned source sent to its
// entry, the pins' colours in the output palette, the lengths made to cover
// them, the end marker behind, the length asked and the reserved entries as
// they were. Nothing when pin_run.active is 0.
void pal_keys_finish(PalEngine &engine, const PalOperation &operation);

// Squeeze and Blend: the output palette made of the pins and count colours,
// colours[i] at the i-th entry of the range that is neither pinned nor
// reserved (count at most pin_run.room); every other entry black. Sets the
// merged length to one past the last entry used, pin_run.usable (the fixed
// and placed entries) and, when position is not null, position[i] for each
// colour.
void pal_keys_place(PalEngine &engine, const uint8_t (*colours)[3], int count, int16_t *position);

// The fixed colours of the run (for the best-quality mode's choice): copies
// them into fixed (room for 256) and returns their number; 0 when the run is
// not active.
int pal_keys_fixed_colours(const PalEngine &engine, uint8_t (*fixed)[3]);

// THE mask of the run's entries that no nearest-colour choice and no dither
// may produce: the key entry, the entries of inputs' transparency, the
// reserved entries, the entries outside the range, and the entries that hold
// no colour of the operation (gaps of a layout). Valid from pal_keys_prepare
// on (the layout's gaps once pal_keys_place or pal_keys_finish ran). Without
// an active run: the reserved entries (engine.reserved) for Force and
// Augment, none for Squeeze and Blend. Every bit from 256 up is clear.
PalEntryMask pal_keys_blocked_mask(const PalEngine &engine, const PalOperation &operation);

// What "Well; I tried" tells of a reduction that fell short during an active
// run: the colours reached and the length asked, both with the pins (the
// fixed and key entries) counted, as the user counts them. Left as they are
// without an active run.
void pal_keys_tried_counts(const PalEngine &engine, int *reached, int *target);

// The output entry the slot's palette index is pinned to (a key's pixels,
// in the default mode a fixed colour's), or -1 when it is not pinned or the
// run is not active.
int pal_keys_pinned_entry(const PalEngine &engine, int slot, int index);

// Whether the output entry is written as it stands in every format (a pin,
// or every entry of an exact run), not through the images' exact colours.
int pal_keys_written_as_is(const PalEngine &engine, int entry);
