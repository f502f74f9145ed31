// The resource format, the two built-in resources, installing, lookups, and
// files that are not sound resources.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <allegro.h>

#include "app/startup.hpp"
#include "data/app_resource.hpp"
#include "data/font_builtin.hpp"
#include "data/system_resource.hpp"
#include "gfx/font.hpp"
#include "gfx/font_internal.hpp"
#include "gfx/workstation.hpp"
#include "tests/support/scratch.hpp"
#include "tests/support/screen.hpp"
#include "tests/support/script.hpp"
#include "tests/support/toolkit.hpp"
#include "ui/alert.hpp"
#include "ui/dialog.hpp"
#include "ui/resource.hpp"
#include "ui/resource_internal.hpp"

namespace {

// Numbers are put together byte by byte, low byte first, so the result depends neither on the
// host's byte order nor on the alignment of the pointer.
int u16(const uint8_t *p) {
    return p[0] | p[1] << 8;
}
int s16(const uint8_t *p) {
    // Links and positions are signed: the bytes FF FF give 65535 above and -1 here.
    return static_cast<int16_t>(u16(p));
}
uint32_t u32(const uint8_t *p) {
    // The upper half is made unsigned before the shift; as an int, a value with its top bit set
    // would overflow.
    return u16(p) | static_cast<uint32_t>(u16(p + 2)) << 16;
}

// The stored fields of one object record, as the tables give them.
struct StoredObject {
    int next, head, tail, type, flags, colours, font, frame, fill;
    uint32_t spec;
    int x, y, w, h;
};

// Reads a record straight from the bytes, without the loader, so the loader can be checked against
// it. The header's third field is where the records start, counted from the end of the header, and
// the number runs over the whole resource and not within a tree. Object 48 of the system block is
// at 1042 + 48 * 24 = 2194.
StoredObject stored_object(const uint8_t *block, int number) {
    const uint8_t *payload = block + RES_HEADER_SIZE;
    const uint8_t *r = payload + u16(block + 4) + RES_OBJECT_RECORD_SIZE * number;
    return {s16(r),      s16(r + 2),  s16(r + 4),  r[6],
            r[7],        r[8],        r[9],        static_cast<int8_t>(r[10]),
            r[11],       u32(r + 12), s16(r + 16), s16(r + 18),
            s16(r + 20), s16(r + 22)};
}

// Both records are flattened into arrays of 14 so that each differing field is reported by its
// name. The three lists have to keep the same order, and a field added to StoredObject has to be
// added to all of them and to the loop's limit.
void expect_object(const uint8_t *block, int number, const StoredObject &want) {
    const StoredObject got = stored_object(block, number);
    const int g[] = {got.next,    got.head, got.tail,  got.type, got.flags,
                     got.colours, got.font, got.frame, got.fill, static_cast<int>(got.spec),
                     got.x,       got.y,    got.w,     got.h};
    const int w[] = {want.next,    want.head, want.tail,  want.type, want.flags,
                     want.colours, want.font, want.frame, want.fill, static_cast<int>(want.spec),
                     want.x,       want.y,    want.w,     want.h};
    const char *names[] = {"next",  "head", "tail", "type", "flags", "colours", "font",
                           "frame", "fill", "spec", "x",    "y",     "w",       "h"};
    for (int i = 0; i < 14; i++)
        EXPECT_EQ(g[i], w[i]) << "object " << number << " " << names[i];
}

// Offsets stored in the records count from the end of the header, not from the start of the block.
const char *stored_string(const uint8_t *block, uint32_t offset) {
    return reinterpret_cast<const char *>(block + RES_HEADER_SIZE + offset);
}

// ---------------------------------------------------------------------------
// The built-in blocks as stored
// ---------------------------------------------------------------------------

TEST(SystemResourceBlock, HeaderAndTreeIndexAreAsSpecified) {
    const uint8_t *b = res_system_block();
    // The fields are the payload size, the offsets of text records, object records and tree index,
    // then the numbers of texts, objects and trees. They fit together: 1006 + 3 * 12 = 1042, 1042
    // + 62 * 24 = 2530, and 2530 + 3 * 4 = 2542.
    const int header[] = {u16(b),     u16(b + 2),  u16(b + 4), u16(b + 6),
                          s16(b + 8), s16(b + 10), s16(b + 12)};
    const int want[] = {2542, 1006, 1042, 2530, 3, 62, 3};
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(header[i], want[i]) << "header field " << i;
    EXPECT_EQ(RES_SYSTEM_BLOCK_SIZE, 14 + 2542);
    const uint8_t *index = b + RES_HEADER_SIZE + 2530;
    // An index entry is the offset of a tree's root record. From 1042 in steps of 24, the entries
    // 2194 and 2434 are objects 48 and 58.
    EXPECT_EQ(u32(index), 1042u);
    EXPECT_EQ(u32(index + 4), 2194u);
    EXPECT_EQ(u32(index + 8), 2434u);
    EXPECT_EQ(res_check(b, RES_SYSTEM_BLOCK_SIZE), 1);
}

TEST(SystemResourceBlock, StringsAndTextRecordsAreAtTheirOffsets) {
    const uint8_t *b = res_system_block();
    EXPECT_STREQ(stored_string(b, 0), std::string(18, 'x').c_str());
    // Each of these strings takes 18 characters and a terminator, so string n of the run starts at
    // 19 * n.
    EXPECT_STREQ(stored_string(b, 19 * 30), std::string(18, 'x').c_str());
    EXPECT_STREQ(stored_string(b, 605), "PCX");
    EXPECT_STREQ(stored_string(b, 708), std::string(32, 'x').c_str());
    EXPECT_STREQ(stored_string(b, 768), "Which");
    EXPECT_STREQ(stored_string(b, 814), "Select a file");
    EXPECT_STREQ(stored_string(b, 867), std::string(38, '_').c_str());
    EXPECT_STREQ(stored_string(b, 970), "*");
    EXPECT_STREQ(stored_string(b, 995), "Input: ___");
    const uint8_t *t = b + RES_HEADER_SIZE + 1006;
    // The columns are the offset of the text, the offset of the template, the valid character and
    // the stored length. The first text has 38 characters and its terminator, so its template
    // follows at 828 + 39 = 867.
    const uint32_t want[3][4] = {{828, 867, 'X', 256}, {920, 945, 'X', 128}, {991, 995, 'x', 0}};
    for (int i = 0; i < 3; i++, t += RES_TEXT_RECORD_SIZE) {
        EXPECT_EQ(u32(t), want[i][0]) << "text record " << i;
        EXPECT_EQ(u32(t + 4), want[i][1]) << "text record " << i;
        EXPECT_EQ(static_cast<uint32_t>(u16(t + 8)), want[i][2]) << "text record " << i;
        EXPECT_EQ(static_cast<uint32_t>(s16(t + 10)), want[i][3]) << "text record " << i;
    }
}

TEST(SystemResourceBlock, ObjectRecordsMatchTheTables) {
    const uint8_t *b = res_system_block();
    // number, next, head, tail, type, flags, colours, font, frame, fill, spec, x, y, w, h
    expect_object(b, 0, {-1, 1, 47, 20, 0x80, 0x10, 0, 1, 0, 0, 2, 30, 320, 200});
    // For text types spec is the offset of a text record. 1006 is the first, and the records are
    // 12 bytes long, so 1018 and 1030 further down are the second and third.
    expect_object(b, 2, {3, -1, -1, 31, 0x00, 0x01, 0, 0, 0, 1006, 8, 12, 304, 8});
    expect_object(b, 3, {4, -1, -1, 27, 0x82, 0x11, 0, 1, 0, 1, 12, 24, 24, 16});
    expect_object(b, 4, {5, -1, -1, 31, 0x00, 0x01, 0, 0, 0, 1018, 60, 32, 192, 8});
    expect_object(b, 5, {38, 6, 37, 25, 0x80, 0x10, 0, 1, 0, 0, 0, 44, 320, 136});
    expect_object(b, 6, {7, -1, -1, 28, 0x02, 0x11, 0, 0, 0, 972, 8, 4, 144, 8});
    expect_object(b, 7, {8, -1, -1, 28, 0x02, 0x11, 0, 0, 0, 0, 8, 12, 144, 8});
    // The name strings are shared out in order: object 7 has string 0, so object 22 has string 15,
    // and object 37 has string 30. Object 6 above stands apart, with a string at 972.
    expect_object(b, 22, {23, -1, -1, 28, 0x02, 0x11, 0, 0, 0, 19 * 15, 168, 4, 144, 8});
    expect_object(b, 37, {5, -1, -1, 28, 0x02, 0x11, 0, 0, 0, 19 * 30, 168, 124, 144, 8});
    expect_object(b, 38, {39, -1, -1, 28, 0x83, 0x11, 0, 1, 3, 906, 76, 184, 66, 12});
    expect_object(b, 39, {40, -1, -1, 28, 0x82, 0x11, 0, 1, 2, 913, 184, 184, 66, 12});
    expect_object(b, 41, {42, -1, -1, 28, 0x02, 0x11, 0, 0, 0, 589, 92, 22, 24, 8});
    // Type 27 keeps a character code in spec, so 4 here and 3 below are not offsets, and loading
    // must leave them alone.
    expect_object(b, 46, {47, -1, -1, 27, 0x82, 0x11, 0, 1, 0, 4, 8, 184, 16, 12});
    expect_object(b, 47, {0, -1, -1, 27, 0x8A, 0x11, 0, 1, 0, 3, 296, 184, 16, 12});
    // Links count from the root of the object's own tree, while the object numbers in these calls
    // count over the resource. A head of 1 and a tail of 9 are therefore objects 49 and 57.
    expect_object(b, 48, {-1, 1, 9, 20, 0x80, 0x10, 0, 1, 0, 0, 2, 30, 272, 104});
    expect_object(b, 49, {2, -1, -1, 28, 0x00, 0x12, 1, 0, 0, 768, 112, 4, 40, 16});
    expect_object(b, 50, {3, -1, -1, 28, 0x00, 0x11, 0, 0, 0, 774, 8, 24, 256, 8});
    expect_object(b, 51, {4, -1, -1, 28, 0x00, 0x11, 0, 0, 0, 609, 8, 36, 256, 8});
    expect_object(b, 55, {8, -1, -1, 28, 0x83, 0x11, 0, 1, 0, 807, 8, 88, 66, 12});
    expect_object(b, 57, {0, -1, -1, 28, 0x8A, 0x11, 0, 1, 0, 748, 192, 88, 66, 12});
    expect_object(b, 58, {-1, 1, 3, 20, 0x80, 0x10, 0, 1, 0, 0, 2, 30, 108, 68});
    expect_object(b, 59, {2, -1, -1, 30, 0x00, 0x01, 0, 0, 0, 1030, 16, 32, 80, 8});
    expect_object(b, 60, {3, -1, -1, 28, 0x83, 0x11, 0, 1, 0, 761, 16, 48, 66, 12});
    expect_object(b, 61, {0, -1, -1, 28, 0x08, 0x02, 1, 0, 0, 755, 28, 6, 48, 16});
}

TEST(AppResourceBlock, HeaderStringsAndTreeIndexAreAsSpecified) {
    const uint8_t *b = app_resource_block();
    const int header[] = {u16(b),     u16(b + 2),  u16(b + 4), u16(b + 6),
                          s16(b + 8), s16(b + 10), s16(b + 12)};
    // Without text records their offset equals that of the object records, 212. Then 212 + 22 * 24
    // = 740 and 740 + 2 * 4 = 748.
    const int want[] = {748, 212, 212, 740, 0, 22, 2};
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(header[i], want[i]) << "header field " << i;
    EXPECT_EQ(APP_RESOURCE_BLOCK_SIZE, 14 + 748);
    EXPECT_EQ(u32(b + RES_HEADER_SIZE + 740), 212u);
    // (548 - 212) / 24 = 14, so the first tree has 14 objects and the second has the other 8.
    EXPECT_EQ(u32(b + RES_HEADER_SIZE + 744), 548u);
    EXPECT_STREQ(stored_string(b, 13), " \x0e\x0f");
    EXPECT_STREQ(stored_string(b, 45), " File");
    EXPECT_STREQ(stored_string(b, 79), "01/01/00");
    EXPECT_STREQ(stored_string(b, 172), "Augment - Increase a palette");
    EXPECT_STREQ(stored_string(b, 201), "Thank You");
    // "Thank You" ends with its terminator at 210. This further zero byte brings the records to
    // 212, a multiple of 4.
    EXPECT_EQ(b[RES_HEADER_SIZE + 211], 0);
    EXPECT_EQ(res_check(b, APP_RESOURCE_BLOCK_SIZE), 1);
}

TEST(AppResourceBlock, ObjectRecordsMatchTheTables) {
    const uint8_t *b = app_resource_block();
    expect_object(b, 0, {-1, 1, 5, 25, 0x00, 0x00, 0, 0, 0, 0, 0, 0, -768, 200});
    expect_object(b, 1, {5, 2, 2, 20, 0x00, 0x00, 0, 0, 0, 0, 0, 0, -768, 10});
    expect_object(b, 3, {4, -1, -1, 32, 0x00, 0x01, 0, 0, 0, 13, 0, 0, 32, 11});
    expect_object(b, 5, {0, 6, 8, 25, 0x00, 0x00, 0, 0, 0, 0, 0, 11, -768, 152});
    expect_object(b, 6, {8, 7, 7, 20, 0x80, 0x10, 0, -1, 0, 0, 16, 0, 88, 8});
    expect_object(b, 8, {5, 9, 13, 20, 0x80, 0x10, 0, -1, 0, 0, 48, 0, 80, 40});
    // This object has a tail of 8 but no head. It is stored that way, and the block as a whole
    // still passes res_check above, so a tail without a head has to remain acceptable.
    expect_object(b, 10, {11, -1, 8, 28, 0x00, 0x11, 0, 0, 0, 28, 0, 8, 80, 8});
    expect_object(b, 13, {8, -1, -1, 28, 0x08, 0x01, 0, 0, 0, 60, 0, 24, 80, 8});
    expect_object(b, 14, {-1, 1, 7, 20, 0x80, 0x10, 0, 1, 0, 0, 2, 30, 284, 160});
    expect_object(b, 15, {2, -1, -1, 28, 0x00, 0x03, 1, 0, 0, 70, 96, 8, 72, 16});
    expect_object(b, 21, {0, -1, -1, 28, 0x8B, 0x11, 0, 1, 0, 201, 89, 140, 88, 12});
}

// ---------------------------------------------------------------------------
// Installing and looking up
// ---------------------------------------------------------------------------

TEST(ResInstall, ApplicationResourceRelocatesExactlyItsStringsAndTitles) {
    uint8_t *b = app_resource_block();
    // Kept for the last comparison: installing must build its objects elsewhere and leave the
    // stored offsets alone, or stored_object would read addresses instead.
    const std::vector<uint8_t> before(b, b + APP_RESOURCE_BLOCK_SIZE);
    ASSERT_EQ(res_install(b), 1);
    int relocated = 0;
    for (int i = 0; i < 22; i++) {
        TreeObject o = {};
        ASSERT_EQ(res_get_address(RES_OBJECT, i, &o), 1);
        const StoredObject s = stored_object(b, i);
        if (o.type == OBJ_TYPE_STRING || o.type == OBJ_TYPE_TITLE) {
            // Strings are not copied. The pointer leads into the block, at the header size plus
            // the stored offset, so the block has to stay in place for as long as the trees are
            // used.
            EXPECT_EQ(o.spec.string, reinterpret_cast<char *>(b + RES_HEADER_SIZE + s.spec)) << i;
            relocated++;
        } else {
            EXPECT_EQ(o.spec.value, 0u) << i;
        }
    }
    // Guards against a loop that passes because it found no strings: 15 of the 22 objects must
    // have been relocated.
    EXPECT_EQ(relocated, 15);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), b)) << "the stored block changed";
}

