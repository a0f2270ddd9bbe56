// The file-name prompt on the headless screen, driven by scripted keys.
#include "term/conio.h"
#include "term/headless.h"
#include "tests/support/folder_reads.h"
#include "tests/support/screen_cover.h"
#include "tests/support/temp_folder.h"
#include "ui/edit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

class Prompt : public ::testing::Test {
  protected:
    void SetUp() override { headless_start(); }
    // The hooks capture locals of the test by reference, so they are taken out before a later wait
    // could call one whose test has ended.
    void TearDown() override { headless_on_idle_key(nullptr); }
};

// The hook runs at each wait for a key. Its first call looks at the open prompt and types one
// letter, so the Esc that follows cancels a name already being edited, and the caller's buffer
// must still hold the old one.
TEST_F(Prompt, LayoutWhileWaitingAndScreenBackAfter) {
    SCREEN_STATE before = screen_state();
    bool looked = false;
    headless_on_idle_key([&] {
        if (looked) return;
        looked = true;
        EXPECT_EQ(screen_text(15, 15, 1), "\xDA");
        EXPECT_EQ(screen_text(17, 65, 1), "\xD9");
        EXPECT_EQ(screen_attr(15, 15), 0x0E);
        EXPECT_EQ(screen_text(15, 33, 15), "Enter file name");
        EXPECT_EQ(screen_attr(15, 33), 0x0F);
        EXPECT_EQ(screen_text(16, 17, 1), "[");
        EXPECT_EQ(screen_text(16, 64, 1), "]");
        EXPECT_EQ(screen_attr(16, 17), 0x0C);
        EXPECT_EQ(screen_text(16, 18, 8), "default ");
        // The seven letters of "default" fill columns 18 to 24, so column 25 is the first blank
        // after the highlight.
        EXPECT_EQ(screen_attr(16, 18), 0x70); // the field waits highlighted
        EXPECT_EQ(screen_attr(16, 25), 0x0C); // the blanks between the brackets
        EXPECT_EQ(screen_text(24, 32, 16), "Return to accept");
        headless_keys("x");
    });
    char name[41] = "default";
    EXPECT_EQ(get_file_name(name), 0); // the hook's second call gives Esc
    EXPECT_STREQ(name, "default");
    // Rows 1 to 24 are compared, cells and colours alike; row 25 is left out.
    EXPECT_EQ(std::memcmp(screen_state().cells, before.cells, 24 * sizeof before.cells[0]), 0);
}

// The key is queued before the prompt opens, so the first wait comes after it was taken. Eight
// columns are read: the x, the six places where the rest of "default" stood, and one more.
TEST_F(Prompt, FirstKeyReplacesAndTheBlankWipesTheOldName) {
    headless_keys("x");
    int waits = 0;
    headless_on_idle_key([&] {
        if (waits++ == 0) {
            EXPECT_EQ(screen_text(16, 18, 8), "x       ");
        }
    });
    char name[41] = "default";
    get_file_name(name);
}

TEST_F(Prompt, EmptiedFieldShowsBlockCursorAndIsAccepted) {
    // One Backspace for each letter of "default". As a first key Backspace shortens the offered
    // name and does not replace it, so all seven are needed to empty the field.
    headless_keys(std::string(7, '\b'));
    int waits = 0;
    headless_on_idle_key([&] {
        if (waits++) return;
        EXPECT_EQ(screen_state().cursor_shape, SOLIDCURSOR);
        // Column 18 is the first of the field, just right of the bracket in column 17.
        EXPECT_EQ(screen_state().cursor_col, 18);
        EXPECT_EQ(screen_state().cursor_row, 16);
        EXPECT_EQ(screen_text(16, 18, 7), std::string(7, ' '));
        headless_keys("\r");
    });
    char name[41] = "default";
    EXPECT_EQ(get_file_name(name), 1);
    EXPECT_STREQ(name, "");
}

// One run of the prompt: the keys, then what get_file_name returns (1 accepted, 0 cancelled), what
// the buffer holds afterwards and how many tones sounded, one for each refused key.
struct PromptCase {
    const char *name;
    std::string keys;
    int result;
    std::string file_name;
    std::size_t tones;
    bool typed; // a key went into the name: the change mark is set, as by any editor
};

// GoogleTest finds this overload by the parameter's type and prints the case by name instead of
// dumping its bytes.
void PrintTo(const PromptCase &c, std::ostream *os) {
    *os << c.name;
}
// GoogleTest puts this after the test's name, so case names must be unique and of letters and
// digits only.
std::string prompt_name(const ::testing::TestParamInfo<PromptCase> &info) {
    return info.param.name;
}

