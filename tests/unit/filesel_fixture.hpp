// Shared by the file selector's tests: a directory tree made for one test and
// removed after it, and the file selector tree of the system resource.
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

} // namespace filesel_test
