// The real program run without a terminal (and once in one, for Ctrl-C): its
// commands on the built-in programmer and through a pseudo-terminal to
// norvak-sim, their output, messages and exit status.
#include "sim/far_end.h"
#include "sim/programmer.h"
#include "tests/e2e/terminal.h"
#include "tests/support/cups_server.h"
#include "tests/support/pdf_page.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_folder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>

#include <chrono>
#include <cstring>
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

// Every exit status that needs no exchange, through the real program: a
// script can tell each from the others.
TEST_F(Program, EveryExitStatusCanBeToldApart) {
    PLAIN_RUN run = norvak({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("usage: norvak ", 0), 0u) << run.out;
    EXPECT_EQ(run.err, "");
    run = norvak({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "norvak 1.4, Norvak Programming Software (V1.4) Oct 05 1994\n");
    EXPECT_FALSE(exists("data")); // nothing was made

    put("data/mine.dat", dos("begin edit\n\tsecurity_code=58316\nend edit;\n"));
    put("data/theirs.dat", dos("begin edit\n\tsecurity_code=11111\nend edit;\n"));
    put("data/junk.dat", "junk\n");
    put("short.img", "short");
    std::filesystem::create_directories("data/folder.dat");
    const std::string shell_to_full =
        std::string(NORVAK_PROGRAM) + " show mine > /dev/full"; // a full disk
    struct CASE {
        std::vector<std::string> args;
        int status;
    };
    const CASE CASES[] = {
        {{"show", "mine"}, 0},
        {{"program", "theirs"}, 6},
        {{"--frob"}, 64},
        {{"frob"}, 64},
        {{"read"}, 64},
        {{"read", "../x"}, 64},
        {{"program", "junk"}, 65},
        {{"decode", "short.img"}, 65},
        {{"show", "nobody"}, 66},
        {{"decode", "missing.img"}, 66},
        {{"/bin/sh", "-c", shell_to_full}, 74},
        {{"show", "folder"}, 77},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        run = c.args[0] == "/bin/sh" ? run_without_terminal(c.args, folder.string(), env)
                                     : norvak(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.status == 64) {
            EXPECT_TRUE(has(run.err, "\nTry 'norvak --help'.\n")) << run.err;
        }
    }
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

// A port that cannot be had: the read ends at once with the reason beside the
// result, told once (not again as the program ends). Its trace has the
// opening and the result, but no break, which nothing would hear.
TEST_F(Program, PortThatCannotBeHadIsToldOnceBesideTheResult) {
    setup_with_code("58316");
    env = {"NORVAK_COM1=/nonexistent/ttyQ", "NORVAK_TRACE=" + (folder / "line.trace").string()};
    PLAIN_RUN run = norvak({"read", "fleet"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "norvak: Port Not Responding: COM1 (/nonexistent/ttyQ): no such device\n");
    std::string trace = get("line.trace");
    EXPECT_TRUE(has(trace, " open /nonexistent/ttyQ (nothing attached) at ")) << trace;
    EXPECT_TRUE(has(trace, "\nCOM1 result 1 Port Not Responding\n")) << trace;
    EXPECT_FALSE(has(trace, "break")) << trace;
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
    EXPECT_TRUE(std::regex_match(run.err, std::regex("norvak: read the pager into data/fleet.dat "
                                                     "\\(kept data/reads/[-_0-9]+\\.img\\)\n")))
        << run.err;
    std::string record = get("data/fleet.dat");
    ASSERT_EQ(kept_reads().size(), 1u);
    EXPECT_EQ(get(kept_reads()[0]), sample_pager_file());

    run = norvak({"show", "fleet"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(has(run.out, "Security Code    12345\n")) << run.out;

    run = norvak({"program", "fleet", "--verify"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "norvak: programmed data/fleet.dat into the pager and verified it\n");
    run = norvak({"read", "fleet", "--quiet"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(get("data/fleet.dat"), record);
    // The read, the one before the programming, and this one; the record it
    // saved is the one there, so no version before is kept.
    EXPECT_EQ(kept_reads().size(), 3u);

    run = norvak({"decode", kept_reads()[2]});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dos(run.out), record);
    run = norvak({"encode", "fleet"});
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.out.size(), 128u);
    put("fleet.img", run.out);
    run = norvak({"decode", "fleet.img"});
    EXPECT_EQ(dos(run.out), record);

    // Five exchanges in the trace, each whole: the programming's read first.
    std::string trace = get("line.trace");
    size_t results = 0;
    for (size_t at = 0; (at = trace.find("COM1 result 0 Success\n", at)) != std::string::npos; ++at)
        ++results;
    EXPECT_EQ(results, 5u) << trace;
    if (GetParam()) {
        EXPECT_TRUE(same_settings(settings_of(sim.path), before));
    }
}

// Another operator's pager on the real program: status 7 of its own, the
// programmer's pager as it was and its bytes kept; --overwrite programs it.
TEST_P(Exchanges, AnotherOperatorsPagerIsLeftAsItWasUnlessOverwrite) {
    setup_with_code("58316");
    put("data/mine.dat", dos("begin edit\n\tsecurity_code=58316\nend edit;\n"));
    PLAIN_RUN run = norvak({"program", "mine"});
    EXPECT_EQ(run.status, 7) << run.err;
    EXPECT_TRUE(has(run.err, "the pager holds another operator's configuration")) << run.err;
    EXPECT_EQ(get("pager.img"), sample_pager_file());
    ASSERT_EQ(kept_reads().size(), 1u);
    EXPECT_EQ(get(kept_reads()[0]), sample_pager_file());

    run = norvak({"program", "mine", "--overwrite", "--verify"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(get("pager.img"), sample_pager_file());
    EXPECT_EQ(kept_reads().size(), 2u);
}

// A FIFO as the trace does not hold the read: it goes on without a trace and
// says why. On the built-in programmer the pager's file is a FIFO as well,
// which leaves it the factory's pager.
TEST_P(Exchanges, ATraceThatIsAFifoIsToldAndTheReadGoesOn) {
    std::string trace = (folder / "line.fifo").string();
    ASSERT_EQ(mkfifo(trace.c_str(), 0600), 0);
    if (!GetParam()) {
        std::filesystem::remove(folder / "pager.img");
        ASSERT_EQ(mkfifo((folder / "pager.img").c_str(), 0600), 0);
    }
    env.push_back("NORVAK_TRACE=" + trace);
    PLAIN_RUN run = norvak({"read", "fleet"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(has(run.err, "norvak: COM1 (NORVAK_TRACE=" + trace +
                                 "): not a regular file (a FIFO); no trace is written\n"))
        << run.err;
    ASSERT_EQ(kept_reads().size(), 1u);
    // A pager file that is a FIFO is not read: the pager is a new one.
    int8u factory[128];
    programmer_factory(factory);
    EXPECT_EQ(get(kept_reads()[0]), GetParam()
                                        ? sample_pager_file()
                                        : std::string(reinterpret_cast<char *>(factory), 128));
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

// Whatever signal ends a read while its exchange runs (the programmer does
// not answer, so it would run to its budget), the pseudo-terminal gets its
// settings back and is let go, so that the next run can have it. The program
// still ends by the signal, as its exit status tells; Ctrl-C, SIGTERM and
// SIGHUP are keys during an exchange and end it as User Aborted.
TEST_F(ExchangesOverPty, EverySignalThatEndsAReadGivesTheLineBack) {
    ASSERT_TRUE(sim.start({"--silent"}));
    env = {"NORVAK_COM1=" + sim.path};
    termios before = settings_of(sim.path);
    // No core files from the signals whose default action dumps one.
    rlimit core;
    ASSERT_EQ(getrlimit(RLIMIT_CORE, &core), 0);
    core.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &core), 0);
    struct CASE {
        int sig, status;
    };
    std::vector<CASE> cases;
    for (int sig : {SIGQUIT, SIGILL,  SIGABRT, SIGFPE,    SIGSEGV, SIGBUS,    SIGSYS,
                    SIGTRAP, SIGXCPU, SIGXFSZ, SIGPIPE,   SIGALRM, SIGVTALRM, SIGPROF,
                    SIGUSR1, SIGUSR2, SIGPWR,  SIGSTKFLT, SIGIO,   SIGRTMIN,  SIGRTMAX})
        cases.push_back({sig, 128 + sig});
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        cases.push_back({sig, 5});
    for (const CASE &c : cases) {
        SCOPED_TRACE(strsignal(c.sig));
        Terminal t;
        ASSERT_TRUE(t.start({NORVAK_PROGRAM, "read", "fleet"}, folder.string(), env));
        // Told once the line is set for the exchange.
        ASSERT_TRUE(t.wait_until([&] { return has(t.row_text(1), "Reading pager ..."); }))
            << t.dump();
        EXPECT_TRUE(held_exclusively(sim.path));
        ASSERT_EQ(kill(t.pid(), c.sig), 0);
        EXPECT_EQ(t.wait_exit(5000), c.status);
        EXPECT_TRUE(same_settings(settings_of(sim.path), before));
        EXPECT_FALSE(held_exclusively(sim.path));
        PLAIN_RUN next = norvak({"ports"});
        EXPECT_EQ(next.status, 0);
        EXPECT_TRUE(has(next.out, " ready: a pseudo-terminal")) << next.out;
    }
    EXPECT_FALSE(exists("data/fleet.dat"));
}

// A signal ignored when the program started (nohup) stays ignored: the read
// goes on until Ctrl-C ends it.
TEST_F(ExchangesOverPty, ASignalIgnoredFromTheStartStaysIgnored) {
    ASSERT_TRUE(sim.start({"--silent"}));
    const int IGNORED[] = {SIGQUIT, SIGUSR1};
    struct sigaction ignore {
    }, kept[2];
    ignore.sa_handler = SIG_IGN;
    for (int i = 0; i < 2; ++i)
        sigaction(IGNORED[i], &ignore, &kept[i]);
    Terminal t;
    bool started =
        t.start({NORVAK_PROGRAM, "read", "fleet"}, folder.string(), {"NORVAK_COM1=" + sim.path});
    for (int i = 0; i < 2; ++i)
        sigaction(IGNORED[i], &kept[i], nullptr);
    ASSERT_TRUE(started);
    ASSERT_TRUE(t.wait_until([&] { return has(t.row_text(1), "Reading pager ..."); })) << t.dump();
    for (int sig : IGNORED)
        ASSERT_EQ(kill(t.pid(), sig), 0);
    // Had they been caught, they would have ended the program long before
    // the key ends the exchange.
    ASSERT_EQ(kill(t.pid(), SIGINT), 0);
    EXPECT_EQ(t.wait_exit(5000), 5);
}

// Labels on LPT1 through a private printing service: a programming sends
// its label as one raw job to the queue that NORVAK_LPT1 names, and the
// queue's device gets the printer's bytes whole, control bytes and all; the
// default queue without NORVAK_LPT1. A queue that is not there is a warning:
// the pager is programmed all the same.
TEST_F(Program, LabelsGoThroughAPrintQueue) {
    CUPS_SERVER cups;
    ASSERT_TRUE(cups.start({TEST_QUEUE("labels"), TEST_QUEUE("office").as_default()}));
    put("setup.dat", dos("begin setup\n\tsecurity_code=58316\n\tprint_labels=YES\n"
                         "\tprinter[0]=INTERMEC LPT1 1200\nend setup;\n"));
    put("data/unit.dat", dos("begin edit\n\tsecurity_code=58316\n"
                             "\tcapcode[0]=[1234560][\xFB][ON ][OFF][ON ][OFF]\nend edit;\n"));
    // The program starts with a clean environment: it is told the service.
    const std::string service = std::string("CUPS_SERVER=") + getenv("CUPS_SERVER");
    env = {"NORVAK_COM1=sim:pager.img", "NORVAK_LPT1=labels", service};
    std::string label = norvak({"label", "unit", "--out", "-"}).out;
    ASSERT_EQ(label.rfind("\x02\x1B"
                          "C\x03",
                          0),
              0u)
        << label;

    PLAIN_RUN run = norvak({"program", "unit"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(has(run.err, "label of data/unit.dat printed on LPT1 (queue labels, job "))
        << run.err;
    std::optional<std::string> job = cups.take("labels");
    ASSERT_TRUE(job) << cups.log();
    EXPECT_EQ(*job, label);

    env = {"NORVAK_COM1=sim:pager.img", service};
    run = norvak({"label", "unit"});
    EXPECT_EQ(run.status, 0) << run.err;
    job = cups.take("office");
    ASSERT_TRUE(job) << cups.log();
    EXPECT_EQ(*job, label);

    env = {"NORVAK_COM1=sim:pager.img", "NORVAK_LPT1=nosuch", service};
    run = norvak({"program", "unit"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(has(run.err, "warning: the label of data/unit.dat was not printed: LPT1: "))
        << run.err;
    EXPECT_TRUE(has(run.err, "nosuch")) << run.err;
    EXPECT_TRUE(has(get("data/log.csv"), ",label,unit,,not printed: LPT1: "))
        << get("data/log.csv");
}

// The program as installed, with the drawing and bar code libraries it loads
// itself: a programming's label on a queue with a driver is a page whose
// bar code scans as the pager's capcode, and so is --out's .pdf file.
TEST_F(Program, LabelPageGoesToAPrintQueueWithADriver) {
    CUPS_SERVER cups;
    ASSERT_TRUE(cups.start({TEST_QUEUE("office").with_driver_for("application/pdf")}));
    put("setup.dat", dos("begin setup\n\tsecurity_code=58316\n\tprint_labels=YES\n"
                         "\tprinter[0]=INTERMEC LPT1 1200\nend setup;\n"));
    put("data/unit.dat", dos("begin edit\n\tsecurity_code=58316\n"
                             "\tcapcode[0]=[1234560][\xFB][ON ][OFF][ON ][OFF]\nend edit;\n"));
    env = {"NORVAK_COM1=sim:pager.img", "NORVAK_LPT1=office",
           std::string("CUPS_SERVER=") + getenv("CUPS_SERVER")};
    PLAIN_RUN run = norvak({"program", "unit"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(has(run.err, "label of data/unit.dat printed on LPT1 (queue office, job "))
        << run.err;
    EXPECT_TRUE(has(run.err, ", as PDF)")) << run.err;
    std::optional<std::string> job = cups.take("office");
    ASSERT_TRUE(job) << cups.log();
    EXPECT_EQ(read_pdf_page(*job).bar_codes, std::vector<std::string>{"1234560"});

    run = norvak({"label", "unit", "--out", "unit.pdf"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_pdf_page(get("unit.pdf")).bar_codes, std::vector<std::string>{"1234560"});
}

// norvak run in a terminal, on the built-in programmer on the real clock:
// a programming lasts long enough to type into.
class RunOnATerminal : public Program {
  protected:
    void SetUp() override {
        Program::SetUp();
        put("pager.img", sample_pager_file());
        env = {"NORVAK_COM1=sim:pager.img"};
        setup_with_code("12345");
        ASSERT_EQ(norvak({"read", "fleet"}).status, 0);
    }
};

// Two Enters typed while the first pager is being programmed answer no later
// question: the next pager is programmed only when it is asked for and
// answered. Every question starts a line of its own, and nothing the run
// writes (progress, outcome) goes over it: the bytes after a question, up
// to the line's end, are the answer's echo alone.
TEST_F(RunOnATerminal, KeysTypedDuringAProgrammingAnswerNoQuestion) {
    const std::string ASKED = ": Enter programs it, s skips it, q ends the run: ";
    Terminal t;
    ASSERT_TRUE(t.start({NORVAK_PROGRAM, "run", "fleet", "--count", "3"}, folder.string(), env));
    auto shown = [&](const std::string &text) {
        return t.wait_until([&] { return has(t.output(), text); });
    };
    ASSERT_TRUE(shown("pager 1 of 3, capcode 1234567" + ASKED)) << t.dump();
    t.key("Enter");
    ASSERT_TRUE(shown("Programming pager ...")) << t.dump();
    t.key("Enter");
    t.key("Enter");
    ASSERT_TRUE(shown("pager 2 of 3, capcode 1234575" + ASKED)) << t.dump();
    // Had the Enters been taken, pagers 2 and 3 would be programmed and the
    // run over, its count reached, before this q.
    t.keys("q");
    t.key("Enter");
    EXPECT_EQ(t.wait_exit(), 5);
    const std::string &bytes = t.output();
    EXPECT_TRUE(has(bytes, "pager 1 of 3, capcode 1234567: programmed\r\n")) << bytes;
    EXPECT_TRUE(has(bytes, "norvak: what was typed during the exchange is dropped: it answers no "
                           "question\r\npager 2 of 3"))
        << bytes;
    EXPECT_TRUE(has(bytes, "1 of 3 pagers programmed, 0 failed, 0 skipped; ")) << bytes;
    EXPECT_FALSE(has(bytes, "pager 2 of 3, capcode 1234575: programmed")) << bytes;
    int questions = 0;
    for (std::size_t at = 0; (at = bytes.find(ASKED, at)) != std::string::npos;
         at += ASKED.size()) {
        ++questions;
        std::size_t start = bytes.rfind("pager ", at);
        ASSERT_NE(start, std::string::npos);
        EXPECT_TRUE(start == 0 || bytes[start - 1] == '\n') << "a question not at a line's start:\n"
                                                            << bytes.substr(0, at);
        std::size_t end = bytes.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        std::string after = bytes.substr(at + ASKED.size(), end - at - ASKED.size());
        EXPECT_TRUE(after == "\r" || after == "q\r") << "written over a question: " << after;
    }
    EXPECT_EQ(questions, 2);
    // On the screen as well: each question's row holds it whole.
    int rows = 0;
    for (int row = 1; row <= t.rows(); ++row)
        if (has(t.row_text(row), "q ends the run")) {
            ++rows;
            EXPECT_EQ(t.row_text(row).rfind("pager ", 0), 0u) << t.dump();
        }
    EXPECT_EQ(rows, 2) << t.dump();
    std::string log = get("data/log.csv");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << "the header, the read, one run:\n"
                                                           << log;
}

} // namespace
