// The soak: the real program under a private Xvfb, driven for a given time by
// random but valid input through the end-to-end harness. It opens and closes
// the menus and the about box, types into the file selector and cancels it,
// browses a prepared tree of odd names, and runs complete operations on small
// images with random choices (images, lengths, output names, cancels). After
// every operation each file written is opened by ImageMagick. At the end the
// program must still quit on q from the main loop, no temporary file may be
// left, and the program's resident memory must be within 2 MB of what it was
// after the first operation (a Blend of the five sample images).
//
// Usage: huesmith_soak SECONDS [SEED]. Prints the figures; exit status 0
// when every check held, 1 otherwise. With HS_SOAK_TRACE set it also tells
// each action on the error output and saves every alert as a PNG file.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/harness.hpp"
#include "tests/e2e/probes.hpp"

extern char **environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------
// Constants: the screens, as the program draws them at 320 by 200
// ---------------------------------------------------------------------------

// Where the pointer waits while the screen is read: on the empty end of the
// menu bar, where no dialog has anything and no image of the work area
// reaches, so that the bar with the pointer tells the main loop.
constexpr int PARK_X = 300, PARK_Y = 2;
constexpr int BAR_H = 12;        // the menu bar's rows
constexpr int SETTLE_MS = 60000; // the longest a screen may stay unknown
constexpr int LEAVE_MS = 10000;  // the longest wait for a dialog to go
constexpr int64_t RSS_SLACK_KB = 2048;

// The file selector.
constexpr int SELECT_X = 76 + 33, SELECT_Y = 184 + 6;
constexpr int CANCEL_X = 184 + 33, CANCEL_Y = 184 + 6;
constexpr int PARENT_X = 12 + 12, PARENT_Y = 24 + 8;
constexpr int BACK_X = 8 + 8, FORWARD_X = 296 + 8, SCROLL_Y = 184 + 6;
constexpr int FILTER_Y = 22 + 4; // the "*" and extension buttons, 32 apart from x 60
constexpr int SLOTS = 32;
int slot_x(int s) {
    return 8 + 160 * (s / 16) + 40;
}
int slot_y(int s) {
    return 44 + 4 + 8 * (s % 16) + 4;
}

// The number dialog: 136 by 68, centred.
constexpr int NUMBER_X = 92, NUMBER_Y = 66, NUMBER_W = 136;
// The about box: 284 by 160 at (18, 20); its "Thank You" button.
constexpr int ABOUT_X = 18, ABOUT_Y = 20, ABOUT_W = 284;
constexpr int THANKS_X = 18 + 89 + 44, THANKS_Y = 20 + 140 + 6;
// The menu bar: the desk title (its item: the about box) and " File".
constexpr int DESK_X = 20, FILE_X = 60, TITLE_Y = 5, FIRST_ITEM_Y = 14, ITEM_STEP = 8;

// The tree the selector browses: every folder holds the small images and the
// palette file, and names of every odd kind.
const char *const SAMPLES[] = {"photo1.pcx", "photo2.pcx",   "shapes.pcx",
                               "twins.pcx",  "gradient.pcx", "sixteen.pal"};
const char *const FOLDERS[] = {"with space",
                               "\xc3\xbcnic\xc3\xb6"
                               "de",
                               "[brackets]",
                               "a'quote",
                               "-dash",
                               "%s%n",
                               "a folder with a name far longer than a slot",
                               "deep/er/and/deeper",
                               "many"};
const char *const ODD_FILES[] = {"a b.pcx",     "[x].pcx",
                                 "*.pcx",       "q?.pcx",
                                 "%d.pcx",      "\xc3\xa9t\xc3\xa9.pcx",
                                 "UPPER.PCX",   "no_extension",
                                 ".hidden.pcx", "averyveryverylongname.pcx"};
// Names typed to choose an image or a palette: mostly images every folder
// has, now and then one that only the top folder has, one that is no PCX,
// one that does not exist.
const char *const GOOD_IMAGES[] = {"photo1.pcx", "photo2.pcx", "shapes.pcx", "twins.pcx",
                                   "gradient.pcx"};