TEST(ResInstall, SecondInstallOfABlockKeepsTheTreesAndTheirChanges) {
    ASSERT_EQ(res_install(app_resource_block()), 1);
    ObjectTree about = nullptr, again = nullptr;
    ASSERT_EQ(res_get_address(RES_TREE, APP_TREE_ABOUT, &about), 1);
    char date[] = "03/09/00";
    char *stored_date = about[2].spec.string;
    // This change marks the tree. If the second install built the tree again, the pointer would be
    // back at the stored string.
    about[2].spec.string = date;
    ASSERT_EQ(res_install(app_resource_block()), 1);
    ASSERT_EQ(res_get_address(RES_TREE, APP_TREE_ABOUT, &again), 1);
    EXPECT_EQ(again, about);
    EXPECT_EQ(again[2].spec.string, date);
    EXPECT_STREQ(again[7].spec.string, "Thank You");
    // The array is local while the tree lives on, so the old pointer is put back before it would
    // dangle.
    about[2].spec.string = stored_date;
}

TEST(ResInstall, SystemTreesStayValidAfterTheApplicationResource) {
    // The tree pointers are fetched before the second resource goes in, because lookups answer
    // from the current resource. The pointers themselves have to stay good afterwards.
    ObjectTree filesel = nullptr, alert = nullptr, input = nullptr, menu = nullptr;
    ASSERT_EQ(res_install(res_system_block()), 1);
    ASSERT_EQ(res_get_address(RES_TREE, RES_TREE_FILESEL, &filesel), 1);
    ASSERT_EQ(res_get_address(RES_TREE, RES_TREE_ALERT, &alert), 1);
    ASSERT_EQ(res_get_address(RES_TREE, RES_TREE_INPUT, &input), 1);
    ASSERT_EQ(res_install(app_resource_block()), 1);
    ASSERT_EQ(res_get_address(RES_TREE, APP_TREE_MENU, &menu), 1);
    // The trees of a resource lie in one array, so a tree's distance from the first is its root's
    // object number.
    EXPECT_EQ(alert, filesel + 48);
    EXPECT_EQ(input, filesel + 58);
    EXPECT_EQ(alert[0].head, 1);
    EXPECT_TRUE(alert[9].flags & OBJ_FLAG_LAST);
    EXPECT_STREQ(alert[1].spec.string, "Which");
    EXPECT_STREQ(filesel[38].spec.string, "Select");
    EXPECT_EQ(filesel[46].spec.value, 4u); // the left arrow, kept through loading
    // For text types spec has become a pointer to a TextSpec whose own offsets have been turned
    // into pointers too.
    EXPECT_STREQ(input[1].spec.text->templ, "Input: ___");
    EXPECT_EQ(input[1].spec.text->valid, 'x');
    EXPECT_STREQ(menu[4].spec.string, " File");
}

