// Fuzz target "alert": one byte that picks the default button (0 to 4, where
// 0 and 4 are none), then an alert string up to the input's end or its first
// NUL.
//
// The string goes through alert_show, the message box (alert_message) and the
// error box; each is answered with Return and, when Return chooses nothing, a
// click on the first button. The answer must be a button that was shown, and
// every saved screen area must be given back.
#include <string>
#include <vector>

#include "input/poll.hpp"
#include "tests/fuzz/fuzz.hpp"
#include "tests/support/script.hpp"
#include "ui/alert.hpp"
#include "ui/place.hpp"
#include "ui/place_internal.hpp"
#include "ui/resource.hpp"

namespace {

constexpr int FUZZ_DEFAULT_CHOICES = 5;

// Return, and at the alert's first poll (when it stands on the screen) a
// click in the middle of its first button.
void script_answer() {
    script_reset();
    script_overrun_limit(2000);
    fuzz_press(EVT_KEY_ENTER);
    script_on_poll([clicked = false]() mutable {
        if (clicked) return;
        clicked = true;
        const TreeObject &root = alert_tree[0], &button = alert_tree[ALERT_OBJ_BUTTON1];
        fuzz_click(root.x + button.x + button.w / 2, root.y + button.y + button.h / 2);
    });
}

void check_answer(int button) {
    if (button < 1 || button > ALERT_MAX_BUTTONS) fuzz_fail("alert answered no button");
    if (alert_tree[ALERT_OBJ_BUTTON1 + button - 1].flags & OBJ_FLAG_HIDDEN)
        fuzz_fail("alert answered a hidden button");
    if (dlg_area_count() != 0) fuzz_fail("alert left its saved area behind");
}

} // namespace

HS_FUZZ_TARGET(alert) {
    fuzz_start_toolkit();
    if (size == 0) return 0;
    const int default_button = data[0] % FUZZ_DEFAULT_CHOICES;
    // An exact-size copy with its terminator: a read past it is caught.
    std::vector<char> text(data + 1, data + size);
    text.push_back('\0');
    script_answer();
    check_answer(alert_show(default_button, text.data()));
    script_answer();
    if (alert_message(text.data()) != 1) fuzz_fail("message box gave another answer than 1");
    check_answer(1);
    script_answer();
    alert_error(default_button * 1000 - 1);
    check_answer(1);
    return 0;
}
