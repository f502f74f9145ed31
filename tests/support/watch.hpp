// Watching a folder for the entries a program creates in it (inotify), for
// tests that must act at the moment a file appears: a signal sent while a
// temporary file is being written. Header only: the unit tests and the
// end-to-end tests both use it.
#pragma once
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <dirent.h>
#include <cstdlib>

#include <chrono>
#include <climits>
#include <deque>
#include <string>
#include <thread>

class FolderWatch {
  public:
    explicit FolderWatch(const std::string &folder) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_CREATE);
    }
    ~FolderWatch() {
        if (fd_ >= 0) close(fd_);
    }
    FolderWatch(const FolderWatch &) = delete;
    FolderWatch &operator=(const FolderWatch &) = delete;

    bool ok() const { return fd_ >= 0; }

    // Waits until an entry whose name starts with prefix is created (since
    // the watch began, and not returned by an earlier call); returns its
    // name, or "" after timeout_ms. Creations that one read reports together
    // are each returned in turn.
    std::string wait_created(const std::string &prefix, int timeout_ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (fd_ >= 0) {
            while (!created_.empty()) {
                const std::string name = created_.front();
                created_.pop_front();
                if (name.rfind(prefix, 0) == 0) return name;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p = {fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            alignas(inotify_event) char buffer[4096];
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            for (ssize_t at = 0; n > 0 && at < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->len && event->name[0]) created_.emplace_back(event->name);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return "";
    }

  private:
    int fd_ = -1;
    std::deque<std::string> created_; // reported and not yet returned, oldest first
};

// Waits until the process holds `count` files open that are being written in
// the folder (a real path) without a name there yet: files made with
// O_TMPFILE, which /proc shows as "FOLDER/#INODE (deleted)". Returns 1, or 0
// after timeout_ms or once the process is gone.
inline int wait_nameless_writes(pid_t pid, const std::string &folder, int count, int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    char real[PATH_MAX];
    if (!realpath(folder.c_str(), real)) return 0;
    const std::string prefix = std::string(real) + "/#";
    while (std::chrono::steady_clock::now() < end) {
        DIR *dir = opendir(fds.c_str());
        if (!dir) return 0;
        int found = 0;
        while (const dirent *entry = readdir(dir)) {
            char target[PATH_MAX];
            const std::string link = fds + "/" + entry->d_name;
            const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            if (n <= 0) continue;
            const std::string text(target, static_cast<size_t>(n));
            found += text.rfind(prefix, 0) == 0 && text.find(" (deleted)") != std::string::npos;
        }
        closedir(dir);
        if (found >= count) return 1;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return 0;
}