TEST(ResGetAddress, ObjectAndTextLookupsCountOverTheWholeResource) {
    ASSERT_EQ(res_install(res_system_block()), 1);
    ObjectTree alert = nullptr;
    // A tree lookup hands out a pointer to the installed objects, but object and text lookups fill
    // the caller's structure. A change made to that copy does not reach the tree.
    TreeObject root = {};
    ASSERT_EQ(res_get_address(RES_TREE, RES_TREE_ALERT, &alert), 1);
    ASSERT_EQ(res_get_address(RES_OBJECT, 48, &root), 1);
    EXPECT_EQ(std::memcmp(&root, alert, sizeof root), 0);
    EXPECT_EQ(root.w, 272);
    TextSpec path = {};
    ASSERT_EQ(res_get_address(RES_TEXT, 0, &path), 1);
    EXPECT_EQ(path.length, 256);
    EXPECT_EQ(std::strlen(path.text), 38u);
    EXPECT_EQ(path.text, reinterpret_cast<char *>(res_system_block() + RES_HEADER_SIZE + 828));
    ObjectTree filesel = nullptr;
    ASSERT_EQ(res_get_address(RES_TREE, RES_TREE_FILESEL, &filesel), 1);
    // The record found by number and the one reached through the tree name the same text buffer,
    // so an edit in the dialog is visible through both.
    EXPECT_EQ(filesel[2].spec.text->text, path.text);
}

