// The commands in this process, on the manual clock with the built-in
// programmer: the records they leave, the bytes they send, their exit status.
#include "cli_fixture.h"
#include "link/uart.h"
#include "link/vem_io.h"
#include "pager/pager_image.h"
#include "platform/conio.h"
#include "platform/serial.h"

#include <pty.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>

namespace {

const usec BUDGET = 285 * usec(54925);

bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

bool told(const std::string &problem) {
    for (const std::string &p : serial_problems())
        if (p == problem) return true;
    return false;
}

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

TEST_F(Records, ReadShowProgramVerifyAndReadAgainKeepTheRecord) {
    ASSERT_EQ(kept_reads().size(), 1u);
    std::string first_copy = kept_reads()[0];
    EXPECT_EQ(get(first_copy), memory()); // the 128 bytes the pager sent
    EXPECT_TRUE(has(record, "\tcapcode[0]=[1234567][\xFB][ON ][OFF][OFF][OFF]\r\n")) << record;

    ASSERT_EQ(run({"show", "fleet"}), 0);
    EXPECT_TRUE(has(out, "Security Code    12345\n")) << out;
    EXPECT_TRUE(has(out, "  1              1234567  yes ON  OFF OFF OFF\n")) << out;
    EXPECT_TRUE(has(out, "Turn on message  1: [NORVAK VEM  ]\n")) << out;

    // Someone changed the pager meanwhile: programming puts the record back.
    pager().memory[24] = 'X';
    ASSERT_EQ(run({"program", "fleet", "--verify"}), 0) << err;
    EXPECT_EQ(pager().memory[24], 'N');
    ASSERT_EQ(run({"read", "fleet"}), 0) << err;
    EXPECT_EQ(get("data/fleet.dat"), record);
    EXPECT_EQ(get("data/fleet.old"), record); // saved with its backup

    // The kept copy and an encoded record both decode to the record.
    ASSERT_EQ(run({"decode", first_copy}), 0) << err;
    EXPECT_EQ(dos(out), record);
    ASSERT_EQ(run({"encode", "fleet"}), 0) << err;
    ASSERT_EQ(out.size(), 128u);
    put("fleet.img", out);
    ASSERT_EQ(run({"decode", "fleet.img"}), 0) << err;
    EXPECT_EQ(dos(out), record);
}

TEST_F(Records, ProgramAnImageBackWithEveryByte) {
    std::string copy = kept_reads()[0];
    std::string factory = memory();
    for (int i = 0; i < 104; ++i)
        pager().memory[i] = 0;
    pager().memory[114] = 0; // a byte no record field holds
    ASSERT_EQ(run({"program", "--image", copy, "--verify"}), 0) << err;
    EXPECT_EQ(memory(), factory);
}

// The pager stores one byte wrong: the read-back finds it, unless it is one
// of the bits that belong to the pager itself or one never written.
TEST_F(Records, VerifyFindsAWrongByteInWhatWasProgrammed) {
    struct CASE {
        int wrong_byte;
        int status;
    };
    const CASE CASES[] = {{0, 4},   {37, 4},  {103, 4}, {113, 4}, {117, 4},
                          {127, 4}, {116, 0}, {126, 0}, {104, 0}, {111, 0}};
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.wrong_byte);
        pager().faults.wrong_byte = c.wrong_byte;
        EXPECT_EQ(run({"program", "fleet", "--verify"}), c.status) << err;
        if (c.status == 4) {
            EXPECT_TRUE(has(err, "norvak: Verify Error\n")) << err;
            EXPECT_TRUE(has(err, "byte " + std::to_string(c.wrong_byte) + " of the pager")) << err;
        }
        // Without --verify the programming itself went well.
        EXPECT_EQ(run({"program", "fleet"}), 0) << err;
    }
}

TEST_F(Records, ConfigurationOfAnotherOperatorIsRefusedWithNothingSent) {
    std::string copy = kept_reads()[0];
    setup_with_code("58316");
    EXPECT_EQ(run({"program", "fleet"}), EXIT_REFUSED);
    EXPECT_TRUE(has(err, "Security Code Mismatch !")) << err;
    EXPECT_EQ(run({"program", "--image", copy, "--verify"}), EXIT_REFUSED);
    EXPECT_TRUE(pager().heard.empty());
    // And the table does not show its code, as the form does not.
    ASSERT_EQ(run({"show", "fleet"}), 0);
    EXPECT_TRUE(has(out, "Security Code    *****")) << out;
    EXPECT_FALSE(has(out, "Security Code    12345")) << out;
}

