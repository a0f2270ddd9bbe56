// The commands in this process, on the manual clock with the built-in
// programmer: the records they leave, the bytes they send, their exit status.
#include "cli_fixture.h"
#include "files/file_guard.h"
#include "link/uart.h"
#include "link/vem_io.h"
#include "pager/edit.h"
#include "pager/pager_image.h"
#include "register/register.h"
#include "serial/serial.h"
#include "setup/setup.h"
#include "term/conio.h"
#include "tests/support/lock_holder.h"
#include "tests/support/read_only_folder.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>

namespace {

const usec TICK = 54925;
const usec BUDGET = 285 * TICK;

bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

bool told(const std::string &problem) {
    for (const std::string &p : serial_problems())
        if (p == problem) return true;
    return false;
}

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
    // Its security code zeroed too, the pager is no longer the operator's.
    ASSERT_EQ(run({"program", "--image", copy, "--verify", "--overwrite"}), 0) << err;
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
        // A wrong byte can be one of the capcode's: the operator says it is
        // the same pager, the one the register gives the capcode to.
        EXPECT_EQ(run({"program", "fleet", "--verify", "--same-pager"}), c.status) << err;
        if (c.status == 4) {
            EXPECT_TRUE(has(err, "norvak: Verify Error\n")) << err;
            EXPECT_TRUE(has(err, "byte " + std::to_string(c.wrong_byte) + " of the pager")) << err;
        }
        // Without --verify the programming itself went well.
        EXPECT_EQ(run({"program", "fleet", "--same-pager"}), 0) << err;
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
    mkfifo("data/pipe.dat", 0600);
    mkfifo("pipe.img", 0600);
    struct CASE {
        std::vector<std::string> args;
        int status;
        const char *told;
    };
    const CASE CASES[] = {
        {{"program", "nobody"}, EXIT_MISSING, "norvak: no record data/nobody.dat\n"},
        {{"show", "nobody"}, EXIT_MISSING, "norvak: no record data/nobody.dat\n"},
        {{"encode", "nobody"}, EXIT_MISSING, "norvak: no record data/nobody.dat\n"},
        {{"program", "--image", "empty.img"},
         EXIT_NOTHING_USABLE,
         "it holds 0 bytes, an image 128"},
        {{"program", "--image", "short.img"},
         EXIT_NOTHING_USABLE,
         "it holds 127 bytes, an image 128"},
        {{"program", "--image", "long.img"},
         EXIT_NOTHING_USABLE,
         "it holds 129 bytes, an image 128"},
        {{"decode", "long.img"}, EXIT_NOTHING_USABLE, "it holds 129 bytes, an image 128"},
        {{"decode", "missing.img"}, EXIT_MISSING, "norvak: no image missing.img\n"},
        {{"program", "--image", "folder.img"},
         EXIT_CANNOT_READ,
         "norvak: cannot read folder.img: Is a directory"},
        // Neither waits for a writer nor reads for ever.
        {{"show", "pipe"},
         EXIT_CANNOT_READ,
         "norvak: cannot read data/pipe.dat: not a regular file\n"},
        {{"decode", "pipe.img"},
         EXIT_CANNOT_READ,
         "norvak: cannot read pipe.img: not a regular file"},
        {{"program", "--image", "/dev/zero"},
         EXIT_CANNOT_READ,
         "norvak: cannot read /dev/zero: not a regular file"},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        EXPECT_EQ(run(c.args), c.status);
        EXPECT_EQ(out, "");
        EXPECT_TRUE(has(err, c.told)) << err;
    }
    EXPECT_TRUE(pager().heard.empty());
}

