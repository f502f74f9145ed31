// Test seams of the input poll, beside the module's own interface
// (input/poll).
#pragma once

// Puts the input state back as the program starts: the millisecond counter,
// the change flags, the pointer position, the buttons, the key and the shift
// state 0, and the last poll that saw a change at tick 0. The input source is
// left as it is.
void evt_poll_reset();
