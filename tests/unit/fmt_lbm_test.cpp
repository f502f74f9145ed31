// The LBM codec against netpbm (ppmtoilbm writes ILBM fixtures, ilbmtoppm
// decodes ILBM files; neither Pillow nor ImageMagick reads IFF pictures) and
// hand-made PBM and ILBM files: what they hold is read, what it writes reads
// back, damaged files are refused with a reason.
#include <gtest/gtest.h>

#include <string>

#include "formats/byteorder.hpp"
#include "formats/lbm.hpp"
#include "tests/unit/fmt_codec_support.hpp"

namespace {

using namespace fmt_test;

// The fields of an LBM made here.
struct LbmSpec {
    // The defaults describe an uncompressed 8-plane PBM without a mask and 0 by 0 in size, so a
    // test sets just the fields it is about. type must hold at least four characters, because
    // lbm_file copies four from it.
    const char *type = "PBM ";
    uint16_t width = 0, height = 0;
    uint8_t planes = 8, masking = FMT_LBM_MASK_NONE, compression = FMT_LBM_COMPRESSION_NONE;
    // lbm_file writes this whatever the masking. With FMT_LBM_MASK_NONE the reader is expected to
    // report -1, even though the field then holds index 0.
    uint16_t transparent = 0;
    Bytes cmap = {};  // 3 bytes an entry
    Bytes extra = {}; // whole chunks before the BODY
    Bytes body = {};
};

// Appends one IFF chunk: a four-character id, the big-endian length, the data, and a zero byte if
// the length is odd. The length leaves out that pad, so 7 bytes of data take 8 + 7 + 1 = 16 bytes
// in the file but announce 7.
void put_chunk(Bytes &out, const char *id, const Bytes &data) {
    out.insert(out.end(), id, id + 4);
    fmt_put_be32(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() % 2) out.push_back(0);
}

// Builds the file from the inside out: the 20 bytes of the BMHD first, then the form's type and
// chunks, and last the FORM around them, since put_chunk needs the finished data to write its
// length. Nothing is checked, so a spec may contradict itself; the tests of damaged files rely on
// that. The type lies at offset 8, the BMHD id at 12 and its data at 20 to 39.
Bytes lbm_file(const LbmSpec &s) {
    Bytes bmhd;
    fmt_put_be16(bmhd, s.width);
    fmt_put_be16(bmhd, s.height);
    fmt_put_be32(bmhd, 0);
    bmhd.insert(bmhd.end(), {s.planes, s.masking, s.compression, 0});
    fmt_put_be16(bmhd, s.transparent);
    bmhd.insert(bmhd.end(), {10, 11});
    fmt_put_be16(bmhd, 320);
    fmt_put_be16(bmhd, 200);
    Bytes form(s.type, s.type + 4);
    put_chunk(form, "BMHD", bmhd);
    // An empty cmap still gives a CMAP chunk, of length 0, and the reader is expected to treat
    // that like a file without one.
    put_chunk(form, "CMAP", s.cmap);
    form.insert(form.end(), s.extra.begin(), s.extra.end());
    put_chunk(form, "BODY", s.body);
    Bytes file;
    put_chunk(file, "FORM", form);
    return file;
}

// Flattens a palette into the three bytes per entry that a CMAP stores, both to fill a spec and to
// compare a palette that was read with the stored bytes.
Bytes cmap_of(const std::vector<FmtRgb8> &palette) {
    Bytes cmap;
    for (const FmtRgb8 &c : palette)
        cmap.insert(cmap.end(), {c.r, c.g, c.b});
    return cmap;
}

// Reads a file that must be accepted. A refusal is recorded with its reason but does not stop the
// caller, which then goes on with whatever the image holds. form may be left out when the test
// does not look at it.
FmtIndexedImage read_lbm(const Bytes &bytes, FmtLbmForm *form = nullptr) {
    FmtIndexedImage image;
    const char *reason = "";
    EXPECT_EQ(fmt_lbm_read(bytes.data(), bytes.size(), &image, form, &reason), 1) << reason;
    return image;
}

using LbmFile = CodecTest;

// Uses netpbm as a second, independent decoder, so that a mistake shared by the reader and the
// writer here does not go unnoticed.
class LbmNetpbm : public CodecTest {
  protected:
    // ilbmtoppm's decoding of the file, as 8-bit RGB.
    Bytes netpbm_rgb(const std::string &file) {
        // The decoded picture is placed beside its source, so the name follows from the file's own
        // and two files of one test do not overwrite each other. The path is put in single quotes
        // for the shell and must not contain one itself.
        const std::string ppm = file + ".ppm";
        EXPECT_EQ(shell("ilbmtoppm '" + file + "' > '" + ppm + "' 2>/dev/null"), 0) << file;
        return magick_rgb(ppm);
    }
};

// Compares twice: with ilbmtoppm's decoding of the same file, and with the picture ppmtoilbm was
// given. The width of 21 is not a multiple of 16, so a plane's row takes 4 bytes, of which the
// last 11 bits are padding that must not turn up as pixels.
TEST_F(LbmNetpbm, IlbmFilesOfNetpbmReadAsItDecodesThem) {
    const struct {
        int colours, planes;
        bool compressed;
    } cases[] = {{2, 1, true},  {9, 5, true},   {9, 5, false},
                 {30, 5, true}, {200, 8, true}, {200, 8, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.colours) + " colours, " + std::to_string(c.planes) +
                     " planes");
        const std::string ppm = magick_fixture("rose: -crop 21x9+20+10 +repage -colors " +
                                                   std::to_string(c.colours) + " -depth 8 ppm:",
                                               "in.ppm");
        const std::string file = path("in.lbm");
        // -fixplanes sets the number of planes apart from the number of colours: 9 colours would
        // fit in 4 planes, yet are stored in 5. A failure ends the test here, since there would be
        // no file to read.
        ASSERT_EQ(shell("ppmtoilbm -fixplanes " + std::to_string(c.planes) +
                        (c.compressed ? " -compress" : " -nocompress") + " '" + ppm + "' > '" +
                        file + "' 2>/dev/null"),
                  0);
        const Bytes bytes = read_bytes(file);
        EXPECT_TRUE(fmt_lbm_is(bytes.data(), bytes.size()));
        FmtLbmForm form;
        const FmtIndexedImage image = read_lbm(bytes, &form);
        EXPECT_EQ(form.kind, FmtLbmKind::ilbm);
        EXPECT_EQ(form.planes, c.planes);
        EXPECT_EQ(form.compressed, c.compressed);
        EXPECT_EQ(image.width, 21);
        EXPECT_EQ(image.height, 9);
        EXPECT_EQ(to_rgb(image), netpbm_rgb(file));
        EXPECT_EQ(to_rgb(image), magick_rgb(ppm));
    }
}

