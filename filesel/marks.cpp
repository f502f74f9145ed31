// The marks of a choice of many files.
#include "filesel/marks.hpp"

#include <algorithm>
#include <utility>

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static bool marks_can_mark(const FileselMarks &marks, int position) {
    // The lower bound also turns away the anchor's -1, so a missing anchor can be tested like a
    // position.
    return position >= 0 && position < static_cast<int>(marks.markable.size()) &&
           marks.markable[static_cast<size_t>(position)] != 0;
}

// Marks the markable positions from a to b, whichever is first.
static void marks_mark_range(FileselMarks *marks, int a, int b) {
    // Both ends are included: a = 7 and b = 4 visit 4, 5, 6 and 7, passing over positions that
    // cannot be marked.
    for (int p = std::min(a, b); p <= std::max(a, b); p++)
        if (marks_can_mark(*marks, p)) marks->marked[static_cast<size_t>(p)] = 1;
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

void filesel_marks_reset(FileselMarks *marks, std::vector<uint8_t> markable) {
    marks->markable = std::move(markable);
    // Sized from the member because the parameter has been moved from; the other functions index
    // both vectors with one position.
    marks->marked.assign(marks->markable.size(), 0);
    marks->anchor = -1;
}

int filesel_marks_click(FileselMarks *marks, int position, int bits) {
    if (!marks_can_mark(*marks, position)) return 0;
    const size_t p = static_cast<size_t>(position);
    if (bits & FILESEL_MARK_RANGE) {
        if (!(bits & FILESEL_MARK_TOGGLE)) std::fill(marks->marked.begin(), marks->marked.end(), 0);
        // With the anchor at 5, a range click on 8 marks 5 to 8, and one on 3 then marks 3 to 5,
        // since this branch returns without moving a valid anchor.
        if (!marks_can_mark(*marks, marks->anchor)) marks->anchor = position;
        marks_mark_range(marks, marks->anchor, position);
        return 1;
    }
    if (bits & FILESEL_MARK_TOGGLE) {
        marks->marked[p] = marks->marked[p] ? 0 : 1;
    } else {
        std::fill(marks->marked.begin(), marks->marked.end(), 0);
        marks->marked[p] = 1;
    }
    // A file just unmarked by a toggle becomes the anchor too, so a range started from it marks it
    // again.
    marks->anchor = position;
    return 1;
}

int filesel_marks_all(FileselMarks *marks) {
    int count = 0;
    marks->anchor = -1;
    for (size_t p = 0; p < marks->markable.size(); p++) {
        // Any non-zero markable value is stored as 1, the only value filesel_marks_count counts.
        marks->marked[p] = marks->markable[p] ? 1 : 0;
        if (!marks->marked[p]) continue;
        if (marks->anchor < 0) marks->anchor = static_cast<int32_t>(p);
        count++;
    }
    return count;
}

int filesel_is_marked(const FileselMarks &marks, int position) {
    return position >= 0 && position < static_cast<int>(marks.marked.size()) &&
                   marks.marked[static_cast<size_t>(position)]
               ? 1
               : 0;
}

int filesel_marks_count(const FileselMarks &marks) {
    return static_cast<int>(std::count(marks.marked.begin(), marks.marked.end(), 1));
}

FileselMarksTaken filesel_marks_taken(const FileselMarks &marks, int limit) {
    FileselMarksTaken split;
    for (size_t p = 0; p < marks.marked.size(); p++) {
        if (!marks.marked[p]) continue;
        // The size is compared afresh for each mark: with limit 2, marks at 1, 4 and 6 give taken
        // 1, 4 and left_out 6.
        auto &to = static_cast<int>(split.taken.size()) < limit ? split.taken : split.left_out;
        to.push_back(static_cast<int32_t>(p));
    }
    return split;
}
