// Test seams of the menu bar, beside the module's own interface
// (ui/menubar).
#pragma once

// Forgets the shown menu bar, if any, without drawing: what it covered is
// not put back and its save area is freed. Its tree is not looked at, so it
// may be gone already.
void menubar_reset();