TEST_F(CommandLine, UsageErrorsAreOneLineAndExitWith64) {
    const std::vector<std::vector<std::string>> CASES = {
        {"frob"},
        {"--frob"},
        {"read"},
        {"read", "a.b"},
        {"read", "a b"},
        {"read", "c:x"},
        {"read", "../x"},
        {"read", "data/../x"},
        {"read", "/tmp/x"},
        {"read", "reads/x.img"},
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
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
        EXPECT_TRUE(has(err, "\nTry 'norvak --help'.\n")) << err;
    }
    EXPECT_TRUE(pager().heard.empty());
    // A slip names the command it was meant to be.
    EXPECT_EQ(run({"raed", "x"}), EXIT_USAGE);
    EXPECT_EQ(err, "norvak: unknown command raed (did you mean 'read'?)\nTry 'norvak --help'.\n");
    EXPECT_EQ(run({"frob", "x"}), EXIT_USAGE);
    EXPECT_EQ(err, "norvak: unknown command frob\nTry 'norvak --help'.\n");
    // A record name of 40 is one the prompt takes.
    EXPECT_EQ(run({"show", std::string(40, 'n')}), EXIT_MISSING);
    EXPECT_TRUE(has(err, "no record")) << err;
}

// Each option's value, refused at its edges with its own words, and taken
// just inside them: a value taken gets as far as the check that the option
// is not one of show's.
TEST_F(CommandLine, EachOptionTakesItsValueOrSaysWhatItTakes) {
    struct CASE {
        std::vector<std::string> args; // after "show x"
        const char *told;              // after "norvak: "
    };
    const std::string STEP = "--step takes a multiple of 8 (8, 16, 24, ...), so that the capcodes "
                             "keep their frame";
    const std::string SERIAL = "--serial takes the first serial number, 1 to 6 digits";
    const CASE CASES[] = {
        {{"--port", "0"}, "--port takes a port number 1 to 4"},
        {{"--port", "5"}, "--port takes a port number 1 to 4"},
        {{"--port", "01"}, "--port takes a port number 1 to 4"},
        {{"--port="}, "--port takes a port number 1 to 4"},
        {{"--port"}, "--port takes a port number 1 to 4"},
        {{"--port", "4"}, "--port is for read, program, ports, run, replace and diff"},
        {{"--port=1"}, "--port is for read, program, ports, run, replace and diff"},
        {{"--image="}, "--image takes the image file"},
        {{"--image"}, "--image takes the image file"},
        {{"--image", "f"}, "--image is for program"},
        {{"--capcode", "2097152"}, "--capcode takes a capcode 0 to 2097151"},
        {{"--capcode", "-1"}, "--capcode takes a capcode 0 to 2097151"},
        {{"--capcode", "1e3"}, "--capcode takes a capcode 0 to 2097151"},
        {{"--capcode", "2097151"}, "--capcode is for label, log and name"},
        {{"--capcode", "0"}, "--capcode is for label, log and name"},
        {{"--record", "a/../b"}, "--record takes a record NAME, not a/../b"},
        {{"--record"}, "--record takes a record NAME"},
        {{"--record", "data/unit7.dat"}, "--record is for log"},
        {{"--since", "2026-12-2"}, "--since takes a date, 2026-12-25, or a time, 2026-12-25T11:50"},
        {{"--since", "2026-12-25 11:50"},
         "--since takes a date, 2026-12-25, or a time, 2026-12-25T11:50"},
        {{"--since", "2026-12-25T11:50"}, "--since is for log and pagers"},
        {{"--until", "2026-12-2"}, "--until takes a date, 2026-12-25, or a time, 2026-12-25T11:50"},
        {{"--until", "2026-12-25"}, "--until is for pagers"},
        {{"--run", "a/../b"}, "--run takes a record NAME, not a/../b"},
        {{"--run", "unit7"}, "--run is for pagers"},
        {{"--wide"}, "--wide is for log, who, pagers and list"},
        {{"--csv"}, "--csv is for log, who, pagers and list"},
        {{"--count", "0"}, "--count takes a number of pagers, 1 or more"},
        {{"--count", "1000000000"}, "--count takes a number of pagers, 1 or more"},
        {{"--count", "999999999"}, "--count is for run and who"},
        {{"--step", "0"}, STEP.c_str()},
        {{"--step", "12"}, STEP.c_str()},
        {{"--step", "2097152"}, STEP.c_str()},
        {{"--step", "2097144"}, "--step is for run"},
        {{"--advance", "7"}, "--advance takes a list of capcodes 1 to 6, 1,2 say"},
        {{"--advance", "1,"}, "--advance takes a list of capcodes 1 to 6, 1,2 say"},
        {{"--advance", "12"}, "--advance takes a list of capcodes 1 to 6, 1,2 say"},
        {{"--advance", ""}, "--advance takes a list of capcodes 1 to 6, 1,2 say"},
        {{"--advance", "6,1,3"}, "--advance is for run"},
        {{"--serial", "1234567"}, SERIAL.c_str()},
        {{"--serial", "12a"}, SERIAL.c_str()},
        {{"--serial", ""}, SERIAL.c_str()},
        {{"--serial", "000000"}, "--serial is for program, run, label, who, replace and pagers"},
        {{"--serial", "1-1000000"}, SERIAL.c_str()},
        {{"--serial-step", "0"}, "--serial-step takes a number 1 to 999999"},
        {{"--serial-step", "1000000"}, "--serial-step takes a number 1 to 999999"},
        {{"--serial-step", "999999"}, "--serial-step is for run"},
        {{"--out="}, "--out takes the file for the label's bytes, - for standard output"},
        {{"--out", "-"}, "--out is for label"},
        {{"--verify"}, "--verify is for program, run and replace"},
        {{"--resume"}, "--resume is for run"},
        {{"--reuse-unknown"}, "--reuse-unknown is for run"},
        {{"--same-pager"}, "--same-pager is for program"},
    };
    for (const CASE &c : CASES) {
        std::vector<std::string> args{"show", "x"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        EXPECT_EQ(run(args), EXIT_USAGE);
        EXPECT_EQ(err, std::string("norvak: ") + c.told + "\nTry 'norvak --help'.\n");
    }
}

// A NAME as the shell gives it: the record's path or file name, as long as
// it stays below data/.
TEST_F(CommandLine, NamesAsTheShellGivesThem) {
    put("data/unit7.dat", dos("begin edit\n\tfrequency=151.1234\nend edit;\n"));
    put("data/sub/unit8.dat", dos("begin edit\n\tfrequency=151.1234\nend edit;\n"));
    const std::pair<const char *, const char *> NAMES[] = {
        {"unit7", "data/unit7.dat"},          {"data/unit7.dat", "data/unit7.dat"},
        {"unit7.dat", "data/unit7.dat"},      {"data/unit7", "data/unit7.dat"},
        {"./data/unit7", "data/unit7.dat"},   {"DATA/unit7.DAT", "data/unit7.dat"},
        {"sub\\unit8", "data/sub/unit8.dat"}, {"data/sub/unit8.dat", "data/sub/unit8.dat"},
        {"sub/unit8", "data/sub/unit8.dat"},
    };
    for (const auto &[name, record] : NAMES) {
        SCOPED_TRACE(name);
        EXPECT_EQ(run({"show", name}), 0) << err;
        EXPECT_EQ(out.rfind(std::string("Record           ") + record + "\n", 0), 0u) << out;
    }
}

TEST_F(CommandLine, HelpAndVersion) {
    EXPECT_EQ(run({"--help"}), 0);
    EXPECT_EQ(out.rfind("usage: norvak ", 0), 0u);
    EXPECT_TRUE(has(out, "NORVAK_COM1"));
    EXPECT_TRUE(has(out, "data/NAME.dat"));
    EXPECT_EQ(err, "");
    EXPECT_EQ(run({"read", "x", "-h"}), 0);
    EXPECT_EQ(out.rfind("usage: norvak ", 0), 0u);
    EXPECT_EQ(run({"--version"}), 0);
    EXPECT_EQ(out, "norvak 1.4, Norvak Programming Software (V1.4) Oct 05 1994\n");
    EXPECT_TRUE(pager().heard.empty());
}

// Each command's help, from the table: its usage lines, the options it
// takes as they are for it (no other command's part of their text), an
// example of it, in 79 columns; the same for `help COMMAND` and for
// `COMMAND --help` wherever --help stands. Nothing is sent.
TEST_F(CommandLine, HelpOfEachCommand) {
    for (int c = 0; c < COMMAND_COUNT; ++c) {
        const COMMAND &command = COMMANDS[c];
        SCOPED_TRACE(command.name);
        ASSERT_EQ(run({"help", command.name}), 0) << err;
        const std::string help = out;
        EXPECT_EQ(err, "");
        EXPECT_EQ(help.rfind(std::string("usage: norvak ") + command.usage[0], 0), 0u) << help;
        for (int u = 1; u < 3 && command.usage[u]; ++u)
            EXPECT_TRUE(has(help, std::string("\n       norvak ") + command.usage[u])) << help;
        ASSERT_NE(command.example, nullptr);
        EXPECT_TRUE(has(help, std::string("\nexample:\n  norvak ") + command.example + "\n"));
        EXPECT_EQ((std::string(command.example) + " ").rfind(std::string(command.name) + " ", 0),
                  0u)
            << command.example;
        for (int k = 0; k < OPTION_COUNT; ++k) {
            const OPTION &option = OPTIONS[k];
            if (!option.what) continue;
            std::string lead = std::string("\n  ") + option.name +
                               (option.value ? std::string(" ") + option.value : "") + " ";
            std::size_t at = help.find(lead);
            EXPECT_EQ(at != std::string::npos, (command.options & option.flag) != 0) << option.name;
            if (at == std::string::npos) continue;
            std::size_t text = help.find_first_not_of(' ', at + lead.size());
            EXPECT_NE(help[text], '(') << option.name << ": its text names no " << command.name;
        }
        std::istringstream lines(help);
        for (std::string line; std::getline(lines, line);)
            EXPECT_LE(line.size(), 79u) << line;
        EXPECT_EQ(run({command.name, "--help"}), 0);
        EXPECT_EQ(out, help);
        EXPECT_EQ(run({"--quiet", command.name, "x", "-h"}), 0);
        EXPECT_EQ(out, help);
    }
    // An option's value before the command is no command.
    ASSERT_EQ(run({"--port", "2", "run", "--help"}), 0);
    EXPECT_EQ(out.rfind("usage: norvak run NAME", 0), 0u) << out;
    EXPECT_TRUE(has(out, "\n  --count N        N pagers; without it, until q or the input ends\n"))
        << out;
    ASSERT_EQ(run({"help", "who"}), 0);
    EXPECT_TRUE(has(out, "\n  --count N       N capcodes, 10 unless given\n")) << out;
    // help alone is the whole usage; a word that is no command is told.
    ASSERT_EQ(run({"help"}), 0);
    std::string whole = out;
    ASSERT_EQ(run({"--help"}), 0);
    EXPECT_EQ(out, whole);
    EXPECT_TRUE(has(whole, "\n       norvak help COMMAND "));
    EXPECT_EQ(run({"help", "rnu"}), EXIT_USAGE);
    EXPECT_EQ(err, "norvak: unknown command rnu (did you mean 'run'?)\nTry 'norvak --help'.\n");
    EXPECT_EQ(run({"help", "run", "x"}), EXIT_USAGE);
    EXPECT_EQ(run({"help", "--port", "2"}), EXIT_USAGE);
    EXPECT_TRUE(has(err, "--port is for ")) << err;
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

// The manual page's files and keys: paths with '/', the log, the runs, the
// roles and the register with where it is set; the setup's I/O port as the
// setup screen offers it; the full-screen keys with F7; the simulator's page.
TEST(ManualPage, FilesKeysAndSeeAlso) {
    std::ifstream in(NORVAK_MAN_PAGE);
    ASSERT_TRUE(in) << NORVAK_MAN_PAGE;
    std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
    auto section = [&page](const std::string &title) {
        std::size_t at = page.find("\n.SH " + title + "\n");
        if (at == std::string::npos) return std::string();
        return page.substr(at, page.find("\n.SH ", at + 1) - at);
    };
    EXPECT_FALSE(has(page, "data\\e")) << "data/ as the output shows it";
    EXPECT_TRUE(std::regex_search(page, std::regex(R"(^\.TH NORVAK 1 \d{4}-\d\d-\d\d )")));
    const std::string files = section("FILES");
    for (const char *file :
         {"\n.B data/log.csv\n", "\n.BI data/ NAME .run\n", "\n.BI data/ NAME .rol\n",
          "\n.B data/register.db\n", "\n.B register.cfg\n", "\n.B data/reads/\n",
          "(COM1 or COM2, as the setup screen"})
        EXPECT_TRUE(has(files, file)) << file;
    EXPECT_TRUE(has(section("ENVIRONMENT"), "\n.B NORVAK_REGISTER\n"));
    const std::string keys = section("FULL-SCREEN KEYS");
    for (const char *key :
         {"\n.B F1\n", "\n.B F5\n", "\n.B F6\n", "\n.B F7\n", "\n.B Esc\n", "Alt-1"})
        EXPECT_TRUE(has(keys, key)) << key;
    EXPECT_TRUE(has(section("SEE ALSO"), "\n.BR norvak-sim (1)"));
    EXPECT_TRUE(has(section("EXIT STATUS"), "\n.B 9\n(diff)"));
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

// A port that cannot be had ends its exchange at once rather than after the
// budget, nothing is saved, and the reason is told beside the result in the
// words `ports` gives, and kept for the form (serial_open_problem).
TEST_F(CommandLine, PortThatCannotBeHadEndsAtOnceAndSaysWhy) {
    mkdir("folder", 0755);
    put("plain", "not a device");
    // Both records there, so that no refusal tone takes time on the clock.
    setup_with_code("12345");
    const std::string RECORD = dos("begin edit\n\tfrequency=151.1234\nend edit;\n");
    put("data/fleet.dat", RECORD);
    // A pseudo-terminal whose other end has closed, reached through this
    // process's hold on its slave: every new opening is refused.
    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    close(master);
    // One that another holder has locked, as an exchange locks it.
    int other, held;
    ASSERT_EQ(openpty(&other, &held, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    struct CASE {
        std::string device, reason;
    };
    const CASE CASES[] = {
        {"/nonexistent/ttyQ", "no such device"},
        {(folder / "folder").string(), "not a serial device (a folder)"},
        {(folder / "plain").string(), "not a serial device (a regular file)"},
        {"/dev/null", "not a serial device"},
        {"/proc/self/fd/" + std::to_string(slave), "hung up"},
        {ttyname(held), "in use by another program"},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.device);
        setenv("NORVAK_COM2", c.device.c_str(), 1);
        usec start = clock_now();
        EXPECT_EQ(run({"read", "fleet", "--port", "2"}), 1);
        EXPECT_LT(clock_now() - start, TICK);
        std::string why = "COM2 (" + c.device + "): " + c.reason;
        EXPECT_EQ(err, "norvak: Port Not Responding: " + why + "\n");
        EXPECT_EQ(serial_open_problem(1), why);
        EXPECT_EQ(serial_check(1).state, c.reason);
        EXPECT_TRUE(told(why));
        EXPECT_EQ(get("data/fleet.dat"), RECORD);
        EXPECT_TRUE(kept_reads().empty());
    }
    close(slave);
    close(other);
    close(held);
}

TEST_F(Records, SilentProgrammerIsPortNotResponding) {
    pager().faults.silent = true;
    usec start = clock_now();
    EXPECT_EQ(run({"program", "fleet", "--verify"}), 1);
    EXPECT_GE(clock_now() - start, BUDGET);
    EXPECT_EQ(err, "norvak: Port Not Responding\n"
                   "norvak: the pager was not read, so nothing was programmed\n");
}

// Ctrl-C ends the exchange as a key would: the closing break still goes out,
// the port is given back (the fixture checks the vectors and the mask), the
// signal's own handling is back, and the command says User Aborted.
TEST_F(Records, CtrlCEndsTheExchangeAsAKey) {
    // A programming reads the pager first: the programmer hears the read's
    // 19 bytes before the programming's.
    struct CASE {
        std::vector<std::string> args;
        size_t after; // bytes the programmer has heard (or sent) when Ctrl-C comes
        bool sent;
        const char *told;
        size_t kept; // reads kept before the exchange that Ctrl-C ended
    };
    const CASE CASES[] = {
        {{"read", "fleet"}, 10, false, "norvak: User Aborted\n", 0},
        {{"read", "fleet"}, 50, true, "norvak: User Aborted\n", 0},
        {{"program", "fleet"},
         10,
         false,
         "norvak: User Aborted: the pager was not read, so nothing was programmed\n",
         0},
        {{"program", "fleet"},
         19 + 10,
         false,
         "norvak: User Aborted: the pager may hold part of the configuration\n",
         1},
        {{"program", "fleet"},
         19 + 60,
         false,
         "norvak: User Aborted: the pager may hold part of the configuration\n",
         1},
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
        EXPECT_EQ(pager().breaks, breaks + 1 + int(c.kept)); // each exchange ends with its own
        EXPECT_EQ(get("data/fleet.dat"), before);
        EXPECT_EQ(kept_reads().size(), reads + c.kept);
        struct sigaction now {};
        sigaction(SIGINT, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL);
        while (kbhit())
            getch();
    }
}

// Ctrl-C once the programming is done, as its line closes (the second
// break, after the read's): the pager is programmed, and the read-back that
// was to follow sends nothing.
TEST_F(Records, CtrlCBeforeTheVerifyKeepsItFromStarting) {
    auto armed = std::make_shared<bool>(true);
    int breaks = pager().breaks;
    add_serve_hook([this, armed, breaks] {
        if (*armed && pager().breaks > breaks + 1) {
            *armed = false;
            raise(SIGINT);
        }
    });
    EXPECT_EQ(run({"program", "fleet", "--verify"}), 5);
    EXPECT_EQ(err, "norvak: User Aborted: the pager was programmed, but not verified\n");
    EXPECT_EQ(pager().heard.size(), 19u + 149u); // the read's and the programming's, no more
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

// A trace that is no regular file is not opened for good: a FIFO would hold
// the read until something read it, deaf to Ctrl-C. The read goes on
// without a trace and says why.
TEST_F(Records, TraceThatIsNoRegularFileIsRefusedAndTheReadGoesOn) {
    ASSERT_EQ(mkfifo("unread.fifo", 0600), 0);
    ASSERT_EQ(mkfifo("read.fifo", 0600), 0);
    int reader = open("read.fifo", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(mkdir("folder.trace", 0755), 0);
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, "socket.trace");
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    struct CASE {
        const char *path, *kind;
    };
    const CASE CASES[] = {
        {"unread.fifo", "a FIFO"},    // nothing reads it: an open would wait for a reader
        {"read.fifo", "a FIFO"},      // something reads it: nothing goes there all the same
        {"folder.trace", "a folder"}, //
        {"socket.trace", "a socket"}, //
        {"/dev/null", "a device"},    //
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.path);
        setenv("NORVAK_TRACE", c.path, 1);
        EXPECT_EQ(run({"read", "fleet"}), 0) << err;
        EXPECT_TRUE(told(std::string("COM1 (NORVAK_TRACE=") + c.path + "): not a regular file (" +
                         c.kind + "); no trace is written"));
    }
    char byte;
    EXPECT_LE(read(reader, &byte, 1), 0);
    close(reader);
    close(listener);
    EXPECT_EQ(get("data/fleet.dat"), record);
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
    EXPECT_TRUE(has(err, "norvak: the read could not be kept in data/reads")) << err;
    EXPECT_TRUE(std::filesystem::exists("data/fleet.dat")); // the record was saved all the same

    std::filesystem::remove("data/reads");
    put("data/sub", "a file where a folder of records should be");
    EXPECT_EQ(run({"read", "sub\\fleet"}), EXIT_NOT_SAVED);
    EXPECT_TRUE(has(err, "norvak: data/sub/fleet.dat could not be saved: Not a directory; the "
                         "pager's bytes are in data/reads/"))
        << err;
    ASSERT_EQ(kept_reads().size(), 1u);
    EXPECT_EQ(get(kept_reads()[0]), memory());
}

// A read in a folder that cannot be written to tells what stands in the way
// (a read-only disk) for each of its files, not a file that is missing.
TEST_F(CommandLine, ReadInAReadOnlyFolderSaysSo) {
    setup_with_code("12345");
    std::filesystem::create_directory("data");
    READ_ONLY_FOLDERS read_only;
    if (!read_only.make("data")) GTEST_SKIP() << "no read-only folder possible here";
    const std::string why = std::strerror(READ_ONLY_FOLDERS::error());
    // The register cannot be made there: the pager is not read at all.
    EXPECT_EQ(run({"read", "fleet"}), EXIT_CANNOT_READ);
    EXPECT_TRUE(has(err, "norvak: data/register.db: " + why +
                             "; the pager was not read: every read goes into the register"))
        << err;
    EXPECT_TRUE(pager().heard.empty());
    // With the register elsewhere, the read goes through and what could not
    // be written in the folder is told.
    ASSERT_EQ(setenv("NORVAK_REGISTER", "register.db", 1), 0);
    EXPECT_EQ(run({"read", "fleet"}), EXIT_NOT_SAVED);
    unsetenv("NORVAK_REGISTER");
    EXPECT_TRUE(has(err, "norvak: the read could not be kept in data/reads (" + why + ")\n"))
        << err;
    EXPECT_TRUE(has(err, "norvak: data/fleet.dat could not be saved: " + why)) << err;
    // The entry is in the register; only its CSV copy in the folder lags.
    EXPECT_TRUE(has(err, "norvak: warning: data/log.csv could not be written (" + why)) << err;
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
    EXPECT_TRUE(has(err, "norvak: data/fleet.dat changed on disk since it was read (another "
                         "program saved it) and is not written over; the pager's bytes are in "
                         "data/reads/"))
        << err;
    EXPECT_EQ(get("data/fleet.dat"), theirs);
    EXPECT_EQ(kept_reads().size(), 2u);
}

// Another program that holds the folder's save lock and does not let go (a
// program stopped in the middle of its save): the read waits for it a few
// seconds, then tells which lock file another program holds, by process.
TEST_F(Records, ASaveThatWaitedForAnotherProgramSaysWhoHoldsTheFolder) {
    LOCK_HOLDER stopped;
    ASSERT_TRUE(stopped.start(std::string("data/") + LOCK_FILE));
    EXPECT_EQ(run({"read", "fleet"}), EXIT_NOT_SAVED);
    EXPECT_TRUE(has(err, "norvak: data/fleet.dat could not be saved: data/.norvak-lock is held "
                         "by another program (process " +
                             std::to_string(stopped.process()) +
                             "); the pager's bytes are in data/reads/"))
        << err;
    EXPECT_EQ(get("data/fleet.dat"), record);
}

// The version before could not be kept: the new record stands, and the
// command says so and fails.
TEST_F(Records, ReadTellsAVersionBeforeThatCouldNotBeKept) {
    std::filesystem::create_directories("data/fleet.old/inside");
    EXPECT_EQ(run({"read", "fleet"}), EXIT_NOT_SAVED);
    EXPECT_TRUE(has(err, "norvak: the version before data/fleet.dat could not be kept as its "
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
         "norvak: data/junk.dat line 1 not taken: \\x01\\x02\\x1B[2J\n"},
        {"junk", "junk line\nbegin edit\nmore junk\n",
         "norvak: data/junk.dat line 3 not taken: more junk\n"},
    };
    for (const CASE &c : CASES) {
        put("data/junk.dat", c.bytes);
        for (const char *command : {"program", "encode", "show"}) {
            SCOPED_TRACE(std::string(c.what) + " " + command);
            EXPECT_EQ(run({command, "junk"}), EXIT_NOTHING_USABLE);
            EXPECT_TRUE(has(err, "norvak: data/junk.dat holds nothing usable: no line of it was "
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

    ASSERT_EQ(run_on_terminal({"decode", "evil.img"}), 0);
    std::string shown = out;
    EXPECT_EQ(shown.find('\x1b'), std::string::npos);
    EXPECT_TRUE(has(shown, "turn_on_message[0]=[\\x1B]0;pwned\\x07\\x1B[]")) << shown;
}

} // namespace

namespace {

// norvak program NAME sends, byte for byte, what F6 sends on a form just
// opened on the same record: capcodes in one frame, and in several (which
// the form moves into one, taking its padded fields back into the record).
TEST_F(CommandLine, ProgramSendsWhatTheFormsF6Sends) {
    const std::string ONE_FRAME = "\tcapcode[0]=[1234567][\xFB][ON ][OFF][OFF][OFF]\n"
                                  "\tcapcode[1]=[0000015][\xFB][OFF][ON ][OFF][OFF]\n";
    const std::string SEVERAL = "\tturn_on_message[0]=[Hi]\n"
                                "\tcapcode[0]=[1234567][\xFB][ON ][OFF][OFF][OFF]\n"
                                "\tcapcode[1]=[0000200][\xFB][OFF][ON ][OFF][OFF]\n"
                                "\tcapcode[2]=[0000005][ ][OFF][OFF][OFF][OFF]\n";
    // The pager in the programmer is the operator's own, so that program
    // programs it over.
    security_code_to_data("58316", pager().memory);
    for (const std::string &lines : {ONE_FRAME, SEVERAL}) {
        SCOPED_TRACE(lines);
        put("data/r.dat", dos("begin edit\n\tsecurity_code=58316\n" + lines + "end edit;\n"));
        pager().heard.clear();
        ASSERT_EQ(run({"program", "r"}), 0) << err;
        // What the programming sends, after the read that keeps the pager's
        // contents first (19 bytes), which F6 does not make.
        ASSERT_GT(pager().heard.size(), 19u);
        std::vector<int8u> by_command(pager().heard.begin() + 19, pager().heard.end());
        EXPECT_EQ(has(err, "capcode 2 0000200 becomes 0000207"), lines == SEVERAL) << err;

        put("data/r.dat", dos("begin edit\n\tsecurity_code=58316\n" + lines + "end edit;\n"));
        // The form's F6 as on another bench's pager: the register begun
        // again, so that no pager holds the command's capcodes.
        register_close();
        remove_log();
        read_printer();
        std::strcpy(file_name, "r");
        read_pager(file_name);
        std::memset(data, 0, sizeof data); // no read before, as for the command
        pager().heard.clear();
        headless_keys(pc::F6); // then Esc, as the keys run out
        edit_pager();
        EXPECT_EQ(pager().heard, by_command);
    }
    // show warns of capcodes in several frames.
    put("data/r.dat", dos("begin edit\n\tsecurity_code=58316\n" + SEVERAL + "end edit;\n"));
    ASSERT_EQ(run({"show", "r"}), 0);
    EXPECT_TRUE(has(err, "norvak: the capcodes of data/r.dat are not in one frame")) << err;
}

} // namespace

namespace {

// decode gives no code away that show and the form would mask, and encode
// writes no binary onto a terminal.
TEST_F(Records, DecodeMasksAForeignCodeAndEncodeRefusesATerminal) {
    std::string copy = kept_reads()[0];
    ASSERT_EQ(run({"decode", copy}), 0) << err;
    EXPECT_TRUE(has(out, "\tsecurity_code=12345\n")) << out;
    setup_with_code("54321");
    ASSERT_EQ(run({"decode", copy}), 0) << err;
    EXPECT_TRUE(has(out, "\tsecurity_code=*****\n")) << out;
    EXPECT_FALSE(has(out, "security_code=12345")) << out;

    EXPECT_EQ(run_on_terminal({"encode", "fleet"}), EXIT_USAGE);
    EXPECT_TRUE(has(err, "redirect it to a file")) << err;
}

} // namespace

namespace {

// A built-in programmer whose pager could not be kept is refused when the
// port opens, with the reason, instead of a programming that is then lost.
TEST_F(Records, SimulatorThatCannotKeepItsPagerIsRefusedAtOnce) {
    setenv("NORVAK_COM3", "sim:no/such/folder/pager.img", 1);
    EXPECT_EQ(run({"ports", "--port", "3"}), 1);
    EXPECT_TRUE(has(out, "COM3  sim:no/such/folder/pager.img  not ready: the pager cannot be kept: "
                         "folder no/such/folder: No such file or directory\n"))
        << out;
    EXPECT_EQ(run({"program", "fleet", "--port", "3"}), VEM_PORT_NOT_RESPONDING);
    EXPECT_TRUE(told("COM3 (sim:no/such/folder/pager.img): the pager cannot be kept: folder "
                     "no/such/folder: No such file or directory"));
    unsetenv("NORVAK_COM3");
}

} // namespace