TEST_F(Records, WhatCannotBeUsedIsRefusedWithNothingSent) {
    put("empty.img", "");
    put("short.img", std::string(127, 'a'));
    put("long.img", std::string(129, 'a'));
    mkdir("folder.img", 0755);
    struct CASE {
        std::vector<std::string> args;
        const char *told;
    };
    const CASE CASES[] = {
        {{"program", "nobody"}, "norvak: no record data\\nobody.dat\n"},
        {{"show", "nobody"}, "norvak: no record data\\nobody.dat\n"},
        {{"encode", "nobody"}, "norvak: no record data\\nobody.dat\n"},
        {{"program", "--image", "empty.img"}, "it holds 0 bytes, an image 128"},
        {{"program", "--image", "short.img"}, "it holds 127 bytes, an image 128"},
        {{"program", "--image", "long.img"}, "it holds 129 bytes, an image 128"},
        {{"decode", "long.img"}, "it holds 129 bytes, an image 128"},
        {{"decode", "missing.img"}, "norvak: cannot read missing.img: No such file or directory"},
        {{"program", "--image", "folder.img"}, "norvak: cannot read folder.img: Is a directory"},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        EXPECT_EQ(run(c.args), EXIT_USAGE);
        EXPECT_EQ(out, "");
        EXPECT_TRUE(has(err, c.told)) << err;
    }
    EXPECT_TRUE(pager().heard.empty());
}

TEST_F(CommandLine, UsageErrorsTellTheUsageAndExitWithTwo) {
    const std::vector<std::vector<std::string>> CASES = {
        {"frob"},
        {"--frob"},
        {"read"},
        {"read", "a.b"},
        {"read", "a b"},
        {"read", "c:x"},
        {"read", "data/x"},
        {"read", std::string(41, 'n')},
        {"read", "x", "y"},
        {"read", "x", "--port", "5"},
        {"read", "x", "--port"},
        {"show", "x", "--verify"},
        {"show", "x", "--port", "2"},
        {"read", "x", "--image", "f"},
        {"program"},
        {"program", "x", "--image", "f"},
        {"decode"},
        {"ports", "x"},
        {"--quiet"},
    };
    for (const auto &args : CASES) {
        std::string line;
        for (const std::string &a : args)
            line += a + " ";
        SCOPED_TRACE(line);
        EXPECT_EQ(run(args), EXIT_USAGE);
        EXPECT_EQ(out, "");
        EXPECT_EQ(err.rfind("norvak: ", 0), 0u) << err;
        EXPECT_TRUE(has(err, "\nusage: norvak ")) << err;
    }
    EXPECT_TRUE(pager().heard.empty());
    // A record name of 40 is one the prompt takes.
    EXPECT_EQ(run({"show", std::string(40, 'n')}), EXIT_USAGE);
    EXPECT_TRUE(has(err, "no record")) << err;
}

TEST_F(CommandLine, HelpAndVersion) {
    EXPECT_EQ(run({"--help"}), 0);
    EXPECT_EQ(out.rfind("usage: norvak ", 0), 0u);
    EXPECT_TRUE(has(out, "NORVAK_COM1"));
    EXPECT_TRUE(has(out, "data\\NAME.dat"));
    EXPECT_EQ(err, "");
    EXPECT_EQ(run({"read", "x", "-h"}), 0);
    EXPECT_EQ(out.rfind("usage: norvak ", 0), 0u);
    EXPECT_EQ(run({"--version"}), 0);
    EXPECT_EQ(out, "norvak: Norvak Programming Software (V1.4) Oct 05 1994\n");
    EXPECT_TRUE(pager().heard.empty());
}

