// Fuzz target "reserve": the --reserve list of entries, against a model
// written apart from the parser: the text split at commas, each item one
// number or two joined by one '-', every number decimal digits worth at most
// 255, a range's first end not above its last.
//
// Input: the list's text (a NUL byte ends it). Promises: the parser takes
// exactly the lists the model takes and flags exactly the model's entries;
// a refused list leaves every flag clear.
#include <cstring>
#include <string>
#include <vector>

#include "palette/reserve.hpp"
#include "tests/fuzz/fuzz.hpp"

namespace {

// The value of a string of decimal digits, or -1 when it is empty, holds
// another character or is worth more than 255.
int model_number(const std::string &digits) {
    if (digits.empty()) return -1;
    size_t first = 0;
    for (char c : digits)
        if (c < '0' || c > '9') return -1;
    while (first + 1 < digits.size() && digits[first] == '0')
        first++;
    if (digits.size() - first > 3) return -1;
    const int value = std::stoi(digits.substr(first));
    return value <= 255 ? value : -1;
}

// The entries the model reserves, or false when it refuses the text.
bool model_reserve(const std::string &text, std::vector<bool> *flags) {
    flags->assign(PAL_RESERVE_ENTRIES, false);
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const size_t dash = item.find('-');
        const int first = model_number(item.substr(0, dash));
        const int last = dash == std::string::npos ? first : model_number(item.substr(dash + 1));
        if (first < 0 || last < first) return false;
        for (int i = first; i <= last; i++)
            (*flags)[static_cast<size_t>(i)] = true;
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

} // namespace

HS_FUZZ_TARGET(reserve) {
    const std::string text(reinterpret_cast<const char *>(data),
                           strnlen(reinterpret_cast<const char *>(data), size));
    std::vector<bool> want;
    const bool taken = model_reserve(text, &want);
    PalReserved got;
    std::memset(&got, 0xA5, sizeof got);
    const int ok = pal_parse_reserve_list(text.c_str(), &got);
    if (ok != (taken ? 1 : 0)) fuzz_fail("the parser and the model disagree on the list");
    for (int i = 0; i < PAL_RESERVE_ENTRIES; i++)
        if (got.entry[i] != ((taken && want[static_cast<size_t>(i)]) ? 1 : 0))
            fuzz_fail("an entry's flag differs from the model's");
    return 0;
}