class PromptKeys : public ::testing::TestWithParam<PromptCase> {};

// Each case runs from both values of DATA_STATUS. Starting at 0 shows that typing sets the mark;
// starting at 1 shows that a run without typing does not clear it.
TEST_P(PromptKeys, Result) {
    const PromptCase &c = GetParam();
    for (int8u status : {0, 1}) {
        // A fresh start for each round, as both rounds expect the same count of tones.
        headless_start();
        headless_keys(c.keys);
        DATA_STATUS = status;
        // 40 characters and the closing zero take 41 bytes. The eight behind them are guard bytes
        // that must keep their filling, so a write past the name's end shows up.
        char name[41 + 8];
        std::memset(name, 0x5A, sizeof name);
        std::strcpy(name, "default");
        EXPECT_EQ(get_file_name(name), c.result);
        EXPECT_EQ(name, c.file_name);
        for (std::size_t i = 41; i < sizeof name; ++i)
            ASSERT_EQ(name[i], 0x5A);
        EXPECT_EQ(headless_tones().size(), c.tones);
        EXPECT_EQ(DATA_STATUS, c.typed ? 1 : status);
    }
}

// In "ab.c: d" the full stop, the colon and the space are refused, which makes three tones and
// leaves "abcd". An a and forty b's are 41 characters, so the a drops off the front. After Esc the
// name is the old one, yet the change mark stays set.
INSTANTIATE_TEST_SUITE_P(
    Cases, PromptKeys,
    ::testing::Values(
        PromptCase{"TypedNameAccepted", "new_1\r", 1, "new_1", 0, true},
        PromptCase{"FullStopColonSpaceRefused", "ab.c: d\r", 1, "abcd", 3, true},
        PromptCase{"BackslashAndDigitsAccepted", "Site\\pg_07\r", 1, "Site\\pg_07", 0, true},
        PromptCase{"EscCancelsAfterTyping", "xyz" + pc::ESC, 0, "default", 0, true},
        PromptCase{"OfferedNameExtendedAfterBackspace", "\bX\r", 1, "defaulX", 0, true},
        PromptCase{"FortyFirstDropsTheFirst", "a" + std::string(40, 'b') + "\r", 1,
                   std::string(40, 'b'), 0, true},
        PromptCase{"OtherKeysRefused", pc::F1 + pc::DEL + pc::UP + "\r", 1, "default", 3, false},
        PromptCase{"OfferedNameTakenAsItIs", "\r", 1, "default", 0, false}),
    prompt_name);

// A longer name than the prompt takes is offered cut to 40 characters.
TEST_F(Prompt, LongCurrentNameOfferedCut) {
    // 119 letters and the closing zero. Enter alone accepts the offer, so the cut to 40 is made
    // without an edit and is written back to the caller.
    char name[120];
    std::memset(name, 'n', 119);
    name[119] = 0;
    headless_keys("\r");
    EXPECT_EQ(get_file_name(name), 1);
    EXPECT_EQ(std::string(name), std::string(40, 'n'));
}

} // namespace

// The prompt over a screen of its own, in a folder whose data\ holds records.
class PromptRecords : public TempFolder {
  protected:
    // The screen as it was before the prompt opened, for rows_as_before to compare with.
    SCREEN_STATE under;
    void SetUp() override {
        TempFolder::SetUp();
        under = cover_screen();
    }
    void TearDown() override {
        // The hook goes first, before the folder is taken down, as it refers to locals of the
        // finished test.
        headless_on_idle_key(nullptr);
        TempFolder::TearDown();
    }
    // The files are empty: these tests look at names and folders, not at contents.
    static void records(const std::vector<std::string> &names) {
        for (const std::string &name : names)
            put("data/" + name, "");
    }
    // Rows from..to as they were before the prompt opened.
    bool rows_as_before(int from, int to) const {
        // Rows count from 1 and cells from 0. Rows 18 to 23, for example, are the six rows from
        // cells[17] on.
        const SCREEN_STATE &now = screen_state();
        return std::memcmp(now.cells[from - 1], under.cells[from - 1],
                           sizeof now.cells[0] * std::size_t(to - from + 1)) == 0;
    }
};