// The manual page names every command and option of the table, as the
// usage does.
TEST(ManualPage, NamesEveryCommandAndOption) {
    std::ifstream in(NORVAK_MAN_PAGE);
    ASSERT_TRUE(in) << NORVAK_MAN_PAGE;
    std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
    auto marked = [&](const std::string &word) {
        // A bold word at the start of a line: .B word, .BI word, .BR word.
        return std::regex_search(page, std::regex("\n\\.B[IR]? \"?" + word + "[ \"\n]"));
    };
    for (int c = 0; c < COMMAND_COUNT; ++c)
        EXPECT_TRUE(marked(COMMANDS[c].name)) << COMMANDS[c].name;
    for (int o = 0; o < OPTION_COUNT; ++o) {
        EXPECT_TRUE(marked(OPTIONS[o].name) || has(page, std::string(" ") + OPTIONS[o].name))
            << OPTIONS[o].name;
        if (OPTIONS[o].alias) {
            EXPECT_TRUE(has(page, OPTIONS[o].alias)) << OPTIONS[o].alias;
        }
    }
}

// A read keeps what the pager does not hold (the frequency) as the record
// had it, and the setup's unknown I/O port is told before COM1 is used.
TEST_F(CommandLine, ReadKeepsTheFrequencyAndTellsAnUnknownPort) {
    put("setup.dat", dos("begin setup\n\tio_port=COM9\nend setup;\n"));
    put("data/unit.dat", dos("begin edit\n\tfrequency=151.1234\nend edit;\n"));
    ASSERT_EQ(run({"read", "unit"}), 0) << err;
    EXPECT_TRUE(has(get("data/unit.dat"), "\tfrequency=151.1234\r\n")) << get("data/unit.dat");
    EXPECT_TRUE(has(err, "norvak: the setup's I/O port \"COM9\" is none of COM1 to COM4; COM1 is "
                         "used\n"))
        << err;
    EXPECT_FALSE(pager().heard.empty()); // COM1 carried the read
}

// Nothing answers: the budget runs out on the manual clock, nothing is saved,
// and the reason the port could not be had is the one `ports` gives.
TEST_F(CommandLine, PortThatCannotBeHadEndsAfterTheBudget) {
    mkdir("folder", 0755);
    const std::string MISSING = "/nonexistent/ttyQ";
    const std::string FOLDER = (folder / "folder").string();
    for (const std::string &device : {MISSING, FOLDER}) {
        SCOPED_TRACE(device);
        setenv("NORVAK_COM2", device.c_str(), 1);
        usec start = clock_now();
        EXPECT_EQ(run({"read", "fleet", "--port", "2"}), 1);
        EXPECT_GE(clock_now() - start, BUDGET);
        EXPECT_TRUE(has(err, "norvak: Port Not Responding\n")) << err;
        EXPECT_FALSE(std::filesystem::exists("data/fleet.dat"));
        EXPECT_TRUE(kept_reads().empty());
        PORT_CHECK check = serial_check(1);
        EXPECT_FALSE(check.ready);
        EXPECT_TRUE(told("COM2 (" + device + "): " + check.state)) << check.state;
    }
    EXPECT_TRUE(told("COM2 (" + MISSING + "): no such device"));
    EXPECT_TRUE(told("COM2 (" + FOLDER + "): not a serial device (a folder)"));
}

TEST_F(Records, SilentProgrammerIsPortNotResponding) {
    pager().faults.silent = true;
    usec start = clock_now();
    EXPECT_EQ(run({"program", "fleet", "--verify"}), 1);
    EXPECT_GE(clock_now() - start, BUDGET);
    EXPECT_EQ(err, "norvak: Port Not Responding\n");
}

