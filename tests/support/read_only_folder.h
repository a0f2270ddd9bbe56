#pragma once
// Folders made read-only for this process, root included, and given back
// when the test ends: a read-only bind mount for root, who ignores
// permission bits (EROFS then), the permission bits for anyone else
// (EACCES).
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

class READ_ONLY_FOLDERS {
  public:
    READ_ONLY_FOLDERS() = default;
    READ_ONLY_FOLDERS(const READ_ONLY_FOLDERS &) = delete;
    READ_ONLY_FOLDERS &operator=(const READ_ONLY_FOLDERS &) = delete;
    ~READ_ONLY_FOLDERS() { give_back(); }

    // False when the folder cannot be made read-only here.
    bool make(const std::string &path) {
        if (geteuid() != 0) {
            locked.push_back(path);
            return chmod(path.c_str(), 0555) == 0;
        }
        std::string full = std::filesystem::absolute(path).string();
        if (mount(full.c_str(), full.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
        mounts.push_back(full);
        return mount(nullptr, full.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) ==
               0;
    }
    // The error a write in such a folder meets.
    static int error() { return geteuid() == 0 ? EROFS : EACCES; }

    void give_back() {
        for (const auto &m : mounts)
            umount2(m.c_str(), MNT_DETACH);
        for (const auto &p : locked)
            chmod(p.c_str(), 0755);
        mounts.clear();
        locked.clear();
    }

  private:
    std::vector<std::string> mounts, locked;
};
