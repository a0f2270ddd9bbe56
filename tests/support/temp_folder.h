#pragma once
// A fresh temporary folder as the current directory for one test, with the
// headless platform so that tones are recorded; files are read and written
// there byte for byte.
#include "term/headless.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

// Text with its line feeds ended as on DOS, by carriage return and line feed.
inline std::string dos(const std::string &text) {
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// A fresh temporary folder made the current directory, and left and removed
// again: for fixtures that stand on another base than TempFolder.
struct WORK_FOLDER {
    std::filesystem::path previous, folder;
    void enter() {
        previous = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "norvak.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        std::filesystem::current_path(folder);
    }
    void leave() {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }
};

// Files of the current folder, byte for byte.
inline void put(const std::string &path, const std::string &bytes) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}
inline std::string get(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline bool exists(const std::string &path) {
    return std::filesystem::exists(path);
}
// The programming log that every exchange appends to in data/: its CSV copy
// and the register that holds its entries.
inline bool log_file(const std::string &name) {
    return name == "log.csv" || name.rfind("register.db", 0) == 0;
}
// The register gone, so that its CSV copy, data/log.csv, is taken in again
// as a log from before the register (a test's hand-made lines with it).
inline void remove_register() {
    for (const char *name : {"data/register.db", "data/register.db-wal", "data/register.db-shm",
                             "data/register.db-journal"})
        std::filesystem::remove(name);
}
// The log begun again: its copy and the register gone.
inline void remove_log() {
    std::filesystem::remove("data/log.csv");
    remove_register();
}
// The names in a folder, sorted, every one; LEFT_OUT tells those to leave out.
inline std::string names_in(const std::string &path,
                            bool (*left_out)(const std::string &) = nullptr) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(path))
        if (!left_out || !left_out(entry.path().filename().string()))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto &n : names)
        out += (out.empty() ? "" : " ") + n;
    return out;
}
// The names in a folder, sorted. The programming log in data/ is left out:
// the listing tells the records and copies a step saved (the log has tests
// of its own).
inline std::string listing(const std::string &path) {
    return names_in(path, path == "data" ? log_file : nullptr);
}

class TempFolder : public ::testing::Test, protected WORK_FOLDER {
  protected:
    void SetUp() override {
        headless_start();
        enter();
    }
    void TearDown() override { leave(); }

    static size_t tones() { return headless_tones().size(); }
};