// Ctrl-C ends the exchange as a key would: the closing break still goes out,
// the port is given back (the fixture checks the vectors and the mask), the
// signal's own handling is back, and the command says User Aborted.
TEST_F(Records, CtrlCEndsTheExchangeAsAKey) {
    struct CASE {
        std::vector<std::string> args;
        size_t after; // bytes the programmer has heard (or sent) when Ctrl-C comes
        bool sent;
        const char *told;
    };
    const CASE CASES[] = {
        {{"read", "fleet"}, 10, false, "norvak: User Aborted\n"},
        {{"read", "fleet"}, 50, true, "norvak: User Aborted\n"},
        {{"program", "fleet"},
         10,
         false,
         "norvak: User Aborted: the pager may hold part of the configuration\n"},
        {{"program", "fleet"},
         60,
         false,
         "norvak: User Aborted: the pager may hold part of the configuration\n"},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.args[0] + " " + std::to_string(c.after));
        std::string before = get("data/fleet.dat");
        size_t reads = kept_reads().size();
        int breaks = pager().breaks;
        pager().heard.clear();
        size_t sent = 0;
        pager().on_heard = [this, &c](int8u) {
            if (!c.sent && pager().heard.size() == c.after) raise(SIGINT);
        };
        pager().on_sent = [&c, &sent](int8u) {
            if (c.sent && ++sent == c.after) raise(SIGINT);
        };
        int status = c.args[0] == "read" ? run({"read", "fleet"}) : run({"program", "fleet"});
        pager().on_heard = nullptr;
        pager().on_sent = nullptr;
        EXPECT_EQ(status, 5);
        EXPECT_EQ(err, c.told);
        EXPECT_EQ(pager().breaks, breaks + 1);
        EXPECT_EQ(get("data/fleet.dat"), before);
        EXPECT_EQ(kept_reads().size(), reads);
        struct sigaction now {};
        sigaction(SIGINT, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL);
        while (kbhit())
            getch();
    }
}

// Ctrl-C once the programming is done, as its line closes: the pager is
// programmed, and the read-back that was to follow sends nothing.
TEST_F(Records, CtrlCBeforeTheVerifyKeepsItFromStarting) {
    auto armed = std::make_shared<bool>(true);
    int breaks = pager().breaks;
    add_serve_hook([this, armed, breaks] {
        if (*armed && pager().breaks > breaks) {
            *armed = false;
            raise(SIGINT);
        }
    });
    EXPECT_EQ(run({"program", "fleet", "--verify"}), 5);
    EXPECT_EQ(err, "norvak: User Aborted: the pager was programmed, but not verified\n");
    EXPECT_EQ(pager().heard.size(), 149u); // the programming's bytes, and no more
    *armed = false;
    while (kbhit())
        getch();
}

// A signal the shell has the program ignore stays ignored: SIGHUP under nohup,
// SIGINT in a script's background job. It does not end the exchange, and it
// is still ignored after the command.
TEST_F(Records, IgnoredSignalsDoNotEndTheExchange) {
    for (int sig : {SIGHUP, SIGINT}) {
        SCOPED_TRACE(sigabbrev_np(sig));
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        struct sigaction before {};
        sigaction(sig, &ignore, &before);
        pager().heard.clear();
        pager().on_heard = [this, sig](int8u) {
            if (pager().heard.size() == 10) raise(sig);
        };
        int status = run({"read", "fleet"});
        pager().on_heard = nullptr;
        struct sigaction after {};
        sigaction(sig, &before, &after);
        EXPECT_EQ(status, 0) << err;
        EXPECT_EQ(after.sa_handler, SIG_IGN);
        EXPECT_FALSE(kbhit());
    }
}

// Every exchange, a command's or the form's, is traced byte for byte.
TEST_F(Records, TraceHoldsExactlyTheBytesThatCrossedTheLine) {
    std::string trace = (folder / "line.trace").string();
    setenv("NORVAK_TRACE", trace.c_str(), 1);
    std::vector<int8u> from_pager;
    pager().on_sent = [&from_pager](int8u byte) { from_pager.push_back(byte); };
    ASSERT_EQ(run({"read", "fleet"}), 0) << err;
    EXPECT_EQ(write_vem(data, 1), VEM_SUCCESS); // as the form programs
    std::vector<int8u> to_pager = pager().heard;

    std::string text = get(trace);
    std::regex byte_line("^COM1 \\+\\d+\\.\\d{6} (out|in ) ([0-9A-F]{2})( '.')?$");
    std::vector<int8u> out_bytes, in_bytes;
    std::istringstream lines(text);
    std::string line;
    std::vector<std::string> others;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (std::regex_match(line, m, byte_line))
            (m[1] == "out" ? out_bytes : in_bytes).push_back(int8u(std::stoi(m[2], nullptr, 16)));
        else
            others.push_back(line.substr(0, line.find(" at ")));
    }
    EXPECT_EQ(out_bytes, to_pager);
    EXPECT_EQ(in_bytes, from_pager);
    EXPECT_EQ(out_bytes.size(), 19u + 149u);

    std::regex timed("^COM1 \\+\\d+\\.\\d{6} ");
    std::vector<std::string> expected;
    for (const char *exchange : {"read", "write"}) {
        expected.push_back(std::string("COM1 ") + exchange);
        for (const char *what : {"open sim", "line 2400 bit/s 8N2", "DTR on RTS on", "break on",
                                 "break off", "DTR off RTS off", "close"})
            expected.push_back(what);
        expected.push_back("COM1 result 0 Success");
    }
    std::vector<std::string> seen;
    for (const std::string &o : others)
        seen.push_back(std::regex_replace(o, timed, ""));
    EXPECT_EQ(seen, expected) << text;
}

