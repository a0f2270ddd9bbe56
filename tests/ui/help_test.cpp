// The help viewer on real files in a temporary folder, paged with scripted
// keys; and the help texts that ship with the program.
#include "shell/pager.h"
#include "term/conio.h"
#include "term/headless.h"
#include "tests/support/temp_folder.h"
#include "ui/utils.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

MENU &menu1 = *MAIN_MENU; // the shell's main menu

namespace fs = std::filesystem;

namespace {

// A temporary run folder with help/ in it, the working directory meanwhile.
class Help : public TempFolder {
  protected:
    void SetUp() override {
        TempFolder::SetUp();
        fs::create_directories(folder / "help");
    }
    void write(const std::string &name, const std::string &bytes) { put("help/" + name, bytes); }
    // Lines "line 1" to "line n", each ended by CR LF.
    void write_lines(const std::string &name, int n) {
        std::string bytes;
        for (int i = 1; i <= n; ++i)
            bytes += "line " + std::to_string(i) + "\r\n";
        write(name, bytes);
    }
};

struct Shot {
    std::vector<std::string> rows; // rows 9 to 17 from column 3, trailing blanks cut
    std::vector<unsigned> tones;   // frequencies since the previous shot
    int attr;                      // of row 9, column 3
    std::string edge;              // row 9, column 80: the frame
};

std::string trimmed(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

Shot shoot() {
    Shot shot;
    for (int row = 9; row <= 17; ++row)
        shot.rows.push_back(trimmed(screen_text(row, 3, 77)));
    for (const TONE &t : headless_tones())
        shot.tones.push_back(t.frequency);
    headless_clear_tones();
    shot.attr = screen_attr(9, 3);
    shot.edge = screen_text(9, 80, 1);
    return shot;
}

// Runs the viewer with keys given one per wait; shot 0 is the first page,
// shot i the screen after key i. Esc ends it after the last key.
std::vector<Shot> view(const char *name, const std::vector<std::string> &keys) {
    std::vector<Shot> shots;
    std::size_t next = 0;
    headless_on_idle_key([&] {
        shots.push_back(shoot());
        if (next < keys.size()) headless_keys(keys[next++]);
    });
    run_help(name);
    headless_on_idle_key(nullptr);
    return shots;
}

// The page shows file lines first to last ("line N"), the rest blank.
void expect_page(const Shot &shot, int first, int last) {
    for (int i = 0; i < 9; ++i) {
        int n = first + i;
        EXPECT_EQ(shot.rows[i], n <= last ? "line " + std::to_string(n) : "") << "row " << 9 + i;
    }
}

struct PagingStep {
    std::string key;
    int first, last; // the page on screen after the key
    unsigned tone;   // 0 for none
};

struct PagingCase {
    const char *name;
    int lines;
    std::vector<PagingStep> steps;
};

void PrintTo(const PagingCase &c, std::ostream *os) {
    *os << c.name;
}

class Paging : public Help, public ::testing::WithParamInterface<PagingCase> {};

TEST_P(Paging, PagesAndTones) {
    const PagingCase &c = GetParam();
    write_lines("f.hlp", c.lines);
    std::vector<std::string> keys;
    for (const PagingStep &s : c.steps)
        keys.push_back(s.key);
    std::vector<Shot> shots = view("f.hlp", keys);
    ASSERT_EQ(shots.size(), c.steps.size() + 1);
    expect_page(shots[0], 1, std::min(9, c.lines));
    EXPECT_TRUE(shots[0].tones.empty());
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        SCOPED_TRACE("after key " + std::to_string(i + 1));
        expect_page(shots[i + 1], c.steps[i].first, c.steps[i].last);
        std::vector<unsigned> tones;
        if (c.steps[i].tone) tones.push_back(c.steps[i].tone);
        EXPECT_EQ(shots[i + 1].tones, tones);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, Paging,
    ::testing::Values(
        PagingCase{"Twenty",
                   20,
                   {{pc::PGDN, 10, 18, 0},
                    {pc::PGDN, 19, 20, 500},
                    {pc::PGDN, 19, 20, 500},
                    {pc::PGUP, 10, 18, 0},
                    {pc::PGUP, 1, 9, 0},
                    {pc::PGUP, 1, 9, 500},
                    {pc::PGDN, 10, 18, 0},
                    {pc::HOME, 1, 9, 500},
                    {pc::HOME, 1, 9, 500}}},
        PagingCase{
            "Eighteen", 18, {{pc::PGDN, 10, 18, 0}, {pc::PGDN, 10, 18, 500}, {pc::PGUP, 1, 9, 0}}},
        PagingCase{"Nine",
                   9,
                   {{pc::PGDN, 1, 9, 500},
                    {pc::PGUP, 1, 9, 500},
                    {pc::F1, 1, 9, 1000},
                    {"x", 1, 9, 1000},
                    {pc::ENTER, 1, 9, 1000}}}),
    [](const ::testing::TestParamInfo<PagingCase> &info) { return std::string(info.param.name); });

TEST_F(Help, WindowLayoutAndScreenBack) {
    write_lines("f.hlp", 3);
    textattr(0x1E);
    gotoxy(1, 24);
    cputs("calling screen's key help");
    SCREEN_STATE before = screen_state();
    bool looked = false;
    headless_on_idle_key([&] {
        if (looked) return;
        looked = true;
        EXPECT_EQ(screen_text(8, 1, 1), "\xDA");
        EXPECT_EQ(screen_text(18, 80, 1), "\xD9");
        EXPECT_EQ(screen_attr(8, 1), 0x0C);
        EXPECT_EQ(screen_text(8, 36, 9), "TopicLens");
        EXPECT_EQ(screen_attr(8, 36), 0x0C);
        EXPECT_EQ(screen_text(9, 3, 6), "line 1");
        EXPECT_EQ(screen_attr(9, 3), 0x0F);
        EXPECT_EQ(screen_text(9, 2, 1), " ");
        EXPECT_EQ(screen_text(24, 4, 11), "[ESC] Exit ");
        EXPECT_EQ(trimmed(screen_row(24)),
                  "   [ESC] Exit  [Page Up] Page Back   [Page Down] Page Forward   [HOME] Home");
    });
    run_help("f.hlp");
    EXPECT_TRUE(looked);
    EXPECT_EQ(std::memcmp(screen_state().cells, before.cells, 24 * sizeof before.cells[0]), 0);
}

// What a line shows: cut at 77 characters, a longer line than the buffer
// loses its rest, and no byte is taken as a control.
TEST_F(Help, LinesShownAsTheyAre) {
    std::string hundred, long_line(300, 'L');
    for (int i = 0; i < 100; ++i)
        hundred += char('0' + i % 10);
    write("f.hlp", hundred + "\r\n" + long_line + "\r\nnext\r\nbell\a and\bback\r\n");
    std::vector<Shot> shots = view("f.hlp", {});
    EXPECT_EQ(shots[0].rows[0], hundred.substr(0, 77));
    EXPECT_EQ(shots[0].edge, "\xB3");
    EXPECT_EQ(shots[0].rows[1], std::string(77, 'L'));
    EXPECT_EQ(shots[0].rows[2], "next");
    EXPECT_EQ(shots[0].rows[3], "bell\a and\bback");
    EXPECT_EQ(headless_bells(), 0);
}

struct EndCase {
    const char *name;
    std::string bytes;
    std::vector<std::string> shown; // empty: not found
};

void PrintTo(const EndCase &c, std::ostream *os) {
    *os << c.name;
}

class FileEnds : public Help, public ::testing::WithParamInterface<EndCase> {};

TEST_P(FileEnds, WhatIsShown) {
    write("f.hlp", GetParam().bytes);
    std::vector<Shot> shots = view("f.hlp", {});
    std::vector<std::string> expected = GetParam().shown;
    if (expected.empty()) expected.push_back("Help File {.\\help\\f.hlp} Not Found.");
    expected.resize(9);
    EXPECT_EQ(shots[0].rows, expected);
    EXPECT_EQ(shots[0].attr, GetParam().shown.empty() ? 0x8C : 0x0F);
}

INSTANTIATE_TEST_SUITE_P(
    Files, FileEnds,
    ::testing::Values(EndCase{"LastLineWithoutLineFeed", "a\r\nb\r\nc", {"a", "b"}},
                      EndCase{"NoCompleteLine", "only", {}}, EndCase{"Empty", "", {}},
                      EndCase{"Byte255EndsTheFile",
                              "a\r\nb\xff"
                              "c\r\nd\r\n",
                              {"a"}},
                      EndCase{"Byte26EndsTheFile",
                              "a\r\nb\r\n\x1a"
                              "c\r\nd\r\n",
                              {"a", "b"}},
                      EndCase{"LineFeedsOnly", "a\nb\n", {"a", "b"}}),
    [](const ::testing::TestParamInfo<EndCase> &info) { return std::string(info.param.name); });

TEST_F(Help, MissingFileAndMissingName) {
    std::vector<Shot> shots = view("2_5.hlp", {pc::PGDN, pc::PGUP, pc::HOME});
    EXPECT_EQ(shots[0].rows[0], "Help File {.\\help\\2_5.hlp} Not Found.");
    EXPECT_EQ(shots[0].attr, 0x8C);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(shots[i].rows[0], shots[0].rows[0]);
        EXPECT_EQ(shots[i].tones, std::vector<unsigned>{500});
    }
    // No name: paging finds no page, even when the last viewing had one.
    write_lines("f.hlp", 20);
    view("f.hlp", {pc::PGDN});
    shots = view(nullptr, {pc::PGDN, pc::HOME});
    EXPECT_EQ(shots[0].rows[0], "No help on this topic.");
    EXPECT_EQ(shots[0].attr, 0x8C);
    EXPECT_EQ(shots[1].rows[0], "No help on this topic.");
    EXPECT_EQ(shots[1].tones, std::vector<unsigned>{500});
}

// F2 on the main menu's Setup item; the file's name in capitals, as files
// brought over from DOS often are.
TEST_F(Help, TopicHelpOfTheSetupItem) {
    write("3.HLP", "Setup help\r\n");
    std::vector<Shot> shots;
    headless_on_idle_key([&] { shots.push_back(shoot()); });
    run_topic_help(&menu1, 1);
    ASSERT_FALSE(shots.empty());
    EXPECT_EQ(shots[0].rows[0], "Setup help");
    // The separator line has no topic.
    run_topic_help(&menu1, 3);
    EXPECT_EQ(shots.back().rows[0], "No help on this topic.");
}

TEST_F(Help, ShowPageCounts) {
    write_lines("f.hlp", 12);
    EXPECT_EQ(show_page(&help, ".\\help\\f.hlp", 1), 9);
    EXPECT_EQ(show_page(&help, ".\\help\\f.hlp", 10), 3);
    EXPECT_EQ(show_page(&help, ".\\help\\f.hlp", 13), 0);
    EXPECT_EQ(show_page(&help, ".\\help\\none.hlp", 1), 0);
}

// The help texts that ship: one for every name a window uses, DOS text of
// lines that fit the viewer, each showing a first page.
const char *const SHIPPED[] = {"0.hlp",    "1.hlp",    "2.hlp",    "3.hlp",    "4.hlp",
                               "2_1.hlp",  "2_2.hlp",  "2_3.hlp",  "2_4.hlp",  "2_5.hlp",
                               "2_6.hlp",  "2_7.hlp",  "2_8.hlp",  "2_9.hlp",  "2_10.hlp",
                               "2_11.hlp", "2_12.hlp", "2_13.hlp", "2_14.hlp", "3_1.hlp",
                               "3_2.hlp",  "3_3.hlp",  "3_4.hlp",  "3_6.hlp",  "3_7.hlp"};

std::string read_all(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ShippedHelp, EveryFileIsDosTextThatFits) {
    for (const char *name : SHIPPED) {
        SCOPED_TRACE(name);
        std::string bytes = read_all(fs::path(HELP_SOURCE_DIR) / name);
        ASSERT_FALSE(bytes.empty());
        ASSERT_GE(bytes.size(), 2u);
        EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
        std::size_t start = 0;
        int lines = 0;
        for (std::size_t lf; (lf = bytes.find('\n', start)) != std::string::npos; start = lf + 1) {
            ++lines;
            ASSERT_GT(lf, start) << "line " << lines << " lacks its carriage return";
            std::string line = bytes.substr(start, lf - start);
            ASSERT_EQ(line.back(), '\r') << "line " << lines;
            line.pop_back();
            EXPECT_LE(line.size(), 77u) << "line " << lines;
            for (char c : line)
                EXPECT_TRUE(c >= 32 && c < 127) << "line " << lines;
        }
    }
}

TEST(ShippedHelp, GeneralHelpNamesTheAltKeys) {
    for (const char *name : {"0.hlp", "2.hlp", "3.hlp"}) {
        std::string bytes = read_all(fs::path(HELP_SOURCE_DIR) / name);
        EXPECT_NE(bytes.find("Alt-1"), std::string::npos) << name;
        EXPECT_NE(bytes.find("Alt-0"), std::string::npos) << name;
    }
}

// A shipped text as one line: its line ends become spaces.
std::string flowing(const char *name) {
    std::string text = read_all(fs::path(HELP_SOURCE_DIR) / name);
    std::string out;
    for (char c : text)
        if (c != '\r') out += c == '\n' ? ' ' : c;
    return out;
}

// The screen's colours are no help on a monochrome terminal, so no text
// leans on them.
TEST(ShippedHelp, NoTextSpeaksOfAColour) {
    const char *const COLOURS[] = {"colour", "color",   "yellow", "red",   "green", "blue",
                                   "cyan",   "magenta", "brown",  "white", "grey",  "gray"};
    for (const char *name : SHIPPED) {
        std::string text = flowing(name);
        for (char &c : text)
            c = char(std::tolower((unsigned char)c));
        for (const char *colour : COLOURS) {
            std::size_t at = 0;
            while ((at = text.find(colour, at)) != std::string::npos) {
                bool starts = at == 0 || !std::isalpha((unsigned char)text[at - 1]);
                std::size_t end = at + std::strlen(colour);
                bool ends = end == text.size() || !std::isalpha((unsigned char)text[end]);
                EXPECT_FALSE(starts && ends) << name << ": " << colour;
                at = end;
            }
        }
    }
}

// Every field of the form tells how to get out of a prompt, and the I/O
// port tells where its ports are set.
TEST(ShippedHelp, FieldHelpTellsEscAndThePortsTheirSettings) {
    for (const char *name : SHIPPED)
        if (std::strncmp(name, "2_", 2) == 0) {
            EXPECT_NE(flowing(name).find("Esc cancels the prompt"), std::string::npos) << name;
        }
    const std::string port = flowing("3_2.hlp");
    EXPECT_NE(port.find("NORVAK_COM1 to NORVAK_COM4"), std::string::npos);
}

// A pager's contents are worth keeping before it is programmed: the form's
// help says that F5 first keeps them, and where.
TEST(ShippedHelp, FormHelpTellsThatF5FirstKeepsThePager) {
    const std::string form = flowing("2.hlp");
    EXPECT_NE(form.find("Before F6 (Write) programs a pager"), std::string::npos);
    EXPECT_NE(form.find("press F5 first: every read is kept"), std::string::npos);
    EXPECT_NE(form.find("(data/reads)"), std::string::npos);
}

// The form's list of commands names F7 beside F1 to F6, and stands on one
// page of the viewer, from its first line.
TEST(ShippedHelp, FormHelpListsF7AmongItsCommands) {
    std::vector<std::string> lines;
    std::istringstream text(read_all(fs::path(HELP_SOURCE_DIR) / "2.hlp"));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line.substr(0, line.find('\r')));
    auto at = [&lines](const std::string &start) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(start, 0) == 0) return i;
        return lines.size();
    };
    std::size_t list = at("Commands:"), f6 = at("  F6    "), f7 = at("  F7    "),
                end = at("  Esc   leaves the editor");
    ASSERT_LT(end, lines.size());
    EXPECT_EQ(list % 9, 0u) << "the list begins a page";
    EXPECT_LT(end, list + 9) << "the list ends on its page";
    EXPECT_EQ(f7, f6 + 1);
    EXPECT_LT(f7, end);
    EXPECT_NE(flowing("2.hlp").find("F7 programs the pager as F6 does"), std::string::npos);
}

TEST_F(Help, EveryShippedFileShowsAFirstPage) {
    for (const char *name : SHIPPED) {
        fs::copy_file(fs::path(HELP_SOURCE_DIR) / name, folder / "help" / name);
        EXPECT_GT(show_page(&help, (std::string(".\\help\\") + name).c_str(), 1), 0) << name;
    }
}

} // namespace