TEST(ResGetAddress, FailedLookupsLeaveTheOutputAlone) {
    ASSERT_EQ(res_install(app_resource_block()), 1);
    // A marker that is compared but not dereferenced. A failed lookup has to leave it unchanged,
    // so callers must look at the result and not at the pointer.
    ObjectTree tree = reinterpret_cast<ObjectTree>(0x1234);
    // The application resource has trees 0 and 1, so 2 is the first number past the end. Below, -1
    // tries the other end and 3 an unknown kind of lookup.
    EXPECT_EQ(res_get_address(RES_TREE, 2, &tree), 0);
    EXPECT_EQ(res_get_address(RES_TREE, -1, &tree), 0);
    EXPECT_EQ(res_get_address(3, 0, &tree), 0);
    EXPECT_EQ(tree, reinterpret_cast<ObjectTree>(0x1234));
    TreeObject o = {};
    o.x = 77;
    EXPECT_EQ(res_get_address(RES_OBJECT, 22, &o), 0);
    TextSpec t = {};
    t.length = 55;
    EXPECT_EQ(res_get_address(RES_TEXT, 0, &t), 0); // no text records here
    EXPECT_EQ(o.x, 77);
    EXPECT_EQ(t.length, 55);
}

TEST(ResFree, InstalledBlockIsNotFreed) {
    ASSERT_EQ(res_install(app_resource_block()), 1);
    // With a block installed from the program's own data this call changes nothing. For a resource
    // loaded from a file or from memory it ends the lookups, as later tests show.
    res_free();
    ObjectTree menu = nullptr;
    ASSERT_EQ(res_get_address(RES_TREE, APP_TREE_MENU, &menu), 1);
    EXPECT_STREQ(menu[3].spec.string, " \x0e\x0f");
}