// The box under the prompt, rows from row 18: its frame in the prompt's
// yellow, each row of names in white from column 18 to column 63.
void expect_list(const std::vector<std::string> &rows) {
    // One row of names puts the bottom edge on row 20. Four put it on row 23, just above the help
    // line on row 24.
    const int bottom = 18 + int(rows.size()) + 1;
    EXPECT_EQ(screen_text(18, 15, 51), "\xDA" + std::string(49, '\xC4') + "\xBF");
    EXPECT_EQ(screen_text(bottom, 15, 51), "\xC0" + std::string(49, '\xC4') + "\xD9");
    for (int i = 0; i < int(rows.size()); ++i) {
        int row = 19 + i;
        EXPECT_EQ(screen_text(row, 15, 3), "\xB3  ") << row;
        // Filled up with blanks to 46 columns, so leftovers of a longer list would fail. An
        // expected row must not be longer than 46, or the unsigned subtraction wraps.
        EXPECT_EQ(screen_text(row, 18, 46), rows[i] + std::string(46 - rows[i].size(), ' ')) << row;
        EXPECT_EQ(screen_text(row, 64, 2), " \xB3") << row;
        EXPECT_EQ(screen_attr(row, 18), 0x0F) << row;
    }
    EXPECT_EQ(screen_attr(18, 15), 0x0E);
    EXPECT_EQ(screen_text(24, 32, 16), "Return to accept");
}

// Look i is made before keys[i] is typed, and the fifth look has no key after it, so Esc ends the
// prompt. Case does not matter to the match or the order: "U" finds unit1, unit10 and Unit2. The
// name with a hyphen and the .txt file are not offered, and the record in sub shows only once
// "sub\" is typed.
TEST_F(PromptRecords, ListsTheRecordsThatBeginWithWhatIsTyped) {
    records({"unit10.dat", "Unit2.DAT", "unit1.dat", "alpha.dat", "bad-name.dat", "notes.txt",
             "sub/inner.dat"});
    // The longest name, unit10, has 6 letters and two blanks follow it, so columns start 8 apart.
    std::vector<std::function<void()>> looks = {
        // Nothing typed yet: every record the prompt can take.
        [&] { expect_list({"alpha   unit1   unit10  Unit2"}); },
        [&] { expect_list({"unit1   unit10  Unit2"}); },
        // No record begins so: the screen under the prompt shows.
        [&] { EXPECT_TRUE(rows_as_before(18, 23)); },
        [&] { expect_list({"unit1   unit10  Unit2"}); },
        [&] { expect_list({"sub\\inner"}); },
    };
    // The last entry first wipes the "U" that the Backspace before it left.
    const std::string keys[] = {"U", "x", "\b", "\bsub\\"};
    std::size_t seen = 0;
    headless_on_idle_key([&] {
        if (seen < looks.size()) looks[seen]();
        if (seen < std::size(keys)) headless_keys(keys[seen]);
        ++seen;
    });
    char name[41] = "default";
    EXPECT_EQ(get_file_name(name), 0); // Esc after the last look
    EXPECT_EQ(seen, looks.size());
    EXPECT_TRUE(rows_as_before(1, 24));
    EXPECT_EQ(headless_tones().size(), 0u);
}

// Names of 3 letters and 2 blanks allow nine columns in 46, so 13 names need two rows; filled
// downwards they make seven columns. The names in sub are 34 long with their folder, so one stands
// on each row, and the fifth finds no room in four rows.
TEST_F(PromptRecords, AsManyAsFitInColumns) {
    std::vector<std::string> names;
    for (int i = 1; i <= 13; ++i)
        names.push_back("n" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".dat");
    records(names);
    records({"sub/" + std::string(30, 'a') + ".dat", "sub/" + std::string(30, 'b') + ".dat",
             "sub/" + std::string(30, 'c') + ".dat", "sub/" + std::string(30, 'd') + ".dat",
             "sub/" + std::string(30, 'e') + ".dat"});
    int seen = 0;
    headless_on_idle_key([&] {
        if (seen == 0) {
            expect_list({"n01  n03  n05  n07  n09  n11  n13", "n02  n04  n06  n08  n10  n12"});
            headless_keys("sub\\");
        } else if (seen == 1) {
            expect_list({"sub\\" + std::string(30, 'a'), "sub\\" + std::string(30, 'b'),
                         "sub\\" + std::string(30, 'c'), "sub\\" + std::string(30, 'd')});
        }
        ++seen;
    });
    char name[41] = "default";
    get_file_name(name);
    // One look at each list; the second types nothing and so ends the prompt.
    EXPECT_EQ(seen, 2);
}

