// Test support for the toolkit's built-in data: the fonts as start-up
// installs them, and a keeper that puts a shared built-in tree back.
#pragma once
#include <algorithm>
#include <vector>

#include "ui/resource.hpp"

// Installs the three built-in fonts in start-up's order and selects font 0.
void test_install_fonts();

// Puts the shared built-in tree back as it was, for the tests that follow.
struct TreeKeeper {
    ObjectTree tree = nullptr;
    std::vector<TreeObject> saved;
    void keep(ObjectTree t, int count) { tree = t, saved.assign(t, t + count); }
    ~TreeKeeper() {
        if (tree) std::copy(saved.begin(), saved.end(), tree);
    }
};
