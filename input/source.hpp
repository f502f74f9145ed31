// The input source: the one place that reads Allegro's keyboard and mouse.
// The program links source_allegro.cpp; the unit tests link a scripted source
// (tests/support/script.cpp) with the same functions instead.
#pragma once

// Called at the start of every poll: fresh driver values (or the next scripted frame).
void evt_source_poll();
// Whether a key press waits in the key buffer.
int evt_source_keypressed();
// Takes one key press from the buffer: scancode in bits 8 to 15, character in 0 to 7.
int evt_source_readkey();
// Whether the key with this Allegro scancode is held (Allegro's key[] array).
int evt_source_key_down(int scancode);
// The pointer's position in window pixels.
int evt_source_mouse_x();
int evt_source_mouse_y();
// Allegro's mouse_b: bit 0 left, bit 1 right, bit 2 middle.
int evt_source_mouse_b();
// The wheel's notches since the last call (Allegro's mouse_z moved on):
// above 0 turned away from the user, below 0 towards.
int evt_source_wheel();
// Moves the pointer (Allegro's position_mouse), in window pixels.
void evt_source_position_mouse(int x, int y);
// A poll saw no change: give up the processor for about ms milliseconds.
void evt_source_idle(int ms);
// The same in a quiet spell, when nothing has changed for a while. Allegro's
// own event thread (which reads the window system's events 100 times a
// second) may then be put to sleep too: this thread sleeps until an event
// arrives or ms pass, and reads the events itself, here and in every
// evt_source_poll, until evt_source_wake. Returns early when an event comes.
void evt_source_idle_quiet(int ms);
// The quiet spell is over (a poll saw a change, or the program ends): the
// events go back to Allegro's thread. Does nothing outside a quiet spell.
void evt_source_wake();

// Ending the program from outside. The window's close button asks for the
// end; while the main loop offers it (evt_source_offer_quit(1)) a pending
// request arrives as a press of the key 'q'. SIGINT, SIGTERM and SIGHUP end
// the program at the next poll, wherever it is; on_signal (may be null) is
// called inside the signal's handler first, on whichever thread took it, so
// it must be async-signal-safe (the program abandons a write in progress).
// When the connection to the display is lost the program ends with status 1
// and a message, after on_signal, on whichever thread found it out.
void evt_source_install_quit_handlers(void (*on_signal)());
void evt_source_offer_quit(int offer);