TEST(LbmRead, PbmFilesGiveTheirBytesAndTheirPaletteAsStored) {
    // 3 by 2, rows padded to 4 bytes (even); a CMAP of 6-bit-looking values.
    const Bytes cmap = {0, 0, 0, 63, 0, 0, 0, 63, 0, 10, 20, 30};
    const LbmSpec plain = {.width = 3, .height = 2, .cmap = cmap, .body = {1, 2, 3, 0, 3, 3, 0, 0}};
    // The same in ByteRun1: a literal of 3 and the pad, a repeat of 2, a
    // literal of 2, a no-op.
    LbmSpec packed = plain;
    packed.compression = FMT_LBM_COMPRESSION_BYTERUN1;
    // The control byte 3 announces 4 literal bytes, 0xFF is -1 and repeats the next byte twice, 1
    // announces 2 literals and 0x80 yields nothing. That unpacks to 1 2 3 0 3 3 0 0, the plain
    // body.
    packed.body = {3, 1, 2, 3, 0, 0xFF, 3, 1, 0, 0, 0x80};
    for (const LbmSpec &spec : {plain, packed}) {
        FmtLbmForm form;
        const FmtIndexedImage image = read_lbm(lbm_file(spec), &form);
        EXPECT_EQ(form.kind, FmtLbmKind::pbm);
        EXPECT_EQ(form.compressed, spec.compression == FMT_LBM_COMPRESSION_BYTERUN1);
        EXPECT_EQ(image.pixels, (Bytes{1, 2, 3, 3, 3, 0}));
        // The value 63 must stay 63: a CMAP is not widened from 6 to 8 bits, however small its
        // values are.
        EXPECT_EQ(cmap_of(image.palette), cmap);
        EXPECT_EQ(image.transparent, -1);
    }
    LbmSpec transparent = plain;
    transparent.masking = FMT_LBM_MASK_TRANSPARENT;
    transparent.transparent = 2;
    EXPECT_EQ(read_lbm(lbm_file(transparent)).transparent, 2);
}

