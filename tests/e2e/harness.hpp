// End-to-end harness: a private Xvfb server, the real program in a fresh
// folder, real keyboard and mouse events through XTest, and the screen read
// back as pixels. Every wait polls a condition with a time-out.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct _XDisplay;

// One RGB capture of the X screen.
struct Shot {
    int w = 0, h = 0;
    std::vector<uint32_t> rgb; // 0xRRGGBB, row by row
    uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * w + x]; }
    bool valid() const { return w > 0; }
    // Writes the capture as a PNG (through ImageMagick's convert); returns success.
    bool save_png(const std::string &path) const;
};

// The 24-bit colour that a 6-bit palette entry (r, g, b) shows as on the X screen.
uint32_t e2e_rgb6(int r, int g, int b);

// Whether the 8 by 8 cells at (x1, y) and (x2, y) of a capture hold the same picture.
bool e2e_same_cell(const Shot &s, int x1, int x2, int y);

// Saves the capture as DIR/name when HS_SCREENSHOT_DIR names a folder DIR.
void e2e_save_if_asked(const Shot &s, const char *name);

// Calls cond every few milliseconds until it holds or timeout_ms passes.
bool e2e_wait_until(const std::function<bool()> &cond, int timeout_ms);

// The build folder's programs: HS_BINARY_DIR is set by CMake.
std::string e2e_program(const char *name);

class E2eSession {
  public:
    // Starts Xvfb with a screen of w by h at depth 24 on a free display.
    explicit E2eSession(int w = 320, int h = 200);
    ~E2eSession();
    E2eSession(const E2eSession &) = delete;
    E2eSession &operator=(const E2eSession &) = delete;

    bool server_ok() const { return dpy_ != nullptr; }
    std::string display_name() const;

    // A fresh folder for the program's working directory: a temporary one, or
    // HS_E2E_FOLDER when that names a folder that does not exist yet. Removed
    // at the end unless HS_E2E_KEEP is set.
    const std::string &folder() const { return folder_; }
    // The folder beside it that the program's XDG_CONFIG_HOME and
    // XDG_CACHE_HOME point into (its "config" and "cache"), so that no run
    // reads or leaves the user's settings; removed with the folder.
    std::string xdg_folder() const { return folder_ + ".xdg"; }
    // Copies a file into the folder (under name, or its own base name).
    bool copy_in(const std::string &source, const std::string &name = "");

    // Starts a program in the folder with DISPLAY set; stdout and stderr go to files.
    bool start(const std::string &program, const std::vector<std::string> &args = {},
               bool with_display = true);
    // Waits until the program's window is mapped and has drawn something stable.
    bool wait_window(int timeout_ms = 10000);
    // Waits for the program to end; returns its wait status or -1 on time-out.
    int wait_exit(int timeout_ms = 10000);
    bool running();
    pid_t pid() const { return program_; }
    void signal(int sig);
    std::string program_stderr() const;
    std::string program_stdout() const;

    // The program's window: its place on the X screen and its size; false
    // when there is none.
    bool window_geometry(int *x, int *y, int *w, int *h);
    // Its title (WM_NAME) and its instance and class names (WM_CLASS) as
    // "instance/class"; empty when there is no window or no such property.
    std::string window_title();
    std::string window_class();
    // The smallest and largest sizes its WM_NORMAL_HINTS let a window manager
    // give it; false when it sets none of them.
    bool window_size_limits(int *min_w, int *min_h, int *max_w, int *max_h);

    // From now on, positions given to the input calls are pixels of the
    // program's screen shown in its window enlarged k times (each input goes
    // to the middle of the pixel's block), and capture() returns the window
    // taken back to one pixel per block (the block's middle). Call it after
    // wait_window; k of 1 or less returns to X screen positions and captures.
    void view_scaled(int k);
    // The same for a window that shows the screen k times as large from
    // window pixel (x, y) on, with borders around it: captures leave the
    // borders out.
    void view_placed(int k, int x, int y);

    // Input. Keys are X keysym names ("q", "Return", "Escape", "F1", "Up").
    void key(const char *keysym, int hold_ms = 60);
    void type(const std::string &text); // printable ASCII
    // Presses keysym while the modifier key (a keysym such as "Control_L") is held.
    void chord(const char *modifier, const char *keysym);
    // Presses (down) or releases a key and leaves it so, as a hand holding
    // Shift or Control while it clicks does.
    void hold_key(const char *keysym, bool down);
    void move(int x, int y);
    void button(int number, bool down);
    // Presses the button where the pointer is, holds it hold_ms and releases it.
    void press(int number, int hold_ms);
    void click(int x, int y, int number = 1, int hold_ms = 60);
    // Moves to (x, y), presses and holds the button until the screen changes
    // (or the program ends), then releases it: a busy program cannot miss it.
    // Returns whether the program reacted within the time-out.
    bool click_seen(int x, int y, int number = 1, int timeout_ms = 5000);
    // Asks the program's window to close, as a window manager's close button does.
    void close_window();
    // Takes the program's window off the screen and puts it back, as a window
    // manager that minimises and restores it does: what it showed is lost
    // until the program paints it again.
    void unmap_and_map_window();
    // Resizes the program's window to w by h, as a window manager does when
    // the user drags its edge or maximises it.
    void resize_window(int w, int h);
    // Ends the X server, as when the desktop goes away under the program;
    // after it only waiting for the program and its output work.
    void stop_server();

    Shot capture();
    // Waits until two captures a short while apart are equal, and returns the last.
    Shot capture_stable(int timeout_ms = 5000);
    // The whole X screen, and the program's window as it is, whatever view_scaled says.
    Shot capture_root();
    Shot capture_window();

  private:
    void settle(int ms);
    unsigned long find_window();
    bool pointer_placed();
    Shot capture_area(int x, int y, int w, int h);
    void to_x(int *x, int *y);

    pid_t server_ = -1;
    pid_t program_ = -1;
    int display_ = -1;
    int status_ = -1;
    _XDisplay *dpy_ = nullptr;
    std::string folder_;
    int view_k_ = 0;              // the factor of view_scaled, 0 for X screen positions
    int view_x_ = 0, view_y_ = 0; // where view_placed says the screen starts
};