const char *const ODD_IMAGES[] = {"a b.pcx", "[x].pcx", "bad.pcx", "empty.pcx", "none.pcx"};
const char *const PALETTES[] = {"sixteen.pal", "sixteen.pal", "photo2.pcx", "shapes.pcx"};
const char *const ODD_PALETTES[] = {"none.pal", "bad.pcx"};
constexpr int MAX_IMAGES = 6; // per operation, to keep each one short
const char *const OUTPUT_NAMES[] = {"out.pcx", "with space.pcx", "[o].pcx",
                                    "o?.pcx",  "-o.pcx",         "o.pcx"};
const char *const JUNK[] = {"abc", "../..", "*", "x?y[", "%s%s%s", "12345678901234567890123"};

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

enum class Screen { Main, Selector, Number, Alert, About, Unknown };

enum class Op { None, Squeeze, Blend, Force, Augment };

// The figures of a run.
struct Figures {
    std::map<std::string, int> actions;
    int operations = 0;    // complete operations (back at the main loop)
    int files_checked = 0; // written files that ImageMagick opened
    int bad_files = 0;     // written files that it did not
    int alerts = 0;
    int64_t rss_first_kb = -1; // after the first operation
    int64_t rss_last_kb = -1;
    int64_t rss_max_kb = -1;
    std::vector<std::string> failures;
};

// ---------------------------------------------------------------------------
// Internal helpers: reading the screen
// ---------------------------------------------------------------------------

bool about_up(const Shot &s) {
    return white_row(s, ABOUT_X, ABOUT_X + ABOUT_W - 1, ABOUT_Y) &&
           count(s, 114, 28, 185, 43, GREEN) > 20;
}

// An alert of one to five lines: a centred box at least 56 wide whose top
// and bottom edges cross the middle, with the red icon word centred below
// the top.
bool alert_up(const Shot &s) {
    for (int lines = 1; lines <= 5; lines++) {
        const int h = 12 * (lines - 1) + 56, y = (200 - h) / 2;
        if (white_row(s, 132, 187, y) && white_row(s, 132, 187, y + h - 1) &&
            count(s, 135, y + 4, 174, y + 19, RED) > 40)
            return true;
    }
    return false;
}

// The menu bar's rows of two captures are the same.
bool same_bar(const Shot &a, const Shot &b) {
    const size_t n = static_cast<size_t>(a.w) * BAR_H;
    return a.w == b.w && std::equal(a.rgb.begin(), a.rgb.begin() + n, b.rgb.begin());
}