// Half-brite stores 32 colours but uses 6 planes, and index 32 + i means colour i at half its
// brightness. The writer supplies the plane data, which is then wrapped in a new file with the
// short CMAP and the CAMG chunk.
TEST_F(LbmNetpbm, ExtraHalfBriteAddsTheHalvesOfItsColours) {
    FmtIndexedImage image = test_image(16, 4, 64);
    image.palette.resize(32);
    for (uint8_t &p : image.pixels)
        p = uint8_t(p % 64);
    FmtIndexedImage base = image;
    base.palette.resize(64, FmtRgb8{0, 0, 0}); // only to write 6 planes
    Bytes written;
    // Index values up to 63 need 6 planes and a palette of 64, so the black entries let the writer
    // accept the picture. The read-back of this file gives the pixels expected later.
    ASSERT_EQ(fmt_lbm_write(base, {.kind = FmtLbmKind::ilbm, .planes = 6, .compressed = true},
                            &written, nullptr),
              1);
    // The same planes with a CMAP of 32 and the extra half-brite mode.
    FmtIndexedImage read = read_lbm(written);
    LbmSpec spec = {.type = "ILBM",
                    .width = 16,
                    .height = 4,
                    .planes = 6,
                    .compression = FMT_LBM_COMPRESSION_BYTERUN1,
                    .cmap = cmap_of(image.palette)};
    Bytes camg;
    // The mode is a big-endian 32-bit word, here 0x00000080, the half-brite bit.
    put_chunk(camg, "CAMG", {0, 0, 0, 0x80});
    spec.extra = camg;
    // The BODY of the written file, found by its id.
    const std::string text(written.begin(), written.end());
    const size_t at = text.find("BODY");
    ASSERT_NE(at, std::string::npos);
    // The length follows the four-byte id and the data starts 8 bytes after it. Taking the stated
    // length leaves out a pad byte, which put_chunk adds again if it is needed.
    const uint32_t length = fmt_be32(&written[at + 4]);
    spec.body = Bytes(written.begin() + std::ptrdiff_t(at + 8),
                      written.begin() + std::ptrdiff_t(at + 8 + length));
    const std::string file = path("ehb.lbm");
    write_bytes(file, lbm_file(spec));
    const FmtIndexedImage ehb = read_lbm(read_bytes(file));
    ASSERT_EQ(ehb.palette.size(), 64u);
    EXPECT_EQ(ehb.pixels, read.pixels);
    for (size_t i = 0; i < 32; i++) {
        EXPECT_EQ(ehb.palette[i], image.palette[i]);
        // Halving is a shift that drops the lowest bit, so 255 becomes 127.
        EXPECT_EQ(ehb.palette[32 + i].r, image.palette[i].r >> 1);
        EXPECT_EQ(ehb.palette[32 + i].g, image.palette[i].g >> 1);
        EXPECT_EQ(ehb.palette[32 + i].b, image.palette[i].b >> 1);
    }
    EXPECT_EQ(to_rgb(ehb), netpbm_rgb(file));
}

struct WriteCase {
    FmtLbmKind kind;
    int planes; // asked for
    bool compressed;
    int colours;
    // Can exceed planes when the colours need more: 20 colours asked for in 2 planes are written
    // in 5, since 2 to the 4th is 16 and 2 to the 5th is 32.
    int written_planes;
};

