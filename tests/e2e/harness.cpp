// End-to-end harness.
#include "tests/e2e/harness.hpp"

#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

static void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
static std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Takes levels of 0 to 63 and gives 0xRRGGBB, the form in which Shot keeps its pixels. The top two
// bits of a level are repeated at the bottom so that the ends of the range meet: 63 becomes 252 |
// 3 = 255, 32 becomes 128 | 2 = 130, and 0 stays 0.
uint32_t e2e_rgb6(int r, int g, int b) {
    auto c = [](int v) { return static_cast<uint32_t>((v << 2) | (v >> 4)); };
    return (c(r) << 16) | (c(g) << 8) | c(b);
}

// Compares two 8 by 8 blocks whose top edge is at the same y and whose left edges are at x1 and
// x2. The colours must match exactly, not just the shapes.
bool e2e_same_cell(const Shot &s, int x1, int x2, int y) {
    for (int dy = 0; dy < 8; dy++)
        for (int dx = 0; dx < 8; dx++)
            if (s.at(x1 + dx, y + dy) != s.at(x2 + dx, y + dy)) return false;
    return true;
}

// Does nothing unless HS_SCREENSHOT_DIR is set and not empty. A picture that cannot be saved marks
// the test as failed but lets it go on.
void e2e_save_if_asked(const Shot &s, const char *name) {
    const char *dir = std::getenv("HS_SCREENSHOT_DIR");
    if (dir && *dir) {
        EXPECT_TRUE(s.save_png(std::string(dir) + "/" + name));
    }
}

// The condition is tried before the clock is looked at, so it runs at least once even with a
// timeout of 0. It may have side effects: the constructor opens the display in it, and
// capture_stable takes its pictures there. A slow condition is not interrupted, so the wait can
// last longer than timeout_ms.
bool e2e_wait_until(const std::function<bool()> &cond, int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
        if (cond()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        sleep_ms(10);
    }
}

std::string e2e_program(const char *name) {
    return std::string(HS_BINARY_DIR) + "/" + name;
}

