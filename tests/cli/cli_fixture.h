#pragma once
// The commands run in this process on the headless PC with the manual clock,
// the built-in programmer on every COM port and a fresh folder as the
// current one; what they print and tell is kept for the test.
#include "cli/command_line.h"
#include "image/vem.h"
#include "tests/link/link_fixture.h"
#include "tests/support/temp_folder.h"

#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The operator's answers to a run, one line a read; before each is given,
// `before` learns its number (from 0), so a test can change the programmer
// then.
struct ANSWERS {
    std::vector<std::string> lines;
    std::function<void(std::size_t)> before;
    std::size_t next = 0;

    static ssize_t read(void *cookie, char *buffer, size_t size) {
        ANSWERS &a = *static_cast<ANSWERS *>(cookie);
        if (a.next >= a.lines.size()) return 0;
        if (a.before) a.before(a.next);
        std::string line = a.lines[a.next++] + "\n";
        std::size_t n = std::min(size, line.size());
        std::memcpy(buffer, line.data(), n);
        return ssize_t(n);
    }
    FILE *stream() { return fopencookie(this, "r", {ANSWERS::read, nullptr, nullptr, nullptr}); }
};

class CommandLine : public LinkTest, protected WORK_FOLDER {
  protected:
    std::string out, err;

    void SetUp() override {
        LinkTest::SetUp();
        // The pager the commands work on was set up by the operator of code
        // 12345, with capcodes 1234567 + 8k.
        for (int com = 0; com < 4; ++com)
            programmer_sample(pager(com).memory);
        unsetenv("NORVAK_TRACE");
        enter();
        std::memset(data, 0, sizeof data);
    }
    void TearDown() override {
        unsetenv("NORVAK_TRACE");
        leave();
        LinkTest::TearDown();
    }

    // norvak ARGS...: the exit status; out and err hold what it wrote. With
    // out_stream, what it prints goes there instead; a run reads in_stream.
    int run(const std::vector<std::string> &args, FILE *out_stream = nullptr,
            FILE *in_stream = stdin) {
        std::vector<std::string> words{"norvak"};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        char *out_bytes = nullptr, *err_bytes = nullptr;
        size_t out_size = 0, err_size = 0;
        FILE *o = open_memstream(&out_bytes, &out_size);
        FILE *e = open_memstream(&err_bytes, &err_size);
        int status =
            command_line(int(words.size()), argv.data(), out_stream ? out_stream : o, e, in_stream);
        std::fclose(o);
        std::fclose(e);
        out.assign(out_bytes, out_size);
        err.assign(err_bytes, err_size);
        std::free(out_bytes);
        std::free(err_bytes);
        return status;
    }

    // norvak ARGS... printing onto a terminal (a pseudo-terminal): the exit
    // status; out holds what reached the terminal.
    int run_on_terminal(const std::vector<std::string> &args) {
        int master, slave;
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
            ADD_FAILURE() << "no pseudo-terminal";
            return -1;
        }
        FILE *terminal = fdopen(slave, "w");
        int status = run(args, terminal);
        std::fclose(terminal);
        out.clear();
        char buffer[4096];
        for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;)
            out.append(buffer, std::size_t(n));
        close(master);
        return status;
    }

    // The files in data\reads, oldest name first.
    static std::vector<std::string> kept_reads() {
        std::vector<std::string> names;
        if (std::filesystem::exists("data/reads"))
            for (const auto &entry : std::filesystem::directory_iterator("data/reads"))
                names.push_back(entry.path().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    static void setup_with_code(const std::string &code) {
        put("setup.dat", dos("begin setup\n\tsecurity_code=" + code + "\nend setup;\n"));
    }
    std::string memory() { return std::string(reinterpret_cast<char *>(pager().memory), 128); }
};

// A record of the pager's configuration, read by the command itself.
class Records : public CommandLine {
  protected:
    std::string record; // data\fleet.dat as the read left it
    void SetUp() override {
        CommandLine::SetUp();
        setup_with_code("12345"); // the pager's own code
        ASSERT_EQ(run({"read", "fleet"}), 0) << err;
        record = get("data/fleet.dat");
        pager().heard.clear();
    }
};