// ---------------------------------------------------------------------------
// Files and blocks that are not sound resources
// ---------------------------------------------------------------------------

// A small sound resource, strings last: one text record at 0, a tree of a box,
// a string and an edit field at 12, the tree index at 84, then the strings
// "A" (88), "Name: __" (90) and the text "xy" (99), whose NUL ends the payload.
std::vector<uint8_t> small_resource() {
    // The parts add up to 102: a text record of 12, three objects of 24 reaching 84, an index
    // entry of 4 reaching 88, then strings of 2, 9 and 3 bytes. Starting from zeros also settles
    // the upper halves of the 32-bit offsets, which put16 does not write.
    std::vector<uint8_t> b(RES_HEADER_SIZE + 102, 0);
    uint8_t *p = b.data() + RES_HEADER_SIZE;
    auto put16 = [](uint8_t *at, int v) {
        at[0] = static_cast<uint8_t>(v), at[1] = static_cast<uint8_t>(v >> 8);
    };
    const int header[7] = {102, 0, 12, 84, 1, 3, 1};
    for (int i = 0; i < 7; i++)
        put16(b.data() + 2 * i, header[i]);
    put16(p + 0, 99), put16(p + 4, 90), put16(p + 8, 'X'), put16(p + 10, 3);
    // The columns are next, head, tail, type, flags and spec. The 88 is the offset of a string,
    // but the edit field's 0 is the offset of the text record. The box runs its children from 1 to
    // 2, and the edit field closes the chain by naming parent 0.
    const int rows[3][6] = {{-1, 1, 2, OBJ_TYPE_BOX, OBJ_FLAG_FRAMED, 0},
                            {2, -1, -1, OBJ_TYPE_STRING, 0, 88},
                            {0, -1, -1, OBJ_TYPE_EDIT_TEXT, OBJ_FLAG_LAST, 0}};
    for (int i = 0; i < 3; i++) {
        uint8_t *at = p + 12 + RES_OBJECT_RECORD_SIZE * i;
        put16(at, rows[i][0]), put16(at + 2, rows[i][1]), put16(at + 4, rows[i][2]);
        at[6] = static_cast<uint8_t>(rows[i][3]), at[7] = static_cast<uint8_t>(rows[i][4]);
        put16(at + 12, rows[i][5]);
        put16(at + 20, 10), put16(at + 22, 10);
    }
    put16(p + 84, 12);
    // The 14 bytes include the terminator that the compiler adds to the literal; without it "xy"
    // would have no end inside the payload.
    std::memcpy(p + 88, "A\0Name: __\0xy", 14);
    return b;
}

// One way to spoil small_resource. Each entry aims at one rule, so when its block is accepted the
// text in what names the rule that was not enforced.
struct Damage {
    const char *what;
    int at;    // byte of the block to overwrite (payload offset, or header offset when below 0)
    int value; // 16-bit value written there
    long cut;  // bytes taken off the end of the block
};

