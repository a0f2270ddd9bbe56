// The real program run without a terminal (and once in one, for Ctrl-C): its
// commands on the built-in programmer and through a pseudo-terminal to
// norvak-sim, their output, messages and exit status.
#include "sim/far_end.h"
#include "sim/programmer.h"
#include "tests/e2e/terminal.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>

#include <chrono>
#include <regex>

namespace {

bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

class Program : public TempFolder {
  protected:
    std::vector<std::string> env;
    PLAIN_RUN norvak(std::vector<std::string> args) {
        args.insert(args.begin(), NORVAK_PROGRAM);
        return run_without_terminal(args, folder.string(), env);
    }
    void setup_with_code(const std::string &code) {
        put("setup.dat", dos("begin setup\n\tsecurity_code=" + code + "\nend setup;\n"));
    }
    std::vector<std::string> kept_reads() {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(folder / "data" / "reads"))
            names.push_back(entry.path().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(Program, HelpVersionAndUsageErrors) {
    PLAIN_RUN run = norvak({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("usage: norvak ", 0), 0u) << run.out;
    EXPECT_EQ(run.err, "");
    run = norvak({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "norvak: Norvak Programming Software (V1.4) Oct 05 1994\n");
    for (const char *wrong : {"--frob", "frob", "read"}) {
        SCOPED_TRACE(wrong);
        run = norvak({wrong});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(has(run.err, "\nusage: norvak ")) << run.err;
    }
    EXPECT_FALSE(exists("data")); // nothing was made
}

TEST_F(Program, PortsTellsWhatEachPortIsAndWhyItCannotBeUsed) {
    FAR_END end;
    std::string error;
    ASSERT_TRUE(far_end_open_pty(end, error)) << error;
    std::filesystem::create_directory("folder");
    put("plain", "");
    env = {"NORVAK_COM1=/nonexistent/ttyQ", "NORVAK_COM2=" + (folder / "folder").string(),
           "NORVAK_COM3=" + (folder / "plain").string(), "NORVAK_COM4=" + end.path};
    // This test holds the pseudo-terminal's slave open itself.
    std::string holder = "process " + std::to_string(getpid()) + " cli_program_tes";
    std::string lines = "COM1  /nonexistent/ttyQ +not ready: no such device\n"
                        "COM2  [^ ]+/folder +not ready: not a serial device \\(a folder\\)\n"
                        "COM3  [^ ]+/plain +not ready: not a serial device \\(a regular file\\)\n"
                        "COM4  /dev/pts/[0-9]+ +";
    PLAIN_RUN run = norvak({"ports", "--port", "4"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::regex_match(
        run.out, std::regex(lines + "ready: a pseudo-terminal, also open in " + holder +
                            "\nThe programmer is on COM4 \\(--port\\)\\.\n")))
        << run.out;

    int fd = open(end.path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    run = norvak({"ports", "--port", "4"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(std::regex_search(run.out, std::regex("COM4  /dev/pts/[0-9]+ +not ready: in use by "
                                                      "another program \\(" +
                                                      holder + "\\)\n")))
        << run.out;
    close(fd);

    // Without a setup the programmer is on COM1, which is missing.
    run = norvak({"ports"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(has(run.out, "The programmer is on COM1 (the setup's I/O port).\n")) << run.out;
    line_end_close(end);
}

// On the real clock: the built-in programmer with its pager in a file, and
// norvak-sim behind a pseudo-terminal. Either way the pager is the one
// that the operator of code 12345 set up.
class Exchanges : public Program, public ::testing::WithParamInterface<bool> {
  protected:
    SIMULATOR sim;
    void SetUp() override {
        Program::SetUp();
        put("pager.img", sample_pager_file());
        if (GetParam()) {
            ASSERT_TRUE(sim.start({"--pager", (folder / "pager.img").string()}));
            env = {"NORVAK_COM1=" + sim.path};
        } else {
            env = {"NORVAK_COM1=sim:pager.img"};
        }
    }
};

TEST_P(Exchanges, ReadShowProgramVerifyReadDecodeAndEncode) {
    setup_with_code("12345");
    env.push_back("NORVAK_TRACE=" + (folder / "line.trace").string());
    termios before = GetParam() ? settings_of(sim.path) : termios{};
    PLAIN_RUN run = norvak({"read", "fleet"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(
        std::regex_match(run.err, std::regex("norvak: read the pager into data\\\\fleet.dat "
                                             "\\(kept data\\\\reads\\\\[-_0-9]+\\.img\\)\n")))
        << run.err;
    std::string record = get("data/fleet.dat");
    ASSERT_EQ(kept_reads().size(), 1u);
    EXPECT_EQ(get(kept_reads()[0]), sample_pager_file());

    run = norvak({"show", "fleet"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(has(run.out, "Security Code    12345\n")) << run.out;

    run = norvak({"program", "fleet", "--verify"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "norvak: programmed data\\fleet.dat into the pager and verified it\n");
    run = norvak({"read", "fleet", "--quiet"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(get("data/fleet.dat"), record);
    EXPECT_EQ(kept_reads().size(), 2u);

    run = norvak({"decode", kept_reads()[1]});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dos(run.out), record);
    run = norvak({"encode", "fleet"});
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.out.size(), 128u);
    put("fleet.img", run.out);
    run = norvak({"decode", "fleet.img"});
    EXPECT_EQ(dos(run.out), record);

    // Four exchanges in the trace, each whole.
    std::string trace = get("line.trace");
    size_t results = 0;
    for (size_t at = 0; (at = trace.find("COM1 result 0 Success\n", at)) != std::string::npos; ++at)
        ++results;
    EXPECT_EQ(results, 4u) << trace;
    if (GetParam()) {
        EXPECT_TRUE(same_settings(settings_of(sim.path), before));
    }
}

INSTANTIATE_TEST_SUITE_P(On, Exchanges, ::testing::Bool(), [](const auto &info) {
    return info.param ? "PseudoTerminal" : "BuiltIn";
});

class ExchangesOverPty : public Program {
  protected:
    SIMULATOR sim;
};

TEST_F(ExchangesOverPty, VerifyErrorWhenThePagerStoresAWrongByte) {
    put("pager.img", sample_pager_file());
    ASSERT_TRUE(sim.start({"--wrong-byte", "37", "--pager", (folder / "pager.img").string()}));
    env = {"NORVAK_COM1=" + sim.path};
    setup_with_code("12345");
    ASSERT_EQ(norvak({"read", "fleet"}).status, 0);
    PLAIN_RUN run = norvak({"program", "fleet", "--verify"});
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.err, "norvak: Verify Error\nnorvak: byte 37 of the pager is not as programmed\n");
}

// Ctrl-C typed at the terminal while the programmer does not answer: the
// exchange ends at once rather than after its budget, the line is closed as
// always and the device gets its settings back.
TEST_F(ExchangesOverPty, CtrlCInTheTerminalEndsTheExchange) {
    ASSERT_TRUE(sim.start({"--silent"}));
    termios before = settings_of(sim.path);
    Terminal t;
    ASSERT_TRUE(
        t.start({NORVAK_PROGRAM, "read", "fleet"}, folder.string(), {"NORVAK_COM1=" + sim.path}));
    // Progress goes to standard error, a terminal here.
    ASSERT_TRUE(t.wait_until([&] { return has(t.row_text(1), "Reading pager ..."); })) << t.dump();
    t.pump(300);
    auto start = std::chrono::steady_clock::now();
    t.key("Ctrl-c");
    EXPECT_EQ(t.wait_exit(5000), 5);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    t.pump(100);
    EXPECT_TRUE(has(t.row_text(1) + t.row_text(2), "norvak: User Aborted")) << t.dump();
    EXPECT_TRUE(same_settings(settings_of(sim.path), before));
    EXPECT_FALSE(exists("data/fleet.dat"));
}

} // namespace