TEST_F(CommandLine, KeptCopiesOfOneSecondDoNotOverwriteEachOther) {
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        std::memset(data, 'a' + i, sizeof data);
        char kept[100];
        ASSERT_TRUE(keep_read_copy(data, kept, sizeof kept));
        names.push_back(kept);
    }
    // Three in well under a second: at least two share one.
    std::regex name("data\\\\reads\\\\\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d(_[23])?\\.img");
    bool shared = false;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(std::regex_match(names[i], name)) << names[i];
        shared |= has(names[i], "_2.img");
        std::string path = names[i];
        std::replace(path.begin(), path.end(), '\\', '/');
        EXPECT_EQ(get(path), std::string(128, char('a' + i)));
    }
    EXPECT_TRUE(shared);
    EXPECT_EQ(kept_reads().size(), 3u);
}

TEST_F(CommandLine, ReadThatCannotBeKeptOrSavedSaysSo) {
    setup_with_code("12345");
    put("data/reads", "a file where the folder should be");
    EXPECT_EQ(run({"read", "fleet"}), EXIT_NOT_SAVED);
    EXPECT_TRUE(has(err, "norvak: the read could not be kept in data\\reads")) << err;
    EXPECT_TRUE(std::filesystem::exists("data/fleet.dat")); // the record was saved all the same

    std::filesystem::remove("data/reads");
    put("data/sub", "a file where a folder of records should be");
    EXPECT_EQ(run({"read", "sub\\fleet"}), EXIT_NOT_SAVED);
    EXPECT_TRUE(has(err, "norvak: data\\sub\\fleet.dat could not be saved: Not a directory; the "
                         "pager's bytes are in data\\reads\\"))
        << err;
    ASSERT_EQ(kept_reads().size(), 1u);
    EXPECT_EQ(get(kept_reads()[0]), memory());
}

} // namespace