// HDR cancels the header size that damaged() adds, so HDR + 8 is byte 8 of the block. OBJ is the
// payload offset of the first object record. NO_WRITE lies above the 16-bit range because -1 and
// -2 are values that get written.
constexpr int HDR = -RES_HEADER_SIZE, OBJ = 12, NO_WRITE = 0x10000;
// The numbers break a rule by a small margin where they can. The block has 14 + 102 = 116 bytes,
// so cutting 103 leaves 13, one short of a header. Size 86 with 16 bytes cut matches the remaining
// length, but the index needs 84 to 88. Text records at 95 would end at 107, objects at 40 would
// end at 112, and five trees need 84 + 20 = 104. OBJ + 24 is the string's record, OBJ + 48 the
// edit field's; a further 12 is spec, and 2 is the head.
const Damage DAMAGES[] = {
    {"shorter than its header", 0, NO_WRITE, 103},
    {"payload shorter than size", 0, NO_WRITE, 1},
    {"size shorter than the tree index", HDR + 0, 86, 16},
    {"text records past the payload", HDR + 2, 95, 0},
    {"object records past the payload", HDR + 4, 40, 0},
    {"tree index past the payload", HDR + 6, 100, 0},
    {"negative text count", HDR + 8, -1, 0},
    {"negative object count", HDR + 10, -1, 0},
    {"too many trees", HDR + 12, 5, 0},
    {"text outside the payload", 0, 200, 0},
    {"text runs past the end of the payload", 100, 'y' | 'z' << 8, 0},
    {"string offset outside the payload", OBJ + 24 + 12, 5000, 0},
    {"edit field not on a text record", OBJ + 48 + 12, 3, 0},
    {"edit field on a record past the last", OBJ + 48 + 12, 12, 0},
    {"tree entry inside an object record", 84, 13, 0},
    {"tree entry past the last object", 84, 84, 0},
    {"child index outside the tree", OBJ + 2, 3, 0},
    {"sibling link below -1", OBJ + 24, -2, 0},
    {"sibling chain that never returns", OBJ + 24, 1, 0},
    {"chain ending in -1 instead of the parent", OBJ + 48, -1, 0},
    {"object in two chains", OBJ + 24 + 2, 2, 0},
    {"tree without a record marked last", OBJ + 48 + 7, 0, 0},
    {"edit buffer of one byte at the end of the payload", 0, 101, 0},
    {"edit buffer's stored length below its places", 10, 2, 0},
    {"edit buffer's text longer than its stored length", 0, 90, 0},
};

std::vector<uint8_t> damaged(const Damage &d) {
    std::vector<uint8_t> b = small_resource();
    if (d.value != NO_WRITE) {
        // A negative offset from HDR ends up inside the header, so HDR + 0 gives index 0.
        const size_t at = RES_HEADER_SIZE + d.at;
        b[at] = static_cast<uint8_t>(d.value);
        b[at + 1] = static_cast<uint8_t>(d.value >> 8);
    }
    // The cut comes after the write, so an entry can do both, as the one with the shortened size
    // does.
    b.resize(b.size() - d.cut);
    return b;
}

