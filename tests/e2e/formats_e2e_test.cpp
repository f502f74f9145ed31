// Palette files of other tools in the real program: Force with a GIMP
// palette chosen through the selector's quick filter "gpl" writes what the
// batch command writes from the same palette file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/harness.hpp"
#include "tests/e2e/layout.hpp"
#include "tests/e2e/probes.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int PARK_X = 2, PARK_Y = 197; // below every button
constexpr int GPL_BUTTON = 2;           // pal, pcx, gpl, act, hex

class Formats : public E2eFolderTest {
  protected:
    void write(const std::string &name, const std::string &text) {
        std::ofstream(fs::path(folder) / name, std::ios::binary) << text;
    }
    // Waits for the next file selector: up, with another prompt than the last.
    bool next_selector() {
        const Shot s = wait_for([&](const Shot &now) {
            return selector_up(now) && (last_title.empty() || title_row(now) != last_title);
        });
        if (s.valid()) last_title = title_row(s);
        return s.valid();
    }
    // Presses at (px, py) until the name field changes.
    void press_for_name(int px, int py) {
        x.move(px, py);
        const Shot before = x.capture_stable();
        EXPECT_TRUE(
            press_until(px, py, [&](const Shot &now) { return name_field_differs(now, before); }))
            << "the press at " << px << ", " << py << " did not change the name field";
    }
    // Presses at (px, py) until the selector has gone or shows another prompt.
    void press_to_leave(int px, int py) {
        EXPECT_TRUE(press_until(
            px, py,
            [&](const Shot &now) { return !selector_up(now) || title_row(now) != last_title; }))
            << "the selector stayed after a press at " << px << ", " << py;
    }
    void choose_slot(int s) {
        press_for_name(slot_x(s), slot_y(s));
        press_to_leave(slot_x(s), slot_y(s));
    }

    std::vector<uint32_t> last_title;
};

TEST_F(Formats, ForceWithAGimpPaletteFromTheGplQuickFilterWritesWhatTheBatchCommandWrites) {
    ASSERT_TRUE(x.copy_in(sample("photo1.pcx")));
    ASSERT_TRUE(
        x.copy_in(std::string(HS_SOURCE_DIR) + "/tests/fixtures/palettes/harbour.gpl", "dusk.gpl"));
    // Palettes of other colours under the neighbouring filters: choosing one
    // of them would give another image.
    write("grey.pal", "0 0 0\n84 84 84\n168 168 168\n252 252 252\n255 0 255");
    write("grey.hex", "000000\n545454\na8a8a8\nfcfcfc\n");
    write("grey.act", std::string(768, '\x40'));
    ASSERT_TRUE(x.start(e2e_program("huesmith")));
    ASSERT_TRUE(x.wait_window()) << x.program_stderr();
    x.move(PARK_X, PARK_Y);
    const Shot main_screen = x.capture_stable();
    x.key("f");
    ASSERT_TRUE(next_selector()) << "no selector for the default palette";
    press_for_name(ext_button_x(GPL_BUTTON), EXT_BUTTON_Y); // the filter becomes *.gpl
    choose_slot(0);                                         // dusk.gpl, the only one listed
    ASSERT_TRUE(next_selector()) << "no selector for To be forced 1";
    choose_slot(0); // photo1.pcx
    ASSERT_TRUE(next_selector()) << "no selector for To be forced 2";
    press_to_leave(CANCEL_X, CANCEL_Y);
    ASSERT_TRUE(next_selector()) << "no selector for Forced 1";
    x.key("Return"); // F1.pcx, as proposed
    x.move(PARK_X, PARK_Y);
    ASSERT_TRUE(wait_for([&](const Shot &s) { return main_loop_up(s, main_screen); }).valid())
        << "the program did not come back to its main screen";
    x.key("q");
    const int status = x.wait_exit();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << x.program_stderr();

    const fs::path out = fs::path(folder) / "batch";
    fs::create_directory(out);
    for (const char *palette : {"dusk.gpl", "grey.pal", "grey.hex", "grey.act"}) {
        const fs::path each = out / palette;
        fs::create_directory(each);
        const int run = run_in(folder, each / ".stderr", e2e_program("huesmith-batch"),
                               {"force", "-o", each.string(), "-p", palette, "photo1.pcx"});
        ASSERT_TRUE(WIFEXITED(run) && WEXITSTATUS(run) == 0) << palette;
    }
    const std::string program = read_bytes(fs::path(folder) / "F1.pcx");
    ASSERT_FALSE(program.empty()) << "the program wrote no F1.pcx";
    EXPECT_TRUE(program == read_bytes(out / "dusk.gpl" / "F1.pcx"))
        << "F1.pcx differs from the batch output with dusk.gpl";
    for (const char *decoy : {"grey.pal", "grey.hex", "grey.act"})
        EXPECT_FALSE(program == read_bytes(out / decoy / "F1.pcx")) << decoy;
    const std::string command = "identify -quiet '" + folder + "/F1.pcx' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << "ImageMagick cannot read F1.pcx";
}

} // namespace