bool Shot::save_png(const std::string &path) const {
    // The pixels go through a binary PPM next to the target, which ImageMagick's convert then
    // turns into the file asked for.
    const std::string ppm = path + ".ppm";
    FILE *f = std::fopen(ppm.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    for (uint32_t p : rgb) {
        const unsigned char c[3] = {static_cast<unsigned char>(p >> 16),
                                    static_cast<unsigned char>(p >> 8),
                                    static_cast<unsigned char>(p)};
        std::fwrite(c, 1, 3, f);
    }
    std::fclose(f);
    const std::string cmd = "convert '" + ppm + "' '" + path + "'";
    const bool ok = std::system(cmd.c_str()) == 0;
    // The PPM is removed whether or not the conversion worked; only the result of convert is
    // reported.
    fs::remove(ppm);
    return ok;
}

// ---------------------------------------------------------------------------
// Server
// ---------------------------------------------------------------------------

// The session's folder: HS_E2E_FOLDER when it names a folder that does not
// exist yet (the pictures of the README show a path that stays the same from
// run to run), else a fresh temporary one.
static std::string session_folder() {
    const char *named = std::getenv("HS_E2E_FOLDER");
    std::error_code ec;
    // create_directories is true only when it has made the folder. A folder that was there before
    // is thus never taken as the session's, which matters because the destructor deletes the
    // session's folder with all its contents.
    if (named && *named && !fs::exists(named, ec) && fs::create_directories(named, ec))
        return named;
    // mkdtemp replaces the X's in place, so the array must be writable. On failure the folder is
    // the empty string, which the destructor checks before it removes anything.
    char tmpl[] = "/tmp/huesmith-e2e-XXXXXX";
    return mkdtemp(tmpl) ? tmpl : "";
}

// Starts a private Xvfb and connects to it. The server chooses a free display number itself and
// reports it through a pipe, so sessions running side by side do not fight over one number. A test
// asks server_ok() before it relies on the result.
E2eSession::E2eSession(int w, int h) {
    folder_ = session_folder();

    int fds[2];
    if (pipe(fds) != 0) return;
    server_ = fork();
    if (server_ == 0) {
        close(fds[0]);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        // Xvfb inherits the write end of the pipe over exec and is told its descriptor number.
        const std::string fd = std::to_string(fds[1]);
        const std::string screen = std::to_string(w) + "x" + std::to_string(h) + "x24";
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", "-noreset", static_cast<char *>(nullptr));
        _exit(127);
    }
    // The parent must give up its own write end. Otherwise the read below would never see the end
    // of the pipe when Xvfb fails to start, and would wait forever.
    close(fds[1]);
    // At most 31 bytes are read into 32 zeroed ones, so the text is still terminated when atoi
    // reads it.
    char buf[32] = {};
    ssize_t n = 0, got;
    // The number can arrive in pieces: reading goes on until a newline, the end of the pipe or a
    // full buffer. "99\n" gives display 99.
    while (n < 31 && (got = read(fds[0], buf + n, 31 - n)) > 0) {
        n += got;
        if (std::memchr(buf, '\n', n)) break;
    }
    close(fds[0]);
    // The pipe closed with nothing written: the server ended before it had a display.
    if (n <= 0) return;
    display_ = std::atoi(buf);
    const std::string name = display_name();
    e2e_wait_until([&] { return (dpy_ = XOpenDisplay(name.c_str())) != nullptr; }, 10000);
    if (!dpy_) return;
    // With auto-repeat off, a key held down by key() or hold_key() counts as one press, however
    // long it is held.
    XAutoRepeatOff(dpy_);
    // Away from the centre, where the program puts the pointer at start-up, so
    // that wait_window can tell when that has happened.
    XTestFakeMotionEvent(dpy_, 0, 1, 1, 0);
    XSync(dpy_, False);
}

// The program goes first, while its display still exists, then the connection, then the server.
// Its error output is read before the folder that holds it is deleted.
E2eSession::~E2eSession() {
    if (program_ > 0 && running()) {
        kill(program_, SIGKILL);
        // Reaps the killed program so that no zombie is left behind while further tests run.
        waitpid(program_, nullptr, 0);
    }
    // In a sanitizer build every finding of the program's is a failure, also
    // where a test does not look at how the program ended.
    const std::string err = program_ > 0 ? program_stderr() : "";
    for (const char *finding :
         {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
        EXPECT_EQ(err.find(finding), std::string::npos) << "the program reported:\n" << err;
    if (dpy_) XCloseDisplay(dpy_);
    if (server_ > 0) {
        kill(server_, SIGTERM);
        waitpid(server_, nullptr, 0);
    }
    // Setting HS_E2E_KEEP leaves the folders in place for a look at what a test wrote.
    if (!folder_.empty() && !std::getenv("HS_E2E_KEEP")) {
        std::error_code ec;
        fs::remove_all(folder_, ec);
        fs::remove_all(xdg_folder(), ec);
    }
}

std::string E2eSession::display_name() const {
    return std::string(":").append(std::to_string(display_));
}

// Copies a file into the session's folder, under its own file name when name is empty, and
// overwrites a file already there. Errors come back as false, not as an exception.
bool E2eSession::copy_in(const std::string &source, const std::string &name) {
    std::error_code ec;
    const fs::path target =
        fs::path(folder_) / (name.empty() ? fs::path(source).filename() : fs::path(name));
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
    return !ec;
}

// ---------------------------------------------------------------------------
// Program
// ---------------------------------------------------------------------------

bool E2eSession::start(const std::string &program, const std::vector<std::string> &args,
                       bool with_display) {
    status_ = -1; // a program started after another has no status yet
    program_ = fork();
    if (program_ == 0) {
        // The change of folder comes before the opens below, whose relative names must land where
        // program_stdout() and program_stderr() read them. It also makes the session's folder the
        // program's working directory.
        if (chdir(folder_.c_str()) != 0) _exit(126);
        const int out = open(".e2e-stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(".e2e-stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // Settings and cache go to the session's own folder, so a run neither reads nor changes
        // those of the user.
        setenv("XDG_CONFIG_HOME", (xdg_folder() + "/config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (xdg_folder() + "/cache").c_str(), 1);
        if (with_display)
            setenv("DISPLAY", display_name().c_str(), 1);
        else
            unsetenv("DISPLAY");
        std::vector<char *> argv;
        // execv wants pointers to non-const char. They point into program and args, which stay
        // alive until the exec replaces the process, and the list must end with a null pointer.
        argv.push_back(const_cast<char *>(program.c_str()));
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // True means only that the fork worked. A program that cannot be executed shows up later as
    // exit status 127, and a folder that cannot be entered as 126.
    return program_ > 0;
}

// Looks among the direct children of the root window for the first one that is mapped and at least
// 320 by 200, and gives 0 when there is none. The window is searched for anew at each call, so no
// stale id is kept when the program replaces its window.
unsigned long E2eSession::find_window() {
    Window root_ret, parent, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (!XQueryTree(dpy_, DefaultRootWindow(dpy_), &root_ret, &parent, &children, &count)) return 0;
    for (unsigned int i = 0; i < count && !found; i++) {
        XWindowAttributes a;
        if (XGetWindowAttributes(dpy_, children[i], &a) && a.map_state == IsViewable &&
            a.width >= 320 && a.height >= 200)
            found = children[i];
    }
    // The list of children belongs to the caller of XQueryTree, also when the search stopped
    // early.
    if (children) XFree(children);
    return found;
}

bool E2eSession::wait_window(int timeout_ms) {
    if (!dpy_) return false;
    // Stops early when the program ends, so a crash at start-up does not cost the whole timeout.
    if (!e2e_wait_until([&] { return !running() || find_window() != 0; }, timeout_ms)) return false;
    if (!running()) return false;
    // NOTE: the program centres the pointer at start-up, and that warp can reach
    // the server after the window is up; input sent before it would be moved.
    e2e_wait_until([&] { return pointer_placed(); }, 3000);
    // The window is up; let its first drawing settle before input is sent.
    capture_stable(timeout_ms);
    return running();
}

// The session starts with the pointer at (1, 1), where the program never puts it.
bool E2eSession::pointer_placed() {
    Window root, child;
    int rx, ry, wx, wy;
    unsigned int mask;
    if (!XQueryPointer(dpy_, DefaultRootWindow(dpy_), &root, &child, &rx, &ry, &wx, &wy, &mask))
        return false;
    // One coordinate that differs is enough, as the pointer may share the other with the starting
    // position.
    return rx != 1 || ry != 1;
}

bool E2eSession::window_geometry(int *x, int *y, int *w, int *h) {
    const Window win = find_window();
    XWindowAttributes a;
    if (!win || !XGetWindowAttributes(dpy_, win, &a)) return false;
    Window child;
    // Gives the window's top left corner on the root window, whatever its parent is; the position
    // in the attributes is relative to the parent.
    XTranslateCoordinates(dpy_, win, DefaultRootWindow(dpy_), 0, 0, x, y, &child);
    *w = a.width, *h = a.height;
    return true;
}

// The sync after each step makes the server carry out the unmapping before the mapping is asked
// for.
void E2eSession::unmap_and_map_window() {
    const Window win = find_window();
    if (!win) return;
    XUnmapWindow(dpy_, win);
    XSync(dpy_, False);
    XMapWindow(dpy_, win);
    XSync(dpy_, False);
}

// Takes the server away, for instance from under a running program. Clearing dpy_ and server_
// keeps the destructor from closing or killing them a second time, and makes later captures come
// back empty.
void E2eSession::stop_server() {
    if (dpy_) XCloseDisplay(dpy_);
    dpy_ = nullptr;
    if (server_ > 0) {
        kill(server_, SIGTERM);
        waitpid(server_, nullptr, 0);
    }
    server_ = -1;
}

std::string E2eSession::window_title() {
    const Window win = find_window();
    char *name = nullptr;
    if (!win || !XFetchName(dpy_, win, &name) || !name) return "";
    // Copied before XFree, because the string belongs to Xlib's allocation.
    const std::string title = name;
    XFree(name);
    return title;
}

bool E2eSession::window_size_limits(int *min_w, int *min_h, int *max_w, int *max_h) {
    const Window win = find_window();
    XSizeHints hints = {};
    long supplied = 0;
    if (!win || !XGetWMNormalHints(dpy_, win, &hints, &supplied)) return false;
    // One of the two limits is enough for success; the one not supplied is reported as 0 by 0.
    if (!(hints.flags & (PMinSize | PMaxSize))) return false;
    *min_w = hints.flags & PMinSize ? hints.min_width : 0;
    *min_h = hints.flags & PMinSize ? hints.min_height : 0;
    *max_w = hints.flags & PMaxSize ? hints.max_width : 0;
    *max_h = hints.flags & PMaxSize ? hints.max_height : 0;
    return true;
}

// Gives "name/class" from the window's class hint, with an empty part where one is not set, and an
// empty string when there is no window or no hint.
std::string E2eSession::window_class() {
    const Window win = find_window();
    XClassHint hint = {nullptr, nullptr};
    if (!win || !XGetClassHint(dpy_, win, &hint)) return "";
    const std::string names = std::string(hint.res_name ? hint.res_name : "") + "/" +
                              (hint.res_class ? hint.res_class : "");
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return names;
}

// Tells the input and capture methods that the window shows the program's screen enlarged k times
// from its top left corner. A k of 1 or less switches the view off: positions are then X screen
// positions and capture() takes the whole root window.
void E2eSession::view_scaled(int k) {
    view_k_ = k > 1 ? k : 0;
    view_x_ = view_y_ = 0;
}

// As view_scaled, but with the picture x and y window pixels in from the corner. The factor is at
// least 1, so even at k = 1 positions are counted from the window and not from the root.
void E2eSession::view_placed(int k, int x, int y) {
    view_k_ = std::max(k, 1);
    view_x_ = x, view_y_ = y;
}

void E2eSession::resize_window(int w, int h) {
    const Window win = find_window();
    if (!win) return;
    XResizeWindow(dpy_, win, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XSync(dpy_, False);
}

// A position of the program's screen to the X screen, as view_scaled says.
void E2eSession::to_x(int *x, int *y) {
    // With no view set, positions pass through unchanged.
    if (!view_k_) return;
    // The window is asked for its place each time, as it may have moved or been resized. A
    // position maps to the middle of its enlarged pixel: with the window at 0, no offset and k =
    // 3, x = 100 becomes 300 + 1 = 301, the centre of columns 300 to 302.
    int wx = 0, wy = 0, ww = 0, wh = 0;
    window_geometry(&wx, &wy, &ww, &wh);
    *x = wx + view_x_ + *x * view_k_ + view_k_ / 2;
    *y = wy + view_y_ + *y * view_k_ + view_k_ / 2;
}

bool E2eSession::running() {
    if (program_ <= 0) return false;
    // A process can be reaped only once, so its status is kept in status_, where -1 stands for
    // none yet. Later calls answer from there and do not wait again.
    if (status_ != -1) return false;
    int st;
    const pid_t r = waitpid(program_, &st, WNOHANG);
    if (r == program_) {
        status_ = st;
        return false;
    }
    return true;
}

// Gives -1 when the time runs out, else the raw status of waitpid, to be taken apart with
// WIFEXITED and WEXITSTATUS.
int E2eSession::wait_exit(int timeout_ms) {
    if (!e2e_wait_until([&] { return !running(); }, timeout_ms)) return -1;
    return status_;
}

void E2eSession::signal(int sig) {
    if (program_ > 0) kill(program_, sig);
}

std::string E2eSession::program_stderr() const {
    return read_file(folder_ + "/.e2e-stderr");
}
std::string E2eSession::program_stdout() const {
    return read_file(folder_ + "/.e2e-stdout");
}

// ---------------------------------------------------------------------------
// Input
// ---------------------------------------------------------------------------

void E2eSession::settle(int ms) {
    // The sync makes sure the server has handled the event before the pause starts, so the whole
    // pause is the program's time to react.
    XSync(dpy_, False);
    sleep_ms(ms);
}

// NOTE: the program polls its input; a press and release closer together than
// its poll interval would never be seen, so each is held for a while.
void E2eSession::key(const char *keysym, int hold_ms) {
    const KeySym sym = XStringToKeysym(keysym);
    const KeyCode code = XKeysymToKeycode(dpy_, sym);
    // A name with no key on the server's keyboard is skipped without an error.
    if (!code) return;
    // Shift for a symbol that is not the key's own (A, ?, _ on a US keyboard).
    const bool shift = XkbKeycodeToKeysym(dpy_, code, 0, 0) != sym;
    const KeyCode shift_code = XKeysymToKeycode(dpy_, XK_Shift_L);
    // Shift goes down before the key and comes up after it, so it covers the whole press. For
    // "question" the unshifted symbol of the key is "slash", so Shift is needed; for "a" it is
    // not.
    if (shift) {
        XTestFakeKeyEvent(dpy_, shift_code, True, 0);
        settle(hold_ms / 2);
    }
    XTestFakeKeyEvent(dpy_, code, True, 0);
    settle(hold_ms);
    XTestFakeKeyEvent(dpy_, code, False, 0);
    if (shift) {
        settle(hold_ms / 2);
        XTestFakeKeyEvent(dpy_, shift_code, False, 0);
    }
    settle(hold_ms);
}

void E2eSession::chord(const char *modifier, const char *keysym) {
    const KeyCode held = XKeysymToKeycode(dpy_, XStringToKeysym(modifier));
    if (!held) return;
    XTestFakeKeyEvent(dpy_, held, True, 0);
    settle(30);
    // The whole press and release happens while the modifier is down.
    key(keysym);
    XTestFakeKeyEvent(dpy_, held, False, 0);
    settle(30);
}

// Sends only one half of a key press; the caller must send the other half, or the key stays down
// for what follows.
void E2eSession::hold_key(const char *keysym, bool down) {
    const KeyCode code = XKeysymToKeycode(dpy_, XStringToKeysym(keysym));
    if (!code) return;
    XTestFakeKeyEvent(dpy_, code, down ? True : False, 0);
    settle(30);
}

void E2eSession::type(const std::string &text) {
    for (char c : text) {
        // The keysym of a printable ASCII character is its code ("period", "question").
        const char *sym = XKeysymToString(static_cast<KeySym>(static_cast<unsigned char>(c)));
        if (sym) key(sym);
    }
}

// Takes a position in the program's screen, which to_x turns into one on the X screen when a view
// is set.
void E2eSession::move(int x, int y) {
    to_x(&x, &y);
    XTestFakeMotionEvent(dpy_, 0, x, y, 0);
    settle(40);
}

void E2eSession::button(int number, bool down) {
    XTestFakeButtonEvent(dpy_, number, down ? True : False, 0);
    settle(40);
}

// Presses where the pointer already is. Buttons 4 and 5 are the two directions of the wheel.
void E2eSession::press(int number, int hold_ms) {
    XTestFakeButtonEvent(dpy_, number, True, 0);
    settle(hold_ms);
    XTestFakeButtonEvent(dpy_, number, False, 0);
    settle(40);
}

void E2eSession::click(int x, int y, int number, int hold_ms) {
    move(x, y);
    XTestFakeButtonEvent(dpy_, number, True, 0);
    settle(hold_ms);
    XTestFakeButtonEvent(dpy_, number, False, 0);
    settle(hold_ms);
}

bool E2eSession::click_seen(int x, int y, int number, int timeout_ms) {
    move(x, y);
    // Taken after the move and once the picture is still, so that a highlight or pointer drawn
    // because of the move is not mistaken for the effect of the click.
    const Shot before = capture_stable(timeout_ms);
    // The button stays down until the screen changes, the program ends or the time runs out, which
    // suits a slow machine better than a fixed hold. It is released in all three cases, so no
    // press leaks into the next step.
    XTestFakeButtonEvent(dpy_, number, True, 0);
    settle(20);
    const bool seen =
        e2e_wait_until([&] { return !running() || capture().rgb != before.rgb; }, timeout_ms);
    XTestFakeButtonEvent(dpy_, number, False, 0);
    settle(40);
    return seen;
}

void E2eSession::close_window() {
    const Window w = find_window();
    if (!w) return;
    // The message a window manager sends when the user closes a window. It is a request: the
    // program gets to decide what to do, unlike with signal().
    XEvent ev = {};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy_, w, False, NoEventMask, &ev);
    settle(20);
}

// ---------------------------------------------------------------------------
// Screen
// ---------------------------------------------------------------------------

Shot E2eSession::capture_area(int x, int y, int w, int h) {
    Shot s;
    // Failures give an empty Shot, which callers detect with valid().
    if (!dpy_ || w <= 0 || h <= 0) return s;
    XImage *img = XGetImage(dpy_, DefaultRootWindow(dpy_), x, y, static_cast<unsigned>(w),
                            static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (!img) return s;
    s.w = w, s.h = h;
    s.rgb.resize(static_cast<size_t>(w) * h);
    // Pixels of 32 bits with the low byte first are read straight from memory; other layouts take
    // the slower XGetPixel. The top byte is masked off either way, so colours compare equal to
    // those of e2e_rgb6.
    const bool direct = img->bits_per_pixel == 32 && img->byte_order == LSBFirst;
    for (int row = 0; row < h; row++) {
        // Rows are found by bytes_per_line, as they can be padded beyond w pixels.
        const auto *line =
            reinterpret_cast<const uint32_t *>(img->data + row * img->bytes_per_line);
        for (int col = 0; col < w; col++)
            s.rgb[static_cast<size_t>(row) * w + col] =
                (direct ? line[col] : static_cast<uint32_t>(XGetPixel(img, col, row))) & 0xFFFFFF;
    }
    XDestroyImage(img);
    return s;
}

Shot E2eSession::capture_root() {
    if (!dpy_) return Shot();
    XWindowAttributes a;
    XGetWindowAttributes(dpy_, DefaultRootWindow(dpy_), &a);
    return capture_area(0, 0, a.width, a.height);
}

Shot E2eSession::capture_window() {
    int x = 0, y = 0, w = 0, h = 0;
    if (!dpy_ || !window_geometry(&x, &y, &w, &h)) return Shot();
    return capture_area(x, y, w, h);
}

Shot E2eSession::capture() {
    if (!view_k_) return capture_root();
    const Shot window = capture_window();
    Shot s;
    if (!window.valid()) return s;
    // Undoes the enlargement, taking the margin to be the same on both sides: a window 980 wide
    // with an offset of 10 and k = 3 gives (980 - 20) / 3 = 320 columns.
    s.w = (window.w - 2 * view_x_) / view_k_, s.h = (window.h - 2 * view_y_) / view_k_;
    if (s.w <= 0 || s.h <= 0) return Shot();
    s.rgb.resize(static_cast<size_t>(s.w) * s.h);
    // Takes the middle of each enlarged pixel, the same point that to_x aims input at.
    for (int y = 0; y < s.h; y++)
        for (int x = 0; x < s.w; x++)
            s.rgb[static_cast<size_t>(y) * s.w + x] =
                window.at(view_x_ + x * view_k_ + view_k_ / 2, view_y_ + y * view_k_ + view_k_ / 2);
    return s;
}

// Captures until two pictures 60 ms apart are equal. If the screen never rests, the last picture
// is returned after the timeout all the same, so a caller that needs a certain state must check
// for it.
Shot E2eSession::capture_stable(int timeout_ms) {
    Shot last = capture();
    e2e_wait_until(
        [&] {
            sleep_ms(60);
            Shot now = capture();
            const bool same = now.rgb == last.rgb;
            // Each picture becomes the one to compare the next with, and the newest is what is
            // returned.
            last = std::move(now);
            return same;
        },
        timeout_ms);
    return last;
}
