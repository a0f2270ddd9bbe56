// The real program on the kinds of terminal it meets: without an alternate
// screen, unable to move the cursor, too small, larger than the screen, with
// a keypad in keypad mode, sending keys and reports of other terminals,
// written on from outside, and ended by a signal.
#include "tests/e2e/norvak_screen.h"

#include <csignal>
#include <cstring>

namespace {

const std::string menu_help = "[F1] Help  [F2] Topic Help  [ESC] Quit";

class Terminals : public NorvakScreen {
  protected:
    // Every row of the terminal, trailing blanks dropped, joined by spaces.
    std::string all_text() const {
        std::string all;
        for (int r = 1; r <= rows(); ++r) {
            std::string row = row_text(r);
            row.erase(row.find_last_not_of(' ') + 1);
            if (row.empty()) continue;
            if (!all.empty()) all += ' ';
            all += row;
        }
        return all;
    }
    bool blank_in_default_colours(int row, int col) const {
        TERM_CELL c = cell(row, col);
        return (c.ch == 0 || c.ch == U' ') && c.fg == -1 && c.bg == -1 && !c.fg_rgb && !c.bg_rgb &&
               !c.reverse;
    }
};

// A terminal without a screen of its own for full-screen programs: the frame
// does not stay behind, and the shell's prompt starts on a clean line.
TEST_F(Terminals, WithoutAnAlternateScreenTheScreenIsClearedOnExit) {
    for (const char *type : {"vt100", "linux"}) {
        SCOPED_TRACE(type);
        ASSERT_TRUE(start(80, 24, {std::string("TERM=") + type}));
        ASSERT_TRUE(wait_text(24, 30, "Any Key to continue."));
        key("Space");
        ASSERT_TRUE(wait_text(24, 21, menu_help));
        key("Esc");
        EXPECT_EQ(exit_status(), 0);
        EXPECT_EQ(all_text(), "");
        EXPECT_EQ(cursor_col(), 1);
        EXPECT_TRUE(restored());
    }
}

// No terminal type, or one that cannot move the cursor: refused before
// anything is drawn, with what is missing.
TEST_F(Terminals, ATerminalThatCannotMoveTheCursorIsRefused) {
    struct {
        std::string env, says;
    } const cases[] = {
        {"TERM=dumb", "cannot move the cursor"},
        {"TERM", "TERM is not set"},
        {"TERM=", "TERM is not set"},
        {"TERM=no-such-terminal", "not known"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.env);
        ASSERT_TRUE(start(80, 24, {c.env}));
        EXPECT_EQ(exit_status(), 1);
        EXPECT_NE(output().find(c.says), std::string::npos) << output();
        EXPECT_EQ(output().rfind("norvak: ", 0), 0u) << output();
        EXPECT_EQ(output().find('\x1b'), std::string::npos) << output();
        EXPECT_TRUE(restored());
    }
}

// Keys typed while the notice of a small terminal shows wait for the
// terminal to be large enough; none is acted on unseen.
TEST_F(Terminals, KeysWaitBehindTheSmallTerminalNotice) {
    ASSERT_TRUE(start_at_main_menu());
    resize(60, 20);
    const std::string notice = "Norvak needs a terminal of at least 80x24; this one is 60x20. It "
                               "goes on once the terminal is large enough.";
    // Every word of the notice whole within the 60 columns.
    ASSERT_TRUE(wait_until([&] { return all_text() == notice; })) << all_text();
    key("Right");
    key("Right");
    key("Esc");
    key("Esc");
    EXPECT_EQ(wait_exit(500), -1);
    EXPECT_TRUE(running());
    EXPECT_EQ(all_text(), notice);

    // Now the arrows move and the first Esc ends the program.
    resize(80, 24);
    EXPECT_EQ(exit_status(), 0);
    EXPECT_TRUE(restored());
}

TEST_F(Terminals, HeldKeysActOnceTheTerminalIsLargeEnough) {
    ASSERT_TRUE(start_at_main_menu());
    resize(70, 30);
    ASSERT_TRUE(
        wait_until([&] { return all_text().find("this one is 70x30") != std::string::npos; }));
    key("Left");
    resize(80, 24);
    EXPECT_TRUE(shows({text_at(2, 71, "Quit"), attr_at(2, 71, 4, 0x70), attr_at(2, 4, 4, 0x0F),
                       text_at(24, 21, menu_help)}));
    EXPECT_EQ(bells(), 0);
}

// A larger terminal shows the screen centred, the rest blank in the
// terminal's own colours; so after a storm of resizes too.
TEST_F(Terminals, ALargerTerminalShowsTheScreenCentred) {
    ASSERT_TRUE(start(100, 40));
    // 8 rows above the 24 shown, 10 columns to the left of the 80.
    ASSERT_TRUE(wait_text(24 + 8, 30 + 10, "Any Key to continue."));
    auto centred = [&] {
        if (text(1 + 8, 1 + 10, 1) != "\xDA" || text(23 + 8, 80 + 10, 1) != "\xD9" ||
            attr(8 + 8, 27 + 10) != 0x0C)
            return false;
        for (int r = 1; r <= 40; ++r)
            for (int c = 1; c <= 100; ++c) {
                bool inside = r > 8 && r <= 32 && c > 10 && c <= 90;
                if (!inside && !blank_in_default_colours(r, c)) return false;
            }
        return true;
    };
    EXPECT_TRUE(wait_until(centred));
    for (int step = 0; step < 20; ++step)
        resize(80 + step * 3, 24 + step);
    resize(100, 40);
    EXPECT_TRUE(wait_until(centred));
    key("Space");
    EXPECT_TRUE(wait_text(24 + 8, 21 + 10, menu_help));
    resize(80, 24);
    EXPECT_TRUE(shows({text_at(24, 21, menu_help), attr_at(2, 4, 4, 0x70), text_at(1, 1, "\xDA")}));
}

// The keypad's Enter is Enter, also where the terminal description does not
// name the key (tmux-256color).
TEST_F(Terminals, KeypadEnterChoosesTheItem) {
    for (const char *type : {"tmux-256color", "xterm-256color", "vt100"}) {
        SCOPED_TRACE(type);
        ASSERT_TRUE(start(80, 24, {std::string("TERM=") + type}));
        ASSERT_TRUE(wait_text(24, 30, "Any Key to continue."));
        key("Space");
        ASSERT_TRUE(wait_text(24, 21, menu_help));
        key("Left");
        ASSERT_TRUE(shows({attr_at(2, 71, 4, 0x70)}));
        key("KpEnter");
        EXPECT_EQ(exit_status(), 0);
        EXPECT_EQ(bells(), 0);
    }
}

// On the form's security code, keys that other terminals send for keys the
// program does not use, and their mouse and focus reports: under every
// terminal type none types into the field, each key sounds the refusal tone
// once and a report none. xterm's Shift-F3 is F3, whose load prompt shows
// that all before it was taken; leaving then saves nothing.
TEST_F(Terminals, OtherTerminalsKeysNeverTypeIntoTheForm) {
    const std::string record = "begin edit\r\n\tsecurity_code=58316\r\nend edit;\r\n";
    struct {
        const char *what;
        std::string bytes;
        int tones;
    } const sent[] = {
        {"Ctrl-Up, xterm and tmux", "\x1b[1;5A", 1},
        {"Ctrl-Up, rxvt", "\x1bOa", 1},
        {"Ctrl-Insert, rxvt", "\x1b[2^", 1},
        {"Alt-Up, rxvt", "\x1b\x1b[A", 1},
        {"Ctrl-Alt-a, kitty", "\x1b[97;7u", 1},
        {"Ctrl-keypad-8, mintty", "\x1b[1;5x", 1},
        {"F13", "\x1b[25~", 1},
        {"a key no terminal sends", "\x1b[99;5~", 1},
        {"focus in and out", "\x1b[I\x1b[O", 0},
        {"mouse press, X10", "\x1b[M !!", 0},
        {"mouse press and release, SGR", "\x1b[<0;24;5M\x1b[<0;24;5m", 0},
        {"mouse press, urxvt", "\x1b[32;24;5M", 0},
    };
    for (const char *type : {"xterm", "xterm-256color", "screen", "screen-256color",
                             "tmux-256color", "linux", "vt100", "vt220", "rxvt-unicode"}) {
        SCOPED_TRACE(type);
        ASSERT_TRUE(start(80, 24, {std::string("TERM=") + type}));
        ASSERT_TRUE(wait_text(24, 30, "Any Key to continue."));
        key("Space");
        ASSERT_TRUE(wait_text(24, 21, menu_help));
        key("Enter");
        const std::string field = " Security Code [58316] ";
        ASSERT_TRUE(shows({text_at(4, 32, "Edit - {default}"), text_at(5, 8, field)}));
        int tones = 0;
        for (const auto &s : sent) {
            keyboard_bytes(s.bytes);
            tones += s.tones;
        }
        keyboard_bytes("\x1b[1;2R");
        EXPECT_TRUE(shows({text_at(15, 33, "Enter file name"), text_at(5, 8, field)}));
        EXPECT_EQ(bells(), tones);
        key("Esc");
        key("Esc");
        EXPECT_TRUE(shows({text_at(24, 21, menu_help)}));
        key("Esc");
        EXPECT_EQ(exit_status(), 0);
        EXPECT_EQ(bells(), tones);
        EXPECT_EQ(read_file("data/default.dat"), record);
        EXPECT_FALSE(std::filesystem::exists(dir / "data/default.old"));
    }
}

// Ctrl-L draws the whole terminal again over what others wrote on it; the
// program itself never sees the key.
TEST_F(Terminals, CtrlLRepaintsOverOutsideWrites) {
    ASSERT_TRUE(start_at_main_menu());
    key("Right");
    ASSERT_TRUE(shows({attr_at(2, 11, 5, 0x70)}));
    std::string before = screen_shot();
    write_from_outside("\x1b[5;5H\x1b[41mMessage from the operator\x1b[m\r\n\x1b[20;1Hmore text");
    ASSERT_TRUE(wait_until([&] { return screen_shot() != before; }));
    key("Ctrl-l");
    EXPECT_TRUE(wait_until([&] { return screen_shot() == before; }));
    EXPECT_EQ(bells(), 0);
    key("Right");
    EXPECT_TRUE(shows({attr_at(2, 71, 4, 0x70)}));
}

struct FATAL {
    int sig;
    const char *name;
};
void PrintTo(const FATAL &f, std::ostream *out) {
    *out << "SIG" << f.name;
}

class FatalSignal : public Terminals, public ::testing::WithParamInterface<FATAL> {};

// Every signal that ends the program gives the terminal back as the shell
// had it: line settings, main screen with its text, cursor, keypad mode.
TEST_P(FatalSignal, RestoresTheTerminal) {
    // A shell line on the terminal first, then the program in the shell's place.
    ASSERT_TRUE(Terminal::start(
        {"/bin/sh", "-c", "printf 'shell line\\n'; ulimit -c 0; exec \"$0\"", NORVAK_PROGRAM},
        dir.string()));
    ASSERT_TRUE(wait_text(24, 30, "Any Key to continue."));
    key("Space");
    ASSERT_TRUE(wait_text(24, 21, menu_help));
    ASSERT_FALSE(restored());
    kill(pid(), GetParam().sig);
    EXPECT_EQ(exit_status(), 128 + GetParam().sig);
    EXPECT_TRUE(restored());
    EXPECT_EQ(all_text(), "shell line");
    EXPECT_EQ(cursor_row(), 2);
    EXPECT_EQ(cursor_col(), 1);
}

std::vector<FATAL> fatal_signals() {
    std::vector<FATAL> all = {
        {SIGHUP, "HUP"},   {SIGINT, "INT"},       {SIGQUIT, "QUIT"},     {SIGILL, "ILL"},
        {SIGTRAP, "TRAP"}, {SIGABRT, "ABRT"},     {SIGBUS, "BUS"},       {SIGFPE, "FPE"},
        {SIGUSR1, "USR1"}, {SIGSEGV, "SEGV"},     {SIGUSR2, "USR2"},     {SIGPIPE, "PIPE"},
        {SIGALRM, "ALRM"}, {SIGTERM, "TERM"},     {SIGSTKFLT, "STKFLT"}, {SIGXCPU, "XCPU"},
        {SIGXFSZ, "XFSZ"}, {SIGVTALRM, "VTALRM"}, {SIGPROF, "PROF"},     {SIGIO, "IO"},
        {SIGPWR, "PWR"},   {SIGSYS, "SYS"},       {SIGRTMIN, "RTMIN"},   {SIGRTMAX, "RTMAX"},
    };
    return all;
}

INSTANTIATE_TEST_SUITE_P(Each, FatalSignal, ::testing::ValuesIn(fatal_signals()),
                         [](const ::testing::TestParamInfo<FATAL> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
