// Shared by the file selector's tests: a directory tree made for one test and
// removed after it, and the file selector tree of the system resource put back
// to its stored state.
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

// The file selector tree of the system resource as stored: install() puts
// back what earlier tests changed, and the destructor puts it back for the
// tests that follow (the selector writes into the tree and points its fields
// at the caller's buffers).
struct SelectorTree {
    static constexpr int OBJECTS = 48;
    static constexpr int TEXT_BYTES = 19; // slot texts hold 18, buttons 3, NUL included

    bool install() {
        if (!snapshot()) return false;
        restore();
        filesel_tree = stored().tree;
        return true;
    }
    ~SelectorTree() {
        if (stored().tree) restore();
    }

  private:
    struct Stored {
        TreeObject *tree = nullptr;
        TreeObject objects[OBJECTS];
        TextSpec texts[2];
        char strings[OBJECTS][TEXT_BYTES];
    };
    static Stored &stored() {
        static Stored s;
        return s;
    }
    static bool has_own_text(int o) {
        return (o >= 6 && o <= 37) || (o >= FILESEL_OBJ_EXT_FIRST && o <= FILESEL_OBJ_EXT_LAST);
    }
    static bool snapshot() {
        Stored &s = stored();
        if (s.tree) return true;
        TreeObject *tree = nullptr;
        if (!res_install(res_system_block())) return false;
        if (!res_get_address(RES_TREE, RES_TREE_FILESEL, &tree)) return false;
        memcpy(s.objects, tree, sizeof s.objects);
        s.texts[0] = *tree[2].spec.text;
        s.texts[1] = *tree[4].spec.text;
        for (int o = 0; o < OBJECTS; o++)
            if (has_own_text(o)) snprintf(s.strings[o], TEXT_BYTES, "%s", tree[o].spec.string);
        s.tree = tree;
        return true;
    }
    static void restore() {
        Stored &s = stored();
        memcpy(s.tree, s.objects, sizeof s.objects);
        *s.tree[2].spec.text = s.texts[0];
        *s.tree[4].spec.text = s.texts[1];
        for (int o = 0; o < OBJECTS; o++)
            if (has_own_text(o)) strcpy(s.tree[o].spec.string, s.strings[o]);
    }
};

} // namespace filesel_test