namespace {

// Another program saves the record while the pager is read: the read is not
// saved over it, and the pager's bytes are kept all the same.
TEST_F(Records, ReadIsNotSavedOverARecordChangedMeanwhile) {
    const std::string theirs = dos("begin edit\n\tfrequency=151.1234\nend edit;\n");
    pager().on_heard = [&](int8u) {
        if (pager().heard.size() == 10) put("data/fleet.dat", theirs);
    };
    EXPECT_EQ(run({"read", "fleet"}), EXIT_NOT_SAVED);
    pager().on_heard = nullptr;
    EXPECT_TRUE(has(err, "norvak: data\\fleet.dat changed on disk since it was read (another "
                         "program saved it) and is not written over; the pager's bytes are in "
                         "data\\reads\\"))
        << err;
    EXPECT_EQ(get("data/fleet.dat"), theirs);
    EXPECT_EQ(kept_reads().size(), 2u);
}

// The version before could not be kept: the new record stands, and the
// command says so and fails.
TEST_F(Records, ReadTellsAVersionBeforeThatCouldNotBeKept) {
    std::filesystem::create_directories("data/fleet.old/inside");
    EXPECT_EQ(run({"read", "fleet"}), EXIT_NOT_SAVED);
    EXPECT_TRUE(has(err, "norvak: the version before data\\fleet.dat could not be kept as its "
                         "backup: "))
        << err;
    EXPECT_EQ(get("data/fleet.dat"), record);
}

// A setup.dat that is there but cannot be read leaves the operator's code
// unknown: nothing that needs it runs, and nothing is sent.
TEST_F(CommandLine, UnreadableSetupStopsEveryCommandThatNeedsIt) {
    std::filesystem::create_directories("setup.dat/inside");
    put("data/unit.dat", dos("begin edit\n\tsecurity_code=58316\nend edit;\n"));
    const std::vector<std::vector<std::string>> COMMANDS_NEEDING_IT = {
        {"read", "unit"}, {"program", "unit"}, {"show", "unit"}, {"ports"}};
    for (const auto &args : COMMANDS_NEEDING_IT) {
        SCOPED_TRACE(args[0]);
        EXPECT_EQ(run(args), EXIT_CANNOT_READ);
        EXPECT_TRUE(has(err, "norvak: cannot read setup.dat: Is a directory; without the "
                             "operator's security code nothing is done\n"))
            << err;
        EXPECT_EQ(out, "");
    }
    EXPECT_TRUE(pager().heard.empty());
    EXPECT_TRUE(std::filesystem::is_directory("setup.dat/inside"));
}

// A record file from which no key was taken is no configuration: program,
// encode and show refuse it, and the lines not taken are told by number.
TEST_F(CommandLine, RecordWithNothingUsableIsRefused) {
    struct CASE {
        const char *what;
        std::string bytes;
        std::string told; // a line of standard error, if any
    };
    const CASE CASES[] = {
        {"empty", "", ""},
        {"binary", std::string("\x01\x02\x1b[2J\n\xff\xfe", 8),
         "norvak: data\\junk.dat line 1 not taken: \\x01\\x02\\x1B[2J\n"},
        {"junk", "junk line\nbegin edit\nmore junk\n",
         "norvak: data\\junk.dat line 3 not taken: more junk\n"},
    };
    for (const CASE &c : CASES) {
        put("data/junk.dat", c.bytes);
        for (const char *command : {"program", "encode", "show"}) {
            SCOPED_TRACE(std::string(c.what) + " " + command);
            EXPECT_EQ(run({command, "junk"}), EXIT_NOTHING_USABLE);
            EXPECT_TRUE(has(err, "norvak: data\\junk.dat holds nothing usable: no line of it was "
                                 "taken\n"))
                << err;
            EXPECT_TRUE(has(err, c.told)) << err;
            EXPECT_EQ(out, "");
        }
    }
    EXPECT_TRUE(pager().heard.empty());
}

// What a command prints must reach its file: a full disk is a failure of its
// own, told with its real reason.
TEST_F(Records, OutputThatCannotBeWrittenFails) {
    for (const std::vector<std::string> &args : {std::vector<std::string>{"show", "fleet"},
                                                 {"encode", "fleet"},
                                                 {"--help"},
                                                 {"decode", kept_reads()[0]}}) {
        SCOPED_TRACE(args[0]);
        FILE *full = std::fopen("/dev/full", "w");
        ASSERT_NE(full, nullptr);
        EXPECT_EQ(run(args, full), EXIT_OUTPUT);
        std::fclose(full);
        EXPECT_TRUE(has(err, "norvak: cannot write the output: No space left on device\n")) << err;
    }
}

// Bytes from a pager never reach a terminal raw: on a terminal decode shows
// their escapes, to a file it writes them as they are.
TEST_F(Records, PagerBytesAreShownAsEscapesOnATerminal) {
    const char EVIL[] = "\x1b]0;pwned\x07\x1b[2J";
    std::string image = memory();
    image.replace(24, 12, std::string(EVIL, 12));
    put("evil.img", image);

    put("decoded", "");
    FILE *file = std::fopen("decoded", "w");
    ASSERT_EQ(run({"decode", "evil.img"}, file), 0);
    std::fclose(file);
    EXPECT_TRUE(has(get("decoded"), "turn_on_message[0]=[" + std::string(EVIL, 12) + "]"));

    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    FILE *terminal = fdopen(slave, "w");
    ASSERT_EQ(run({"decode", "evil.img"}, terminal), 0);
    std::fclose(terminal);
    std::string shown;
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;)
        shown.append(buffer, std::size_t(n));
    close(master);
    EXPECT_EQ(shown.find('\x1b'), std::string::npos);
    EXPECT_TRUE(has(shown, "turn_on_message[0]=[\\x1B]0;pwned\\x07\\x1B[]")) << shown;
}

} // namespace
