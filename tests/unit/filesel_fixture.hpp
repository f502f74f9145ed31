// Shared by the file selector's tests: a directory tree made for one test and
// removed after it, the file selector tree of the system resource, and
// scripted clicks on the selector's slots and buttons.
#pragma once
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "data/system_resource.hpp"
#include "filesel/selector.hpp"
#include "tests/support/script.hpp"
#include "ui/resource.hpp"

namespace filesel_test {

// A temporary directory; `root` ends in '/'. Names are below the root.
struct FileTree {
    std::string root;

    FileTree() {
        char pattern[] = "/tmp/filesel_XXXXXX";
        const char *made = mkdtemp(pattern);
        root = made ? std::string(made) + "/" : std::string();
    }
    ~FileTree() {
        std::error_code ignored;
        unlock(root);
        std::filesystem::remove_all(root, ignored);
    }
    void file(const std::string &name) {
        FILE *f = fopen((root + name).c_str(), "wb");
        ASSERT_NE(f, nullptr) << name;
        fclose(f);
    }
    void dir(const std::string &name) {
        std::error_code error;
        std::filesystem::create_directories(root + name, error);
        ASSERT_FALSE(error) << name << ": " << error.message();
    }
    void link(const std::string &target, const std::string &name) {
        ASSERT_EQ(symlink(target.c_str(), (root + name).c_str()), 0) << name;
    }

  private:
    // Gives every directory its permissions back so that it can be removed.
    static void unlock(const std::string &top) {
        std::error_code ignored;
        chmod(top.c_str(), 0700);
        for (auto it = std::filesystem::recursive_directory_iterator(top, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            if (it->is_directory(ignored) && !it->is_symlink(ignored))
                chmod(it->path().c_str(), 0700);
        }
    }
};

// The file selector tree of the system resource as stored (the state put
// back before every test gives the built-in resource's bytes as built, so the
// selector's writes into the tree and its fields pointed at the caller's
// buffers do not reach the next test), installed as the selector's tree.
struct SelectorTree {
    bool install() {
        TreeObject *tree = nullptr;
        if (!res_install(res_system_block())) return false;
        if (!res_get_address(RES_TREE, RES_TREE_FILESEL, &tree)) return false;
        filesel_tree = tree;
        return true;
    }
};

// Scripted clicks on the selector on the 320 by 200 screen, for the fixtures
// of the tests that drive it: each press lasts one frame.
class SelectorClicks {
  protected:
    static void click(int x, int y, int buttons = 1) {
        script_move(x, y);
        script_buttons(buttons);
        script_idle(1);
        script_buttons(0);
    }
    // The middle of name slot s (0 to 31 in two columns of 16).
    static int slot_x(int s) { return 8 + 160 * (s / 16) + 20; }
    static int slot_y(int s) { return 44 + 4 + 8 * (s % 16) + 4; }
    static void click_select() { click(100, 190); }
    static void click_cancel() { click(210, 190); }
    static void click_forward() { click(303, 190); }
};

} // namespace filesel_test