// Joins the fixture that runs netpbm with the parameter interface, so that one test body serves
// the whole list of WriteCase values.
class LbmWrite : public LbmNetpbm, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(LbmWrite, ReadsBackHereAndInNetpbm) {
    const WriteCase &c = GetParam();
    // The odd width of 37 forces row padding in both kinds. The transparent index is half the
    // number of colours, for example 128 of 256, and so lies inside the palette.
    const FmtIndexedImage image = test_image(37, 11, c.colours, int16_t(c.colours / 2));
    const FmtLbmForm asked = {.kind = c.kind, .planes = c.planes, .compressed = c.compressed};
    Bytes out;
    const char *reason = "";
    ASSERT_EQ(fmt_lbm_write(image, asked, &out, &reason), 1) << reason;
    FmtLbmForm form;
    const FmtIndexedImage again = read_lbm(out, &form);
    EXPECT_EQ(again.pixels, image.pixels);
    EXPECT_EQ(again.palette, image.palette);
    EXPECT_EQ(again.transparent, image.transparent);
    EXPECT_EQ(form.kind, c.kind);
    EXPECT_EQ(form.planes, c.written_planes);
    EXPECT_EQ(form.compressed, c.compressed);
    // The FORM's length counts what follows the id and the length itself, hence 8 less than the
    // file.
    EXPECT_EQ(fmt_be32(&out[4]), out.size() - 8);
    // Restricted to ILBM because the outside check goes through ilbmtoppm.
    if (c.kind == FmtLbmKind::ilbm) {
        const std::string file = path("out.lbm");
        write_bytes(file, out);
        EXPECT_EQ(netpbm_rgb(file), to_rgb(image));
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, LbmWrite,
                         ::testing::Values(WriteCase{FmtLbmKind::pbm, 8, true, 256, 8},
                                           WriteCase{FmtLbmKind::pbm, 8, false, 3, 8},
                                           WriteCase{FmtLbmKind::ilbm, 5, true, 20, 5},
                                           WriteCase{FmtLbmKind::ilbm, 5, false, 32, 5},
                                           WriteCase{FmtLbmKind::ilbm, 2, true, 20, 5},
                                           WriteCase{FmtLbmKind::ilbm, 1, true, 2, 1},
                                           WriteCase{FmtLbmKind::ilbm, 8, true, 256, 8}));

TEST(LbmWriter, UncompressedPbmRowsArePaddedToAnEvenLength) {
    const FmtIndexedImage image = test_image(3, 2, 5);
    Bytes out;
    ASSERT_EQ(fmt_lbm_write(image, {.kind = FmtLbmKind::pbm, .planes = 8, .compressed = false},
                            &out, nullptr),
              1);
    // Two rows of 3 pixels and a pad byte make 8 bytes. The BODY is expected to be the last chunk,
    // so these bytes end the file, and its id starts 16 bytes from the end: 4 for the id, 4 for
    // the length, 8 of data.
    const Bytes body(out.end() - 8, out.end());
    const Bytes rows = {image.pixels[0], image.pixels[1], image.pixels[2], 0,
                        image.pixels[3], image.pixels[4], image.pixels[5], 0};
    EXPECT_EQ(body, rows);
    EXPECT_EQ(std::string(out.end() - 16, out.end() - 12), "BODY");
}

TEST(LbmRead, DamagedFilesAreRefusedWithTheirReason) {
    const Bytes cmap4 = cmap_of(test_image(1, 1, 4).palette);
    // Two planes of 2 bytes for 2 lines make 8 bytes. 0x55 in both planes gives the indices 0 and
    // 3 in turn, so the picture needs the full CMAP of 4 colours.
    const LbmSpec good = {.type = "ILBM",
                          .width = 16,
                          .height = 2,
                          .planes = 2,
                          .cmap = cmap4,
                          .body = Bytes(8, 0x55)};
    const Bytes whole = lbm_file(good);
    ASSERT_EQ(read_lbm(whole).pixels.size(), 32u);
    // Changes a copy of the good spec, so a case differs from a readable file in what its lambda
    // sets. The chunk lengths are computed afterwards and fit the changed data.
    auto with = [&](auto change) {
        LbmSpec spec = good;
        change(spec);
        return lbm_file(spec);
    };
    // Keeps the first bytes of the finished file, so the lengths written in it still speak of the
    // whole.
    auto cut = [&](size_t size) {
        return Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(size));
    };
    Bytes no_body = whole;
    no_body[whole.size() - 16] = 'X'; // BODY becomes XODY, a chunk that is skipped
    Bytes camg;
    put_chunk(camg, "CAMG", {0, 0, 0x08, 0});
    const struct {
        const char *name;
        Bytes bytes;
        const char *reason;
    } cases[] = {
        {"empty", {}, "LBM: not an IFF PBM or ILBM file"},
        {"another form", with([](LbmSpec &s) { s.type = "8SVX"; }),
         "LBM: not an IFF PBM or ILBM file"},
        {"cut in the BMHD", cut(30), "LBM: a chunk runs past the end of the file"},
        {"cut in the BODY", cut(whole.size() - 3), "LBM: a chunk runs past the end of the file"},
        {"no BMHD",
         [&] {
             // Offset 12 is the first letter of the BMHD id, after FORM, its length and the type.
             Bytes b = whole;
             b[12] = 'X';
             return b;
         }(),
         "LBM: no BMHD chunk of 20 bytes"},
        {"no CMAP", with([](LbmSpec &s) { s.cmap.clear(); }), "LBM: no CMAP chunk (a palette)"},
        {"no BODY", no_body, "LBM: no BODY chunk"},
        {"24 planes", with([](LbmSpec &s) { s.planes = 24; }),
         "LBM: not 1 to 8 bit planes (truecolour comes later)"},
        {"no planes", with([](LbmSpec &s) { s.planes = 0; }),
         "LBM: not 1 to 8 bit planes (truecolour comes later)"},
        {"a mask plane", with([](LbmSpec &s) { s.masking = FMT_LBM_MASK_PLANE; }),
         "LBM: a mask plane is not read"},
        {"compression 2", with([](LbmSpec &s) { s.compression = 2; }),
         "LBM: a compression other than none or ByteRun1"},
        {"HAM", with([&](LbmSpec &s) { s.extra = camg; }), "LBM: a HAM picture is not indexed"},
        {"no width", with([](LbmSpec &s) { s.width = 0; }), "LBM: the image has no pixels"},
        {"BODY short", with([](LbmSpec &s) { s.body.resize(7); }),
         "LBM: the BODY ends before the last line"},
        {"ByteRun1 short", with([](LbmSpec &s) {
             // 0xFD is -3 and repeats 0x55 four times, half of what the picture needs.
             s.compression = FMT_LBM_COMPRESSION_BYTERUN1;
             s.body = {0xFD, 0x55}; // 4 bytes of 8
         }),
         "LBM: the BODY ends before the last line"},
        {"ByteRun1 literal cut", with([](LbmSpec &s) {
             // 0x7F announces 128 literal bytes, but 3 follow.
             s.compression = FMT_LBM_COMPRESSION_BYTERUN1;
             s.body = {0x7F, 1, 2, 3};
         }),
         "LBM: the BODY ends before the last line"},
        {"40000 by 40000 in 2 bytes", with([](LbmSpec &s) {
             // A plane's row takes 5000 bytes, so two planes of 40000 lines need 400000000, while
             // 0x81 gives 128.
             s.width = s.height = 40000;
             s.compression = FMT_LBM_COMPRESSION_BYTERUN1;
             s.body = {0x81, 0};
         }),
         "LBM: the BODY ends before the last line"},
        {"index outside the CMAP", with([](LbmSpec &s) { s.cmap.resize(6); }),
         "LBM: a pixel's index lies outside the CMAP"},
    };
    for (const auto &c : cases) {
        FmtIndexedImage image;
        // Three planes occur in none of the cases, so finding 3 afterwards shows that a refusal
        // leaves the caller's form alone.
        FmtLbmForm form = {.kind = FmtLbmKind::ilbm, .planes = 3, .compressed = false};
        const char *reason = nullptr;
        EXPECT_EQ(fmt_lbm_read(c.bytes.data(), c.bytes.size(), &image, &form, &reason), 0)
            << c.name;
        EXPECT_STREQ(reason, c.reason) << c.name;
        EXPECT_TRUE(image.pixels.empty() && image.palette.empty()) << c.name;
        EXPECT_EQ(form.planes, 3) << c.name;
    }
}

} // namespace