// Returns the full path so that the call can stand directly in the argument of a loader.
std::string write_file(const std::vector<uint8_t> &bytes, const char *name) {
    const std::string path = test_scratch_file(name);
    std::FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

TEST(ResCheck, SmallResourceIsSoundAndLoadsFromAFile) {
    const std::vector<uint8_t> b = small_resource();
    ASSERT_EQ(res_check(b.data(), b.size()), 1);
    ASSERT_EQ(res_read_file(write_file(b, "small.res").c_str()), 1);
    ObjectTree tree = nullptr;
    ASSERT_EQ(res_get_address(RES_TREE, 0, &tree), 1);
    EXPECT_STREQ(tree[1].spec.string, "A");
    EXPECT_STREQ(tree[2].spec.text->templ, "Name: __");
    EXPECT_STREQ(tree[2].spec.text->text, "xy");
    // The box has no text, so its spec must stay 0 and not be turned into a pointer to the start
    // of the payload.
    EXPECT_EQ(tree[0].spec.value, 0u);
    res_free();
    // A resource that came from a file is gone after res_free, and tree, fetched before, must not
    // be used any more.
    EXPECT_EQ(res_get_address(RES_TREE, 0, &tree), 0);
}

TEST(ResCheck, MalformedBlocksAreRefusedWithoutReadingPastThem) {
    for (const Damage &d : DAMAGES) {
        // Shortening a vector keeps its old capacity, so a read past the end of this one could
        // land in memory that still belongs to it and go unnoticed.
        std::vector<uint8_t> b = damaged(d);
        // An exact-size copy: a read past its end is caught by the sanitizer build.
        std::vector<uint8_t> exact(b.begin(), b.end());
        EXPECT_EQ(res_check(exact.data(), exact.size()), 0) << d.what;
    }
}

// The edit field's buffer runs from its text to the end of the payload (3
// bytes), cut to the stored length when that is above 0; a scrolling field
// takes its capacity from the stored length, so all of it must be inside.
TEST(ResCheck, EditBufferMustHoldThePlacesTheTextAndTheTerminator) {
    // The template has two places, so an editable buffer needs 3 bytes with the terminator, and
    // exactly 3 are left. A length of 40 is cut to 3 for a plain edit field, but 4 is already
    // refused for a scrolling one. Zero and -5 mean that no length is stated. The formatted text
    // passes with length 1 because it is not edited.
    struct Case {
        uint8_t type;
        int length;
        int sound;
    } cases[] = {{OBJ_TYPE_EDIT_TEXT, 3, 1},        {OBJ_TYPE_EDIT_TEXT, 0, 1},
                 {OBJ_TYPE_EDIT_TEXT, -5, 1},       {OBJ_TYPE_EDIT_TEXT, 40, 1},
                 {OBJ_TYPE_EDIT_TEXT, 2, 0},        {OBJ_TYPE_SCROLL_EDIT_TEXT, 3, 1},
                 {OBJ_TYPE_SCROLL_EDIT_TEXT, 0, 1}, {OBJ_TYPE_SCROLL_EDIT_TEXT, 4, 0},
                 {OBJ_TYPE_FORMATTED_TEXT, 1, 1}};
    for (const Case &c : cases) {
        std::vector<uint8_t> b = small_resource();
        uint8_t *p = b.data() + RES_HEADER_SIZE;
        // Changes the type of the third object, the one that refers to the text record; the rest
        // of the block stays sound.
        p[OBJ + 2 * RES_OBJECT_RECORD_SIZE + RES_OBJ_AT_TYPE] = c.type;
        // The length is a 16-bit field, low byte first, so -5 is stored as FB FF.
        p[RES_TEXT_AT_LENGTH] = static_cast<uint8_t>(c.length);
        p[RES_TEXT_AT_LENGTH + 1] = static_cast<uint8_t>(c.length >> 8);
        EXPECT_EQ(res_check(b.data(), b.size()), c.sound)
            << "type " << int{c.type} << ", length " << c.length;
    }
}

TEST(ResReadMemory, TakesACopyOfASoundBlockAndRefusesOthers) {
    std::vector<uint8_t> b = small_resource();
    // The header's size field decides where the resource ends, so a longer input is accepted. The
    // extra byte must not count as room for the text either, which the 3 below confirms.
    b.push_back(0x55); // bytes after the block are not part of it
    ASSERT_EQ(res_read_memory(b.data(), b.size()), 1);
    ObjectTree tree = nullptr;
    ASSERT_EQ(res_get_address(RES_TREE, 0, &tree), 1);
    EXPECT_STREQ(tree[2].spec.text->text, "xy");
    EXPECT_NE(tree[2].spec.text->text, reinterpret_cast<char *>(b.data() + RES_HEADER_SIZE + 99));
    // The room runs from the text to the end of the loaded payload: 102 - 99 = 3 bytes, terminator
    // included. The same text in the caller's block gives -1, because that block is not the loaded
    // copy.
    EXPECT_EQ(res_text_room(tree[2].spec.text->text), 3);
    EXPECT_EQ(res_text_room(reinterpret_cast<char *>(b.data() + RES_HEADER_SIZE + 99)), -1);
    res_free();
    EXPECT_EQ(res_get_address(RES_TREE, 0, &tree), 0);
    for (const Damage &d : DAMAGES) {
        const std::vector<uint8_t> bad = damaged(d);
        EXPECT_EQ(res_read_memory(bad.data(), bad.size()), 0) << d.what;
    }
}

// A template in a payload can grow while a dialog runs (when another field's
// text lies over it); the field still takes no more than its payload holds.
TEST(ResReadMemory, EditingStopsAtTheEndOfThePayloadWhateverTheTemplate) {
    test_screen_open(0);
    const std::vector<uint8_t> b = small_resource();
    ASSERT_EQ(res_read_memory(b.data(), b.size()), 1);
    ObjectTree tree = nullptr;
    ASSERT_EQ(res_get_address(RES_TREE, 0, &tree), 1);
    char grown[] = "Name: ________";
    // Eight places now ask for more than the 3 bytes behind the text. With the stored length at 0
    // as well, the end of the payload is the one limit left.
    tree[2].spec.text->templ = grown;
    tree[2].spec.text->length = 0;
    tree[0].flags |= OBJ_FLAG_DEFAULT;
    // The keys are queued before dlg_run, which takes them from the script while it runs.
    script_keys("abcdefghij");
    script_idle(12);
    script_key(KEY_ENTER, 13);
    dlg_run(tree, 0);
    // Ten typed characters leave the text at two. The second place ends up with the last key
    // typed, and the terminator stays in byte 101 of the payload.
    EXPECT_STREQ(tree[2].spec.text->text, "xj"); // 2 characters and the payload's last byte
    // The loaded tree still points at the local array grown, so it is given up before that array
    // goes out of scope.
    res_free();
}

TEST(ResCheck, MalformedFilesAreRefusedAndTheCurrentResourceStays) {
    // Gives the refused files something to disturb: a loader that dropped the current resource
    // before checking the new one would fail the lookup at the end.
    ASSERT_EQ(res_install(app_resource_block()), 1);
    for (const Damage &d : DAMAGES)
        EXPECT_EQ(res_read_file(write_file(damaged(d), "damaged.res").c_str()), 0) << d.what;
    // A file that cannot be opened gets the same answer as one that is unsound.
    EXPECT_EQ(res_read_file(test_scratch_file("no such file.res").c_str()), 0);
    ObjectTree about = nullptr;
    ASSERT_EQ(res_get_address(RES_TREE, APP_TREE_ABOUT, &about), 1);
    EXPECT_STREQ(about[7].spec.string, "Thank You");
}

// Reset before each load, so the count belongs to one call of res_load_file.
int fatal_calls = 0;
// Comes back to its caller, unlike the handler of the running program, so the path after the
// handler's return can be tested.
void count_fatal_call() {
    fatal_calls++;
}

// The refusal goes up through the fatal handler; when there is none, or it
// returns, the loader answers 0 after its alert and the current resource stays.
TEST(ResLoadFile, RefusedFileAlertsThenCallsTheFatalHandler) {
    test_screen_open(0);
    test_install_fonts();
    ASSERT_EQ(res_install(res_system_block()), 1);
    // The alert box works on this global tree, so it has to be looked up while the system resource
    // is current.
    ASSERT_EQ(res_get_address(RES_TREE, RES_TREE_ALERT, &alert_tree), 1);
    const std::string missing = test_scratch_file("no such file.res");
    // The cast gives both entries of the list the same pointer type; a bare nullptr would keep the
    // list's type from being deduced.
    for (void (*handler)() : {static_cast<void (*)()>(nullptr), count_fatal_call}) {
        fatal_calls = 0;
        res_set_fatal_handler(handler);
        // Clears the line left by the pass before, so the text found afterwards must come from
        // this load's alert.
        alert_tree[2].spec.string = nullptr;
        // The alert waits for a key, so Return has to be in the script before the load begins.
        script_key(KEY_ENTER, 13);
        EXPECT_EQ(res_load_file(missing.c_str()), 0);
        ASSERT_NE(alert_tree[2].spec.string, nullptr) << "no alert was shown";
        EXPECT_STREQ(alert_tree[2].spec.string, "Can't open resource!");
        EXPECT_EQ(fatal_calls, handler ? 1 : 0);
        ObjectTree tree = nullptr;
        ASSERT_EQ(res_get_address(RES_TREE, RES_TREE_ALERT, &tree), 1);
        EXPECT_EQ(tree, alert_tree); // the system resource is still the current one
    }
    // The handler is global, and a later refusal in another test would otherwise still be counted
    // here.
    res_set_fatal_handler(nullptr);
}

// Shows, at exit, the first line that the alert box was given.
void print_alert_line() {
    // The death test compares what the child process writes to stderr, so the line goes there and
    // not to stdout.
    std::fprintf(stderr, "alert line: %s\n", alert_tree[2].spec.string);
}

// Loads a file in a program set up as start-up does (its handlers included),
// with Return pressed for the alert; ends the process like res_load_file does
// on a refusal.
void load_in_program(const std::string &path) {
    test_screen_open(0);
    app_install_hooks();
    font_reset();
    font_install(gfx_handle, font_8x8_record);
    font_install(gfx_handle, font_8x16_record);
    font_install(gfx_handle, font_6x6_record);
    res_install(res_system_block());
    res_get_address(RES_TREE, RES_TREE_ALERT, &alert_tree);
    script_key(KEY_ENTER, 13);
    // Registered before the load, because a refusal ends the process inside res_load_file and
    // nothing after that call would run.
    std::atexit(print_alert_line);
    res_load_file(path.c_str());
    std::fprintf(stderr, "loaded\n");
    // Reached when the load returns. A refusal ends with code 0, so 3 tells the two outcomes
    // apart.
    std::exit(3);
}

TEST(ResLoadFileDeathTest, UnopenableOrUnsoundFileAlertsAndEndsTheProgram) {
    // In this style the child starts the test program again and runs this test from its beginning,
    // without inheriting the parent's threads. The statements before each EXPECT_EXIT therefore
    // run in the child too, the file writes included.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(load_in_program(test_scratch_file("no such file.res")),
                ::testing::ExitedWithCode(0), "alert line: Can't open resource!");
    // Entry 1 is the block with its last byte missing: the file opens but fails the check, and the
    // message is the same as for a missing file.
    const std::string damaged_path = write_file(damaged(DAMAGES[1]), "cut.res");
    EXPECT_EXIT(load_in_program(damaged_path), ::testing::ExitedWithCode(0),
                "alert line: Can't open resource!");
    const std::string sound_path = write_file(small_resource(), "sound.res");
    // The counterpart to the two refusals: with the same set-up a sound file must come back from
    // the loader, so the exits above are due to the files.
    EXPECT_EXIT(load_in_program(sound_path), ::testing::ExitedWithCode(3), "loaded");
}

} // namespace