// The folder is read once when the prompt opens; keys only filter what was
// read, until the folder part of the name changes (into sub\ and back out).
TEST_F(PromptRecords, ReadsTheFolderOnceUntilTheFolderPartChanges) {
    records(
        {"unit1.dat", "unit10.dat", "Unit2.DAT", "alpha.dat", "sub/inner.dat", "sub/index.dat"});
    // One wait: the folders read so far, in order, and the list on screen, both checked before the
    // keys are typed.
    struct LOOK {
        std::string keys; // typed after the look
        std::vector<std::string> reads;
        std::vector<std::string> list;
    };
    const std::vector<std::string> data = {"data"}, sub = {"data", "data/sub"},
                                   back = {"data", "data/sub", "data"};
    // Tab turns "un" into "unit", and the 1 then narrows the list to two. Four Backspaces and
    // "sub\" move into the folder, which adds one read; "in" and its removal add none. Going back
    // out reads data again, as the earlier list was not kept.
    const LOOK looks[] = {
        {"u", data, {"alpha   unit1   unit10  Unit2"}},
        {"n", data, {"unit1   unit10  Unit2"}},
        {"\t", data, {"unit1   unit10  Unit2"}},
        {"1", data, {"unit1   unit10  Unit2"}},
        {"\b", data, {"unit1   unit10"}},
        {"\b\b\b\bsub\\", data, {"unit1   unit10  Unit2"}},
        {"in", sub, {"sub\\index  sub\\inner"}},
        {"\b\b", sub, {"sub\\index  sub\\inner"}},
        {"\b\b\b\bu", sub, {"sub\\index  sub\\inner"}},
        {"", back, {"unit1   unit10  Unit2"}},
    };
    // Forgets reads made before the prompt opens, so the lists in looks start from its own first
    // read.
    folders_read.clear();
    std::size_t seen = 0;
    headless_on_idle_key([&] {
        if (seen >= std::size(looks)) return;
        SCOPED_TRACE(seen);
        EXPECT_EQ(folders_read, looks[seen].reads);
        expect_list(looks[seen].list);
        // The last entry's empty string queues nothing, so the prompt gets Esc.
        headless_keys(looks[seen].keys);
        ++seen;
    });
    char name[41] = "default";
    EXPECT_EQ(get_file_name(name), 0); // Esc after the last look
    EXPECT_EQ(seen, std::size(looks));
}

// The records in the folder, the keys typed and the name that Enter then accepts. A Tab that can
// add nothing sounds one tone.
struct COMPLETION {
    const char *name;
    std::vector<std::string> records;
    std::string keys; // Enter follows
    std::string file_name;
    std::size_t tones;
};

void PrintTo(const COMPLETION &c, std::ostream *os) {
    *os << c.name;
}

class TabCompletes : public PromptRecords, public ::testing::WithParamInterface<COMPLETION> {};

// Each case ends in Enter and must be accepted, even where Tab found nothing.
TEST_P(TabCompletes, AsFarAsTheRecordsAgree) {
    const COMPLETION &c = GetParam();
    records(c.records);
    headless_keys(c.keys + "\r");
    DATA_STATUS = 0;
    char name[41] = "default";
    EXPECT_EQ(get_file_name(name), 1);
    EXPECT_EQ(std::string(name), c.file_name);
    EXPECT_EQ(headless_tones().size(), c.tones);
}

// They agree on "unit" only when case is ignored, and then part at 1 and 2.
const std::vector<std::string> UNITS = {"unit1.dat", "unit10.dat", "Unit2.DAT"};

// Typed letters stay as typed and only the rest comes from the record: "UN" and unit_north give
// "UNit_north". Tab as the first key completes from an empty name, so alpha is found although
// "default" was offered; with no record at all the offer stays and a tone sounds. In sub, inner
// and index agree on "in".
INSTANTIATE_TEST_SUITE_P(
    Cases, TabCompletes,
    ::testing::Values(
        COMPLETION{"AsFarAsTheyAgree", UNITS, "u\t", "unit", 0},
        COMPLETION{"NothingToAddRings", UNITS, "unit\t", "unit", 1},
        COMPLETION{"OneRecordTheWholeOfIt", {"alpha.dat", "site_7.dat"}, "s\t", "site_7", 0},
        COMPLETION{"TypedLettersKeepTheirCase", {"unit_north.dat"}, "UN\t", "UNit_north", 0},
        COMPLETION{"RestInTheRecordsCase", {"Alpha_Site.dat"}, "a\t", "alpha_Site", 0},
        COMPLETION{"FirstKeyStartsFromNothing", {"alpha.dat"}, "\t", "alpha", 0},
        COMPLETION{"NextKeyGoesOn", {"alpha.dat"}, "\tx", "alphax", 0},
        COMPLETION{"NoRecordKeepsTheOfferedName", {}, "\t", "default", 1},
        COMPLETION{"IntoAFolder", {"sub/inner.dat", "sub/index.dat"}, "sub\\\t", "sub\\in", 0}),
    [](const auto &info) { return std::string(info.param.name); });
