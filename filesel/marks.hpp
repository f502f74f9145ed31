// The files marked in the selector's listing when one choice may take many:
// which positions of the shown list are marked, and how clicks, Ctrl and
// Shift, and "All" change them. Plain rules on a record of the caller's; the
// selector keeps one for its listing and draws the marked slots.
//
// Uses: nothing.
#pragma once
#include <cstdint>
#include <vector>

// How a click changes the marks (either, both or neither of the bits).
constexpr int FILESEL_MARK_TOGGLE = 1; // Ctrl: the clicked file changes, the others stay
constexpr int FILESEL_MARK_RANGE = 2;  // Shift: the files from the anchor to the clicked one

struct FileselMarks {
    std::vector<uint8_t> markable; // per shown position: 1 for a file that can be chosen
    std::vector<uint8_t> marked;   // per shown position: 1 when marked
    int32_t anchor = -1;           // where a range starts: the last position clicked, or -1
};

// Starts over for a new shown list: none marked, no anchor; position p can be
// marked when markable[p] is not 0.
void filesel_marks_reset(FileselMarks *marks, std::vector<uint8_t> markable);

// A click on position (outside the list or not markable: nothing changes, 0).
// Without bits the clicked file alone is marked; FILESEL_MARK_TOGGLE turns
// its mark over and keeps the others; FILESEL_MARK_RANGE marks the markable
// files from the anchor to it (both ends included) in place of the others,
// and with FILESEL_MARK_TOGGLE too adds them to the others. Every click but a
// range's makes the position the anchor; a range keeps it, and a range
// without one is the clicked file alone, which becomes the anchor. Returns 1
// when the click counted.
int filesel_marks_click(FileselMarks *marks, int position, int bits);

// Marks every markable position; the anchor becomes the first of them.
// Returns how many are marked.
int filesel_marks_all(FileselMarks *marks);

// Whether position is marked (0 outside the list).
int filesel_is_marked(const FileselMarks &marks, int position);

// How many are marked.
int filesel_marks_count(const FileselMarks &marks);

// The marked positions in their listed order, split at the limit: the first
// limit of them taken (none for a limit below 1), the rest left out.
struct FileselMarksTaken {
    std::vector<int32_t> taken, left_out;
};
FileselMarksTaken filesel_marks_taken(const FileselMarks &marks, int limit);
