// Test support for the toolkit's built-in data: the fonts as start-up
// installs them.
#pragma once

// Installs the three built-in fonts in start-up's order and selects font 0.
void test_install_fonts();
