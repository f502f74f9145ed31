// Reserved entries: the lists that name them.
#include <gtest/gtest.h>

#include <vector>

#include "palette/reserve.hpp"

namespace {

std::vector<int> reserved_of(const PalReserved &reserved) {
    std::vector<int> indices;
    for (int i = 0; i < PAL_RESERVE_ENTRIES; i++)
        if (reserved.entry[i]) indices.push_back(i);
    return indices;
}

TEST(PalReserveList, IndicesRangesAndCombinations) {
    struct Case {
        const char *text;
        std::vector<int> indices;
    };
    const Case cases[] = {
        {"0", {0}},
        {"0,255", {0, 255}},
        {"250-255", {250, 251, 252, 253, 254, 255}},
        {"7,1-3,2", {1, 2, 3, 7}},
        {"9-9", {9}},
        {"007", {7}},
    };
    for (const Case &c : cases) {
        PalReserved reserved;
        ASSERT_EQ(pal_parse_reserve_list(c.text, &reserved), 1) << c.text;
        EXPECT_EQ(reserved_of(reserved), c.indices) << c.text;
        EXPECT_EQ(pal_count_reserved(reserved), static_cast<int>(c.indices.size())) << c.text;
    }
    PalReserved all;
    ASSERT_EQ(pal_parse_reserve_list("0-255", &all), 1);
    EXPECT_EQ(pal_count_reserved(all), 256);
}

TEST(PalReserveList, MalformedListsAreRefusedAndLeaveNothingReserved) {
    for (const char *text : {"", ",", "1,", ",1", "1,,2", "256", "0-256", "5-3", "-3", "3-", "1 2",
                             "1;2", "a", "1-2-3", "99999999999", "+1", "0x10"}) {
        PalReserved reserved;
        reserved.entry[4] = 1;
        EXPECT_EQ(pal_parse_reserve_list(text, &reserved), 0) << text;
        EXPECT_EQ(pal_count_reserved(reserved), 0) << text;
    }
}

} // namespace
