// PCX rewriting, output names and output files.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>

#include "palette/imageset.hpp"
#include "palette/rewrite.hpp"
#include "tests/unit/pal_test_images.hpp"

namespace {

using namespace pal_test;
using PalRewrite = Engine;

// Loads the codes into slot 0, sets the remap entries and rewrites.
static Bytes rewrite(PalEngine &engine, const Bytes &codes,
                     std::initializer_list<std::pair<int, int>> remap, bool marker = true) {
    // The remap is changed after take, which loads the slot, and before the rewrite that reads it.
    // Entries that aren't listed keep what loading gave them. The result holds the bytes behind
    // the 128-byte header.
    take(engine, 0, pcx(codes, {}, marker));
    for (const auto &[from, to] : remap)
        engine.images.slot[0].remap[from] = static_cast<int16_t>(to);
    pal_rewrite_image(engine, 0);
    return slot_data(engine, 0);
}

TEST_F(PalRewrite, IdentityRemapTurnsRunsOfOneBelow192IntoLiterals) {
    // A byte from 192 up is a run code whose low six bits are the count: 193 is a run of one and
    // 0xC4 a run of four. So 193, 7 shrinks to 7, while 193, 200 must stay, as a bare 200 would be
    // read as a run code.
    Bytes codes = {5, 193, 7, 0xC4, 9, 193, 200, 191};
    std::initializer_list<std::pair<int, int>> identity = {
        {5, 5}, {7, 7}, {9, 9}, {200, 200}, {191, 191}};
    EXPECT_EQ(rewrite(engine, codes, identity), (Bytes{5, 7, 0xC4, 9, 193, 200, 191, 12}));
    // The size covers the header, seven data bytes and the marker 12; the image's own palette is
    // no longer part of the slot.
    EXPECT_EQ(engine.images.slot[0].size, 128 + 8);
    EXPECT_EQ(engine.images.slot[0].palette, nullptr);
}

TEST_F(PalRewrite, SinglePixelsFollowTheirNewIndexAcrossTheLimitOf191) {
    // Literal 10 -> 200 needs a run of one; the run of one (193, 200) -> 10 becomes a literal.
    EXPECT_EQ(rewrite(engine, {10, 193, 200}, {{10, 200}, {200, 10}}), (Bytes{193, 200, 10, 12}));
    // 191 stays a literal, 192 needs a run of one.
    EXPECT_EQ(rewrite(engine, {1, 2}, {{1, 191}, {2, 192}}), (Bytes{191, 193, 192, 12}));
}

TEST_F(PalRewrite, LongerRunsKeepTheirCodeAndTakeTheNewIndex) {
    // 197 and 0xFF are runs of 5 and 63. The new value 250 needs no extra code, since a value byte
    // behind a run code is never read as a code itself. The run of zero, 192, keeps its code and
    // has its value remapped too.
    EXPECT_EQ(rewrite(engine, {197, 7, 0xFF, 3, 192, 4}, {{7, 250}, {3, 1}, {4, 9}}),
              (Bytes{197, 250, 0xFF, 1, 192, 9, 12}));
}

TEST_F(PalRewrite, ValueByteOnTheMarkerPlaceGivesAnOutputWithoutMarker) {
    // Without a marker the 5 lies at size - 769, where the marker would be. The run code before it
    // takes it as its value, so no byte is left to copy ahead of the palette.
    EXPECT_EQ(rewrite(engine, {1, 0xC3, 5}, {{1, 2}, {5, 6}}, /*marker=*/false),
              (Bytes{2, 0xC3, 6}));
}

TEST_F(PalRewrite, BytesBetweenTheDataAndThePaletteAreCopied) {
    // Data 1; stop at size - 769 leaves exactly one byte (the marker) to copy.
    Bytes file = pcx({1, 2, 3}, {});
    file[128 + 3] = 99; // an unusual marker value is copied as it is
    take(engine, 0, file);
    engine.images.slot[0].remap[1] = 4, engine.images.slot[0].remap[2] = 5,
    engine.images.slot[0].remap[3] = 6;
    pal_rewrite_image(engine, 0);
    EXPECT_EQ(slot_data(engine, 0), (Bytes{4, 5, 6, 99}));
}

TEST_F(PalRewrite, HeaderIsCopiedUnchanged) {
    Bytes file = pcx({1}, {});
    // The first four bytes stay as pcx made them and byte 65, the number of planes in a PCX
    // header, stays 1, because take still has to load the file. The other bytes get a pattern that
    // would reveal a changed one.
    for (int i = 4; i < 128; i++)
        file[i] = static_cast<uint8_t>(i == 65 ? 1 : i * 3);
    take(engine, 0, file);
    pal_rewrite_image(engine, 0);
    EXPECT_EQ(std::memcmp(engine.images.slot[0].buffer.get(), file.data(), 128), 0);
}

TEST_F(PalRewrite, RemapEntriesFrom256OnGoToTheNearestOfTheFirst256Colours) {
    take(engine, 0, pcx(literals({1, 2, 3}), {}));
    // Red is rounded down to even, so neighbouring entries are equal pairs: 100 and 101 both hold
    // 100. Red 101 is then one away from all of 100 to 103, and the lowest index is expected.
    for (int i = 0; i < 300; i++) {
        engine.merged.colour[i][0] = static_cast<uint8_t>(i < 256 ? i / 2 * 2 : 0);
        engine.merged.colour[i][1] = engine.merged.colour[i][2] = 0;
    }
    engine.merged.colour[280][0] = 101; // 100 (index 100) and 102 (index 102) are equally near
    engine.merged.colour[290][0] = 255; // nearest is 254 (index 254)
    engine.merged.length = 300;
    int16_t *remap = engine.images.slot[0].remap;
    remap[1] = 280, remap[2] = 290, remap[3] = 256 + 10; // colour (0,0,0) -> index 0
    // No pixel uses index 4, so its entry beyond 255 has no effect on the output.
    const int16_t unused = remap[4] = 299;
    pal_rewrite_image(engine, 0);
    // The new index 254 is above 191, so the single pixel is written as a run of one, 193, 254.
    EXPECT_EQ(slot_data(engine, 0), (Bytes{100, 193, 254, 0, 12}));
    EXPECT_EQ(remap[1], 280) << "the remap table itself is left as it is";
    EXPECT_EQ(remap[4], unused);
}

// The rewrite as the rules read, one code at a time, for comparison.
static Bytes literal_rewrite(const Bytes &file, const int16_t *remap) {
    Bytes out(file.begin(), file.begin() + 128);
    // The place of the marker, 769 bytes before the end. The loop tests it after each code, so at
    // least one code is handled, and a run that starts just before it may take the byte there as
    // its value.
    const size_t end = file.size() - 769;
    size_t at = 128;
    do {
        const uint8_t code = file[at];
        if (code >= 192 && code != 193) {
            out.push_back(code), out.push_back(uint8_t(remap[file[at + 1]] & 0xFF));
            at += 2;
            continue;
        }
        // A literal and a run of one are the same thing here, a single pixel; the new index alone
        // decides which form it gets.
        const int e = remap[code == 193 ? file[at + 1] : code];
        if (e > 191) out.push_back(193);
        out.push_back(uint8_t(e));
        at += code == 193 ? 2 : 1;
    } while (at < end);
    // Copies the bytes from the stopping place up to the palette: the marker, or in a file without
    // one the last literal, which stays unmapped. If a run took that byte as its value, the range
    // is empty.
    out.insert(out.end(), file.begin() + at, file.end() - 768);
    return out;
}

TEST_F(PalRewrite, RewriteMatchesTheRulesCodeByCodeOnRandomData) {
    uint32_t state = 99;
    // Returns the top eight bits of the state, since the low bits of such a generator repeat after
    // short periods. The fixed start makes each run identical.
    auto next = [&state] { return state = state * 1664525u + 1013904223u, state >> 24; };
    for (int round = 0; round < 200; round++) {
        Bytes codes;
        // next gives 0 to 255, so n is 2 to 257.
        const int n = 2 + int(next() % 300);
        for (int k = 0; k < n; k++)
            codes.push_back(uint8_t(next() % 4 == 0 ? 192 + next() % 64 : next()));
        const bool marker = next() % 2;
        const Bytes file = pcx(codes, {}, marker);
        take(engine, 0, file);
        // Set after take, which would otherwise leave the remap of the loaded image.
        for (int16_t &e : engine.images.slot[0].remap)
            e = int16_t(next() % 256);
        const Bytes expected = literal_rewrite(file, engine.images.slot[0].remap);
        pal_rewrite_image(engine, 0);
        const ImageSlot &slot = engine.images.slot[0];
        ASSERT_EQ(Bytes(slot.buffer.get(), slot.buffer.get() + slot.size), expected)
            << "round " << round;
    }
}

TEST(PalOutputName, SlotsAreNamedByDigitsThenLettersThenSigns) {
    const struct {
        const char *label;
        int slot;
        const char *name;
    } cases[] = {{"Squoze", 0, "S1.pcx"},    {"Blended", 8, "B9.pcx"},  {"Blended", 9, "BA.pcx"},
                 {"Blended", 12, "BD.pcx"},  {"Blended", 34, "BZ.pcx"}, {"Blended", 35, "B[.pcx"},
                 {"Blended", 36, "B\\.pcx"}, {"Forced", 39, "F_.pcx"},  {"Augmented", 1, "A2.pcx"}};
    // The label gives its first letter. Slots 0 to 8 become the digits 1 to 9; from 9 on the sign
    // is 'A' + slot - 9 in ASCII, so 34 gives Z and 35 to 39 run on through the signs behind it up
    // to the underscore.
    for (const auto &c : cases) {
        char name[PAL_OUTPUT_NAME_SIZE];
        pal_output_name(name, c.label, c.slot);
        EXPECT_STREQ(name, c.name) << c.label << " " << c.slot;
    }
}

// Entries of the folder, hidden ones (such as temporary files) included.
static int count_entries(const std::string &folder) {
    // The folder must exist. The bool of the comparison is added as 0 or 1, which leaves out the
    // folder itself and its parent.
    DIR *dir = opendir(folder.c_str());
    int n = 0;
    while (dirent *entry = readdir(dir))
        n += std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0;
    closedir(dir);
    return n;
}

TEST_F(PalRewrite, OutputFileHoldsTheRewrittenImageAndTheFirst256MergedColours) {
    TempFolder folder;
    take(engine, 0, pcx(literals({1, 2}), {{}, {4, 8, 12}, {16, 20, 24}}));
    PalFailure failure = {};
    const std::string path = folder.file("B1.pcx");
    write_text(path, "old contents");
    ASSERT_EQ(pal_write_image_to(engine, 0, path.c_str(), &failure), 1) << failure.reason;
    const Bytes out = read_file(path);
    ASSERT_EQ(out.size(), 128u + 3 + 768);
    // The pixels held 1 and 2 and now hold 0 and 1, their places in the merged palette; 12 is the
    // marker in front of it.
    EXPECT_EQ(Bytes(out.begin() + 128, out.begin() + 131), (Bytes{0, 1, 12}));
    EXPECT_EQ(std::memcmp(out.data() + 131, engine.merged.colour, 768), 0);
    EXPECT_EQ(count_entries(folder.path), 1) << "no temporary file is left";
}

TEST_F(PalRewrite, ReplacedFileKeepsItsModeAndALinkIsFollowed) {
    TempFolder folder;
    write_text(folder.file("real.pcx"), "old");
    chmod(folder.file("real.pcx").c_str(), 0640);
    // The link's target is relative, so it is resolved from the folder that holds the link.
    ASSERT_EQ(symlink("real.pcx", folder.file("link.pcx").c_str()), 0);
    take(engine, 0, pcx(literals({1}), {}));
    PalFailure failure = {};
    ASSERT_EQ(pal_write_image_to(engine, 0, folder.file("link.pcx").c_str(), &failure), 1)
        << failure.reason;
    struct stat info;
    // lstat describes the link itself, while stat below follows it to the file whose mode must
    // have survived the replacement.
    ASSERT_EQ(lstat(folder.file("link.pcx").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link stays a link";
    ASSERT_EQ(stat(folder.file("real.pcx").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(read_file(folder.file("real.pcx")).size(), 128u + 2 + 768);
}

TEST_F(PalRewrite, FailedWriteNamesTheFileAndLeavesNothingBehind) {
    TempFolder folder;
    take(engine, 0, pcx(literals({1}), {}));
    write_text(folder.file("plain"), "keep");
    PalFailure failure = {};
    // The path uses a plain file as if it were a folder, so the system reports ENOTDIR.
    const std::string under_file = folder.file("plain/B1.pcx");
    EXPECT_EQ(pal_write_image_to(engine, 0, under_file.c_str(), &failure), 0);
    EXPECT_EQ(failure.kind, PAL_FAILURE_SYSTEM);
    EXPECT_EQ(under_file, failure.file);
    EXPECT_STREQ(failure.reason, std::strerror(ENOTDIR));

    // A folder in the target's place: it stays, and the temporary file goes.
    mkdir(folder.file("B2.pcx").c_str(), 0755);
    // The slot is loaded afresh, so the second attempt doesn't depend on what the first one left
    // in it.
    take(engine, 0, pcx(literals({1}), {}));
    EXPECT_EQ(pal_write_image_to(engine, 0, folder.file("B2.pcx").c_str(), &failure), 0);
    EXPECT_STREQ(failure.reason, std::strerror(EISDIR));
    // The two entries are the plain file and the folder B2.pcx; a leftover temporary file would
    // make three.
    EXPECT_EQ(count_entries(folder.path), 2);
    EXPECT_EQ(read_file(folder.file("plain")), (Bytes{'k', 'e', 'e', 'p'}));
}

// The streamed output is the rewritten one byte for byte, for data that
// ends on the marker's place or before it, and for data that spans many
// pieces (runs of one that become literals, literals that become runs of
// one, long runs); the slot stays as loaded.
TEST_F(PalRewrite, StreamedOutputIsTheRewrittenOneAndTheSlotStaysAsLoaded) {
    Bytes noisy;
    for (int i = 0; i < 300000; i++) {
        // 79 is odd, so v passes through all 256 values before it repeats. Values from 192 up must
        // follow a run code, or they would be read as one; a fifth of the others get one too. The
        // counts i % 64 include runs of zero and one, and the data comes to about 420,000 bytes.
        const int v = (i * 79) % 256;
        if (v >= 192 || i % 5 == 0)
            noisy.insert(noisy.end(),
                         {static_cast<uint8_t>(0xC0 | (i % 64)), static_cast<uint8_t>(v)});
        else
            noisy.push_back(static_cast<uint8_t>(v));
    }
    struct Case {
        const char *what;
        Bytes codes;
        bool marker;
    };
    // In the second case the run code 0xC3 stands on the marker's place itself, so it is copied as
    // it is and the first palette byte is not taken as its value.
    const Case cases[] = {
        {"a few codes", {5, 193, 7, 0xC4, 9, 193, 200, 191}, true},
        {"a run code as the last data byte", {4, 0xC3}, false},
        {"many pieces", noisy, true},
    };
    TempFolder folder;
    for (const Case &c : cases) {
        const Bytes file = pcx(c.codes, {{4, 8, 12}, {16, 20, 24}}, c.marker);
        // A shift of 0 keeps the indices and just turns runs of one below 192 into literals. With
        // 100, the values 92 to 155 move above 191 and those from 156 up wrap round to 0 to 99, so
        // single pixels change form in both directions.
        for (int16_t shift : {0, 100}) {
            // Loaded anew for each shift, because pal_write_image_to at the end of the previous
            // pass has rewritten the slot.
            take(engine, 0, file);
            for (int v = 0; v < 256; v++)
                engine.images.slot[0].remap[v] = static_cast<int16_t>((v + shift) % 256);
            PalFailure failure = {};
            ASSERT_EQ(pal_stream_image_to(engine, 0, folder.file("streamed.pcx").c_str(), &failure),
                      1)
                << failure.reason;
            // This must come before pal_write_image_to, which doesn't leave the slot as loaded.
            EXPECT_EQ(slot_data(engine, 0), Bytes(file.begin() + FMT_PCX_HEADER_SIZE, file.end()))
                << c.what << ": the slot is as loaded";
            ASSERT_EQ(pal_write_image_to(engine, 0, folder.file("rewritten.pcx").c_str(), &failure),
                      1);
            EXPECT_EQ(read_file(folder.file("streamed.pcx")),
                      read_file(folder.file("rewritten.pcx")))
                << c.what << " shift " << shift;
        }
    }
}

} // namespace
