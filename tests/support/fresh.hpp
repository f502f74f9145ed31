// The state of the toolkit's modules put back before every test of the unit
// program, so that each test starts as it would in a program of its own,
// whatever ran before it in the same process and in whatever order.
//
// Put back: the scripted input and the input state (the clock at 0), the
// drawing attributes and the pointer's counts, the font table (empty), the
// colour table (as the program starts), the built-in resources (their bytes
// as built, nothing installed, no tree fetched), the menu bar (none shown),
// the work area (no picture holding colours), the file selector's globals and
// the listing's cap, and the dialog's text cursor. The screen is opened by
// the tests that draw (test_screen_open), each open clearing it.
#pragma once

// Puts all of the above back. A gtest event listener calls it at the start of
// every test (before the fixture is made); tests need not call it.
void test_put_back_state();