// What a name slot shows: 0 blank, 1 a file (white), 2 a folder (red).
int slot_kind(const Shot &s, int slot) {
    const int x = slot_x(slot) - 40, y = slot_y(slot) - 4;
    if (count(s, x, y, x + 143, y + 7, RED) > 4) return 2;
    return count(s, x, y, x + 143, y + 7, WHITE) > 4 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Internal helpers: files
// ---------------------------------------------------------------------------

// Every regular file of the tree with its size and change time.
std::map<std::string, std::pair<int64_t, int64_t>> snapshot(const std::string &root) {
    std::map<std::string, std::pair<int64_t, int64_t>> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        struct stat info;
        if (lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        const int64_t when = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        files[it->path().string()] = {info.st_size, when};
    }
    return files;
}

// Whether ImageMagick opens the file as a PCX image. The file goes in on the
// standard input: ImageMagick would read a name like "*.pcx" or "[x].pcx" as
// a pattern.
bool imagemagick_opens(const std::string &path) {
    char *argv[] = {const_cast<char *>("identify"), const_cast<char *>("-quiet"),
                    const_cast<char *>("pcx:-"), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int started = posix_spawnp(&pid, "identify", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int64_t resident_kb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string word;
    while (status >> word)
        if (word == "VmRSS:") {
            int64_t kb = -1;
            status >> kb;
            return kb;
        }
    return -1;
}

std::string sample(const char *name) {
    return std::string(HS_SOURCE_DIR) + "/samples/" + name;
}

void copy_samples(const fs::path &folder) {
    fs::create_directories(folder);
    for (const char *name : SAMPLES)
        fs::copy_file(sample(name), folder / name, fs::copy_options::overwrite_existing);
    std::ofstream(folder / "bad.pcx", std::ios::binary) << std::string(1000, 'x');
}

void prepare_tree(const fs::path &root) {
    copy_samples(root);
    for (const char *name : ODD_FILES)
        fs::copy_file(sample("twins.pcx"), root / name, fs::copy_options::overwrite_existing);
    std::ofstream(root / "empty.pcx", std::ios::binary);
    for (const char *folder : FOLDERS) {
        copy_samples(root / folder);
        if (std::string(folder).find('/') != std::string::npos)
            for (fs::path p = root / folder; p != root; p = p.parent_path())
                copy_samples(p);
    }
    for (int i = 0; i < 70; i++) // more than the 32 slots: scrolling
        fs::copy_file(sample("shapes.pcx"),
                      root / "many" / std::string("s").append(std::to_string(i)).append(".pcx"),
                      fs::copy_options::overwrite_existing);
}

// ---------------------------------------------------------------------------
// The driver
// ---------------------------------------------------------------------------

class Soak {
  public:
    Soak(unsigned seed) : random_(seed) {}

    bool start() {
        if (!x_.server_ok()) return fail("Xvfb did not start");
        prepare_tree(x_.folder());
        if (!x_.start(e2e_program("huesmith")) || !x_.wait_window())
            return fail("the program did not start: " + x_.program_stderr());
        x_.move(PARK_X, PARK_Y);
        main_ = x_.capture_stable();
        files_ = snapshot(x_.folder());
        return main_.valid();
    }

    // The first operation, then random input until the deadline; then back
    // to the main loop and q.
    void run(int seconds) {
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        first_operation();
        while (Clock::now() < end && figures_.failures.empty()) {
            const Screen screen = settle();
            if (!x_.running()) {
                fail("the program ended (status " + std::to_string(x_.wait_exit(0)) + ")");
                return;
            }
            act(screen);
        }
        finish();
    }

    const Figures &figures() const { return figures_; }

  private:
    bool fail(const std::string &what) {
        figures_.failures.push_back(what);
        return false;
    }
    int pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
    bool chance(int percent) { return pick(100) < percent; }
    template <typename T, size_t N> const char *any(T (&names)[N]) { return names[pick(N)]; }
    void note(const char *action) {
        figures_.actions[action]++;
        if (trace_)
            std::fprintf(stderr, "soak: %6.1f s  %s\n",
                         std::chrono::duration<double>(Clock::now() - began_).count(), action);
    }

    Screen classify(const Shot &s) const {
        if (!s.valid()) return Screen::Unknown;
        if (selector_up(s)) return Screen::Selector;
        if (about_up(s)) return Screen::About;
        if (number_dialog_up(s)) return Screen::Number;
        if (alert_up(s)) return Screen::Alert;
        // The bar as at start, with the arrow on it: the main loop, whatever
        // the work area below shows.
        if (same_bar(s, main_) && !menu_open(s)) return Screen::Main;
        return Screen::Unknown;
    }

    // Parks the pointer and waits until the screen is one the driver knows;
    // an unknown screen for too long (a hang) is a failure.
    Screen settle() {
        x_.move(PARK_X, PARK_Y);
        if (leaving_) e2e_wait_until([&] { return !x_.running() || gone(x_.capture()); }, LEAVE_MS);
        leaving_ = false;
        const auto end = Clock::now() + std::chrono::milliseconds(SETTLE_MS);
        while (x_.running()) {
            shot_ = x_.capture_stable(2000);
            const Screen screen = classify(shot_);
            if (screen != Screen::Unknown) return screen;
            if (Clock::now() > end) {
                shot_.save_png("soak-unknown.png");
                fail("an unknown screen for a minute (soak-unknown.png)");
                return Screen::Unknown;
            }
        }
        return Screen::Unknown;
    }

    // The dialog acted on is to go, or a selector to give way to the next:
    // settle() first waits for that, so that no input goes to a screen that
    // is on its way out.
    void leave() { leaving_ = true; }

    bool gone(const Shot &now) const {
        const Screen was = classify(shot_), is = classify(now);
        return is != was || (is == Screen::Selector && title_row(now) != title_row(shot_));
    }

    // Presses a button and holds it until the screen changes (or a while);
    // returns whether it did.
    bool press(int px, int py, int number = 1) {
        x_.move(px, py);
        const Shot before = x_.capture();
        x_.button(number, true);
        const bool changed =
            e2e_wait_until([&] { return !x_.running() || x_.capture().rgb != before.rgb; }, 1500);
        x_.button(number, false);
        return changed;
    }

    // Types a text into the active field after clearing it.
    void type_fresh(const std::string &text) {
        x_.key("Escape");
        x_.type(text);
    }

    void act(Screen screen) {
        switch (screen) {
            case Screen::Main:
                at_main();
                break;
            case Screen::Selector:
                in_selector();
                break;
            case Screen::Number:
                note("number dialog typed into");
                type_fresh(std::to_string(chance(20) ? pick(100000) : pick(300)));
                press_return();
                seen_number_ = true;
                break;
            case Screen::Alert:
                note("alert acknowledged");
                if (trace_)
                    shot_.save_png("soak-alert-" + std::to_string(figures_.alerts) + ".png");
                figures_.alerts++;
                press_return();
                break;
            case Screen::About:
                note("about box closed");
                if (chance(50))
                    press_return();
                else
                    press(THANKS_X, THANKS_Y), leave();
                break;
            case Screen::Unknown:
                break;
        }
    }

    // A Blend of the five sample images to 64 colours, their outputs under
    // the names proposed: every later operation works on these images or on
    // what they became, so this one has touched the engine's tables much as
    // any later one will, and its memory is the measure for the end's.
    void first_operation() {
        if (settle() != Screen::Main) return;
        note("first operation: a blend of the five images");
        op_ = Op::Blend;
        x_.key("b");
        for (const char *name : GOOD_IMAGES) {
            if (settle() != Screen::Selector) return;
            choose_typed(name);
            loaded_++;
        }
        if (settle() != Screen::Selector) return;
        cancel();
        if (settle() != Screen::Number) return;
        type_fresh("64");
        press_return();
        seen_number_ = true;
        for (size_t i = 0; i < std::size(GOOD_IMAGES); i++) {
            Screen screen = settle();
            if (screen == Screen::Alert) { // "Well; I tried"
                act(screen);
                screen = settle();
            }
            if (screen != Screen::Selector) return;
            press_return();
        }
    }

    // Back at the main loop: the operation that ran has ended.
    // NOTE: the main screen is back as soon as the last dialog has gone; the
    // files may still be being written. Their temporary files are left to the
    // final check, and the memory of the first operation is read after a pause.
    void operation_ended() {
        if (op_ == Op::None) return;
        op_ = Op::None;
        figures_.operations++;
        check_written_files();
        if (figures_.rss_first_kb < 0) figures_.rss_first_kb = quiet_resident_kb();
        const int64_t kb = resident_kb(x_.pid());
        figures_.rss_max_kb = std::max(figures_.rss_max_kb, kb);
        if (trace_)
            std::fprintf(stderr, "soak: operation %d ended, %lld kB resident\n",
                         figures_.operations, static_cast<long long>(kb));
    }

    int64_t quiet_resident_kb() {
        x_.capture_stable(1000);
        usleep(500 * 1000);
        return resident_kb(x_.pid());
    }

    // A write's temporary file: ".NAME.XXXXXX".
    static bool temporary(const std::string &name) {
        return name.size() > 8 && name[0] == '.' && name[name.size() - 7] == '.';
    }

    void check_written_files() {
        const auto now = snapshot(x_.folder());
        for (const auto &[path, state] : now) {
            const auto old = files_.find(path);
            if (old != files_.end() && old->second == state) continue;
            const std::string name = fs::path(path).filename().string();
            if (name.rfind(".e2e-", 0) == 0) continue; // the program's own output streams
            if (temporary(name)) continue;             // a write going on
            if (fs::path(path).extension() == ".pal") continue;
            if (imagemagick_opens(path)) {
                figures_.files_checked++;
            } else {
                figures_.bad_files++;
                fail("ImageMagick does not open " + path);
            }
        }
        files_ = now;
    }

    void start_operation(Op op) {
        static const char *const KEYS[] = {"", "s", "b", "f", "a"};
        op_ = op;
        seen_number_ = false;
        loaded_ = 0;
        const int item = static_cast<int>(op) - 1;
        if (chance(70)) {
            note("operation by key");
            x_.key(KEYS[static_cast<int>(op)]);
            return;
        }
        note("operation from the menu");
        x_.move(FILE_X, TITLE_Y);
        if (!e2e_wait_until([&] { return menu_open(x_.capture()); }, 5000)) return;
        x_.move(FILE_X, FIRST_ITEM_Y + ITEM_STEP * item);
        x_.capture_stable(1000);
        press(FILE_X, FIRST_ITEM_Y + ITEM_STEP * item);
    }

    void at_main() {
        operation_ended();
        const int roll = pick(100);
        if (roll < 60) {
            start_operation(static_cast<Op>(1 + pick(4)));
        } else if (roll < 72) {
            note("menu opened and closed");
            x_.move(chance(50) ? FILE_X : DESK_X, TITLE_Y);
            x_.capture_stable(1000);
            x_.move(FILE_X, FIRST_ITEM_Y + ITEM_STEP * pick(5));
            x_.move(200, 120 + pick(60)); // away: the menu closes
        } else if (roll < 84) {
            note("about box opened");
            if (chance(50)) {
                x_.key("h");
            } else {
                x_.move(DESK_X, TITLE_Y);
                x_.move(DESK_X, FIRST_ITEM_Y);
                x_.capture_stable(1000);
                press(DESK_X, FIRST_ITEM_Y);
            }
        } else {
            note("key outside the commands");
            static const char *const KEYS[] = {"x", "1", "Up", "F1", "Tab", "Return", "space"};
            x_.key(any(KEYS));
        }
    }

    // What the selector shown is for, from its prompt and the operation.
    enum class Role { Load, Palette, Output };
    Role role() {
        const int cells = title_cells(shot_);
        if (cells == 20) return Role::Palette; // "Load default palette"
        switch (op_) {
            case Op::Squeeze:
                return cells == 9 ? Role::Load : Role::Output;
            case Op::Blend:
                return seen_number_ ? Role::Output : Role::Load;
            case Op::Force:
                return cells >= 14 ? Role::Load : Role::Output;
            case Op::Augment:
                return cells >= 17 ? Role::Load : Role::Output;
            case Op::None:
                break;
        }
        return Role::Load;
    }

    // Browsing that leaves the selector up.
    void browse() {
        const int roll = pick(100);
        const int folder = roll < 45 ? any_slot(2) : -1;
        if (folder >= 0) {
            note("selector: folder entered");
            if (press(slot_x(folder), slot_y(folder))) depth_++;
            return;
        }
        if (roll < 65 && depth_ > 0) {
            note("selector: parent folder");
            if (press(PARENT_X, PARENT_Y)) depth_--;
        } else if (roll < 75) {
            note("selector: scrolled");
            press(chance(50) ? FORWARD_X : BACK_X, SCROLL_Y);
        } else if (roll < 85) {
            note("selector: filter button");
            press(60 + 12 + 32 * pick(6), FILTER_Y);
        } else if (const int file = any_slot(1); file >= 0) {
            note("selector: file clicked");
            press(slot_x(file), slot_y(file));
        }
    }

    // A random slot of the listing shown that holds a file (kind 1) or a
    // folder (kind 2), or -1 when there is none.
    int any_slot(int kind) {
        std::vector<int> slots;
        for (int s = 0; s < SLOTS; s++)
            if (slot_kind(shot_, s) == kind) slots.push_back(s);
        return slots.empty() ? -1 : slots[pick(static_cast<int>(slots.size()))];
    }

    // Chooses by typing a name: the first Select makes it the filter, the
    // second chooses it.
    void choose_typed(const char *name) {
        type_fresh(name);
        x_.key("Return");
        x_.key("Return");
        leave();
    }

    void cancel() {
        press(CANCEL_X, CANCEL_Y);
        leave();
    }

    void press_return() {
        x_.key("Return");
        leave();
    }

    void in_selector() {
        if (trace_ && !selector_saved_) selector_saved_ = shot_.save_png("soak-selector.png");
        if (op_ == Op::None) op_ = Op::Squeeze; // a selector left over: treat as loading
        if (chance(20)) return browse();
        if (chance(8)) {
            note("selector: typed into and cancelled");
            type_fresh(any(JUNK));
            cancel();
            return;
        }
        switch (role()) {
            case Role::Palette:
                if (chance(10)) {
                    note("selector: palette cancelled");
                    cancel();
                } else {
                    note("selector: palette chosen");
                    choose_typed(chance(90) ? any(PALETTES) : any(ODD_PALETTES));
                }
                break;
            case Role::Load:
                if (op_ != Op::Squeeze &&
                    (loaded_ >= MAX_IMAGES || (loaded_ >= 2 && chance(40)) || chance(5))) {
                    note("selector: end of the images");
                    cancel();
                } else if (const int file = any_slot(1); file >= 0 && chance(10)) {
                    note("selector: image double-clicked");
                    press(slot_x(file), slot_y(file));
                    press(slot_x(file), slot_y(file));
                    loaded_++;
                } else {
                    note("selector: image typed");
                    choose_typed(chance(90) ? any(GOOD_IMAGES) : any(ODD_IMAGES));
                    loaded_++;
                }
                break;
            case Role::Output:
                if (chance(10)) {
                    note("selector: output cancelled");
                    cancel();
                } else if (chance(25)) {
                    note("selector: output named");
                    choose_typed(any(OUTPUT_NAMES));
                } else {
                    note("selector: output as proposed");
                    press_return();
                }
                break;
        }
    }

    // Back to the main loop from wherever the program is, then q.
    void finish() {
        if (!figures_.failures.empty()) return; // the run is over; the harness ends the program
        const auto end = Clock::now() + std::chrono::milliseconds(2 * SETTLE_MS);
        while (x_.running() && figures_.failures.empty() && Clock::now() < end) {
            const Screen screen = settle();
            if (screen == Screen::Main) break;
            if (screen == Screen::Selector) cancel();
            if (screen == Screen::Number || screen == Screen::Alert || screen == Screen::About)
                press_return();
        }
        if (!figures_.failures.empty()) return;
        if (!x_.running()) return (void)fail("the program ended before the final q");
        if (settle() != Screen::Main) return (void)fail("the main loop did not come back");
        operation_ended();
        figures_.rss_last_kb = quiet_resident_kb();
        x_.key("q");
        const int status = x_.wait_exit(10000);
        if (status == -1) return (void)fail("the program did not quit on q");
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            fail("the program ended with status " + std::to_string(status));
        check_written_files();
        for (const auto &entry : files_)
            if (temporary(fs::path(entry.first).filename().string()))
                fail("a temporary file was left: " + entry.first);
        if (figures_.rss_first_kb >= 0 &&
            figures_.rss_last_kb - figures_.rss_first_kb > RSS_SLACK_KB)
            fail("resident memory grew by more than 2 MB");
    }

    E2eSession x_;
    const bool trace_ = std::getenv("HS_SOAK_TRACE") != nullptr; // each action, alert shots
    const Clock::time_point began_ = Clock::now();
    std::mt19937 random_;
    Shot main_, shot_;
    Op op_ = Op::None;
    bool leaving_ = false;
    bool seen_number_ = false; // the length was asked: Blend's selectors are for outputs
    int loaded_ = 0;           // images chosen in this operation
    // How deep below the prepared tree's top the selector's folder is: the
    // parent button is only pressed below it, so the browsing stays inside.
    int depth_ = 0;
    bool selector_saved_ = false;
    std::map<std::string, std::pair<int64_t, int64_t>> files_;
    Figures figures_;
};

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: huesmith_soak SECONDS [SEED]\n");
        return 2;
    }
    const int seconds = std::atoi(argv[1]);
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10))
                                   : static_cast<unsigned>(std::time(nullptr));
    const auto began = Clock::now();
    Soak soak(seed);
    if (soak.start()) soak.run(seconds);
    const Figures &f = soak.figures();
    const double elapsed = std::chrono::duration<double>(Clock::now() - began).count();
    std::printf("soak: seed %u, %.0f s\n", seed, elapsed);
    for (const auto &[action, n] : f.actions)
        std::printf("soak:   %6d  %s\n", n, action.c_str());
    std::printf("soak: %d complete operations, %d alerts acknowledged\n", f.operations, f.alerts);
    std::printf("soak: %d written files opened by ImageMagick, %d not\n", f.files_checked,
                f.bad_files);
    if (f.rss_first_kb >= 0 && f.rss_last_kb >= 0)
        std::printf("soak: resident memory after the first operation %lld kB, at the end %lld kB "
                    "(%+lld kB), highest %lld kB\n",
                    static_cast<long long>(f.rss_first_kb), static_cast<long long>(f.rss_last_kb),
                    static_cast<long long>(f.rss_last_kb - f.rss_first_kb),
                    static_cast<long long>(f.rss_max_kb));
    else
        std::printf("soak: resident memory not measured to the end\n");
    for (const std::string &failure : f.failures)
        std::printf("soak: FAILED: %s\n", failure.c_str());
    std::printf("soak: %s\n", f.failures.empty() ? "clean" : "FAILED");
    return f.failures.empty() ? 0 : 1;
}
