// The editor form's screen, its moves, its field editors and the capcode
// frame rule, driven by scripted keys on the headless screen.
#include "form_fixture.h"

namespace {

// Byte 0xCD is the double horizontal line of code page 437, so H(24), the 16-character title and
// H(26) fill the 66 cells between the two corners.
std::string H(int n) {
    return std::string(n, '\xCD');
}

// One interior row of the form: the side frames around 66 cells.
std::string inside(const std::string &cells) {
    // The padding needs cells of at most 66 characters: with 67 the unsigned subtraction wraps
    // round to a huge count and std::string throws instead of giving a row.
    return "\xBA" + cells + std::string(66 - cells.size(), ' ') + "\xBA";
}

TEST_F(Form, DefaultFormCellByCell) {
    const std::string capcode_row = "[0000008][0]   [ ]      [OFF]   [OFF]   [OFF]   [OFF]";
    // Entry r is expected on screen row 4 + r, columns 7 to 74: two border cells and 66 cells
    // between them, 68 in all.
    const std::string rows[19] = {
        "\xC9" + H(24) + "Edit - {default}" + H(26) + "\xBB",
        inside(" Security Code [58316]             Frequency [        ] mhz"),
        "\xCC" + H(1) + "TURN" + H(1) + "ON" + H(1) + "MESSAGE" + H(50) + "\xB9",
        inside(" 1:[NORVAK      ]        2:[NORVAK      ]        3:[NORVAK      ]"),
        "\xCC" + H(1) + "USER" + H(1) + "MESSAGE" + H(53) + "\xB9",
        inside(" 1:[home    ] 2:[home    ] 3:[home    ] 4:[home    ] 5:[home    ]"),
        "\xCC" + H(13) + "CAPCODE" + H(8) + "ON" + H(8) + "A" + H(7) + "B" + H(7) + "C" + H(7) +
            "D" + H(3) + "\xB9",
        inside(" CAPCODE 1: " + capcode_row),
        inside(" CAPCODE 2: " + capcode_row),
        inside(" CAPCODE 3: " + capcode_row),
        inside(" CAPCODE 4: " + capcode_row),
        inside(" CAPCODE 5: " + capcode_row),
        inside(" CAPCODE 6: " + capcode_row),
        "\xCC" + H(66) + "\xB9",
        inside("  OUT OF RANGE [ON ]               ERROR INDICATOR  [ON ]"),
        inside("     BAUD RATE [1200]                    BEEP MODE  [NORMAL] "),
        inside("  POCSAG LOGIC [NORMAL  ]               ALARM TIME  [10] sec "),
        inside(" USER MSG.CODE [ ] "),
        "\xC8" + H(66) + "\xBC",
    };
    const std::string help_line =
        "[F1] General Help  [F2] Help   [F3] Load  [F4] Save  [F5] Read  [F6] Write";
    // Each step is a string of keys and the check that follows them. With no keys, this check sees
    // the form as it opened.
    play({{"", [&] {
               for (int r = 0; r < 19; ++r) {
                   // A wrong row ends this check at once, because ASSERT returns from the lambda.
                   // The two EXPECT lines below cover the six columns left and right of the
                   // window, so together the three reads span all 80 columns.
                   ASSERT_EQ(screen_text(4 + r, 7, 68), rows[r]) << "row " << 4 + r;
                   EXPECT_EQ(screen_text(4 + r, 1, 6), "      ");
                   EXPECT_EQ(screen_text(4 + r, 75, 6), "      ");
               }
               // The conditions run from the general to the particular and a later one overrides
               // an earlier one, so their order matters. The title starts at 7 + 1 + 24 = column
               // 32 and its 16 characters end at 47. In a capcode row the frame digit is the 23rd
               // cell after the left border in column 7, which is column 30.
               for (int row = 1; row <= 23; ++row)
                   for (int col = 1; col <= 80; ++col) {
                       int want = 0x07; // outside the window: as it was
                       if (row >= 4 && row <= 22 && col >= 7 && col <= 74) want = 0x0F;
                       if (row == 4 && col >= 32 && col <= 47) want = 0x0E;  // title
                       if (row >= 11 && row <= 16 && col == 30) want = 0x0E; // frame cells
                       if (row == 5 && col >= 24 && col <= 28) want = 0x70;  // highlight
                       ASSERT_EQ(screen_attr(row, col), want) << row << "," << col;
                   }
               // The help line has 74 characters; two spaces before it and four after make up the
               // full 80 columns.
               EXPECT_EQ(screen_row(24), "  " + help_line + "    ");
               EXPECT_EQ(screen_attr(24, 3), 0x0F);
               EXPECT_EQ(DATA_STATUS, 0);
               EXPECT_EQ(MY_PAGER, 1);
               EXPECT_EQ(tones(), 0u);
           }}});
    // Leaving an unchanged record saves nothing; the screen below is back.
    EXPECT_FALSE(exists("data/default.dat"));
    EXPECT_EQ(screen_row(11), std::string(80, ' '));
}

// Every field stands between its brackets, and shows its record member.
TEST_F(Form, EveryFieldBetweenItsBrackets) {
    // These two fields are blank in the default record. Giving them values lets the test see that
    // fields 1 and 52 really show their record members.
    put_record("full", "\tfrequency=152.3750\n\tuser_msg_code=U\n");
    load_record("full");
    play({{"", [&] {
               for (int f = 0; f < 53; ++f) {
                   // The place is the field's first cell inside the brackets, so the opening
                   // bracket is at col - 1 and the closing one at col + width.
                   PLACE p = place_of(f);
                   EXPECT_EQ(screen_text(p.row, p.col - 1, 1), "[") << "field " << f;
                   EXPECT_EQ(screen_text(p.row, p.col + p.width, 1), "]") << "field " << f;
               }
               EXPECT_EQ(field(1), "152.3750");
               EXPECT_EQ(field(52), "U");
           }}});
}

// Fields are numbered in reading order: 0 security code, 1 frequency, 2 to 4 turn-on messages, 5
// to 9 user messages, 10 to 45 the six capcode rows of six fields, 46 to 51 the paired settings,
// 52 the user message code. The other four members are the fields expected after each arrow key.
struct MOVES {
    int field, up, down, left, right;
};

TEST_F(Form, EveryFieldsMovesFollowTheMaps) {
    // Left and right form one ring through all 53 fields, 52 joining 0. Up and down are not
    // inverses of each other: down from 1 goes to 2, but up from 2 goes to 0. Within the capcode
    // rows they move by 6, as from 16 to 10 or 22, while the whole first row goes up to 5 and the
    // whole last row down to 46.
    const MOVES TABLE[53] = {
        {0, 52, 2, 52, 1},    {1, 52, 2, 0, 2},     {2, 0, 5, 1, 3},      {3, 0, 5, 2, 4},
        {4, 0, 5, 3, 5},      {5, 2, 10, 4, 6},     {6, 2, 10, 5, 7},     {7, 2, 10, 6, 8},
        {8, 2, 10, 7, 9},     {9, 2, 10, 8, 10},    {10, 5, 16, 9, 11},   {11, 5, 17, 10, 12},
        {12, 5, 18, 11, 13},  {13, 5, 19, 12, 14},  {14, 5, 20, 13, 15},  {15, 5, 21, 14, 16},
        {16, 10, 22, 15, 17}, {17, 11, 23, 16, 18}, {18, 12, 24, 17, 19}, {19, 13, 25, 18, 20},
        {20, 14, 26, 19, 21}, {21, 15, 27, 20, 22}, {22, 16, 28, 21, 23}, {23, 17, 29, 22, 24},
        {24, 18, 30, 23, 25}, {25, 19, 31, 24, 26}, {26, 20, 32, 25, 27}, {27, 21, 33, 26, 28},
        {28, 22, 34, 27, 29}, {29, 23, 35, 28, 30}, {30, 24, 36, 29, 31}, {31, 25, 37, 30, 32},
        {32, 26, 38, 31, 33}, {33, 27, 39, 32, 34}, {34, 28, 40, 33, 35}, {35, 29, 41, 34, 36},
        {36, 30, 42, 35, 37}, {37, 31, 43, 36, 38}, {38, 32, 44, 37, 39}, {39, 33, 45, 38, 40},
        {40, 34, 46, 39, 41}, {41, 35, 46, 40, 42}, {42, 36, 46, 41, 43}, {43, 37, 46, 42, 44},
        {44, 38, 46, 43, 45}, {45, 39, 46, 44, 46}, {46, 40, 48, 45, 47}, {47, 40, 49, 46, 48},
        {48, 46, 50, 47, 49}, {49, 47, 51, 48, 50}, {50, 48, 52, 49, 51}, {51, 49, 52, 50, 52},
        {52, 50, 0, 51, 0},
    };
    for (const MOVES &m : TABLE) {
        const std::pair<std::string, int> keys[4] = {
            {pc::UP, m.up}, {pc::DOWN, m.down}, {pc::LEFT, m.left}, {pc::RIGHT, m.right}};
        for (const auto &[key, want] : keys) {
            // Every one of the 212 moves gets its own start of the headless screen and its own run
            // of the form.
            headless_start();
            // No field has the number -1, so a check that never runs fails the comparison instead
            // of passing by chance.
            int seen = -1;
            play({{to_field(m.field) + key, [&] { seen = highlighted(); }}});
            ASSERT_EQ(seen, want) << "from field " << m.field;
        }
    }
    EXPECT_EQ(tones(), 0u);
}

struct EDITS {
    int field;
    std::string keys;
    std::string shown; // the field's cells on the screen afterwards
    std::size_t tones;
    bool marked; // the change mark afterwards
};

// GoogleTest finds this by argument-dependent lookup and prints its text for a failing parameter,
// so it must stay in the same namespace as EDITS.
void PrintTo(const EDITS &e, std::ostream *os) {
    *os << "field " << e.field;
}

// The editor of every field, with a key it takes; some keys that none takes.
std::vector<EDITS> every_editor() {
    // Numbers fill from the right, so 123 shows as 00123, and the frequency keeps its point, so
    // 1523750 shows as 152.3750. Nine letters in an eight-cell message push out the first:
    // ABCDEFGHI leaves BCDEFGHI. Four backspaces empty "home" and the fifth only sounds a tone.
    // The one-cell field 52 keeps the last character it took. Where every key is refused, the
    // tones equal the number of keys and the change mark stays off.
    std::vector<EDITS> cases = {
        {0, "123", "00123", 0, true},
        {0, "536826", "00006", 1, true},
        {0, pc::INS, "00000", 0, true},
        {1, "1523750", "152.3750", 0, true},
        {1, pc::DEL, "000.0000", 0, true},
        // The first character replaces the message; the old cells are wiped.
        {2, "H", "H           ", 0, true},
        {3, "a b", "a b         ", 0, true},
        {4, "\b", "NORVA       ", 0, true},
        {4, "Hi" + pc::TAB, "Hi          ", 1, true},
        {2, pc::TAB + pc::SHIFT_TAB + pc_ext(0x42) + pc::INS, "NORVAK      ", 4, false},
        {5, "x", "x       ", 0, true},
        {6, "ABCDEFGHI", "BCDEFGHI", 0, true},
        {7, "=", "home    ", 1, false},
        {8, "\b\b\b\b\b", "        ", 1, true},
        {9, "9", "9       ", 0, true},
        {46, " ", "OFF", 0, true},
        {47, pc::PGDN, "OFF", 0, true},
        {48, " ", "2400", 0, true},
        {48, pc_ext(0x44) + "x", "1200", 2, false},
        {49, pc::PGUP, "TEST  ", 0, true},
        {50, pc::END, "INVERTED", 0, true},
        {51, " ", "20", 0, true},
        {52, "U", "U", 0, true},
        {52, "1(", "(", 0, true},
        {52, "a" + pc::INS, " ", 2, false},
    };
    for (int i = 0; i < 6; ++i) {
        // Row i starts at field 10 + 6 * i with the capcode, followed by the in-use mark and four
        // ON/OFF fields. The last row, i = 5, covers fields 40 to 45.
        int first = 10 + 6 * i;
        cases.push_back({first, "35", "0000035", 0, true});
        cases.push_back({first, "x", "0000008", 1, false});
        cases.push_back({first + 1, " ", "\xFB", 0, true});
        // Two spaces bring the in-use field back to blank, yet the change mark stays: it records
        // that a key changed something, not that the value differs from the start.
        cases.push_back({first + 1, "  ", " ", 0, true});
        for (int f = 2; f < 6; ++f)
            cases.push_back({first + f, " ", "ON ", 0, true});
        // One change and one tone: a refused key neither undoes the change nor clears its mark.
        cases.push_back({first + 5, pc::HOME + "1", "ON ", 1, true});
    }
    return cases;
}

class FormEditors : public Form, public ::testing::WithParamInterface<EDITS> {};

TEST_P(FormEditors, KeysIntoTheHighlightedField) {
    const EDITS &e = GetParam();
    // Moving to the field is a step of its own, which ends by clearing the tones, so only those
    // from the tested keys are counted.
    play({{to_field(e.field), [] { headless_clear_tones(); }},
          {e.keys, [&] {
               EXPECT_EQ(field(e.field), e.shown);
               EXPECT_EQ(tones(), e.tones);
               EXPECT_EQ(DATA_STATUS, e.marked ? 1 : 0);
               // None of the keys in the cases moves the highlight, not even a refused Tab or
               // Shift-Tab.
               EXPECT_EQ(highlighted(), e.field);
           }}});
}

INSTANTIATE_TEST_SUITE_P(EveryField, FormEditors, ::testing::ValuesIn(every_editor()));

struct CAPCODES {
    const char *name;
    // This list and shown both need six entries, since the test indexes them from 0 to 5. They are
    // text, so a case can hold a value such as -000005.
    std::vector<std::string> in_file;
    std::string keys;
    std::vector<std::string> shown;
    char frame; // every frame cell
    bool marked;
    int highlight;
};

void PrintTo(const CAPCODES &c, std::ostream *os) {
    *os << c.name;
}

class CapcodeRule : public Form, public ::testing::WithParamInterface<CAPCODES> {};

// A capcode's frame is its remainder modulo 8. The checked capcode sets the frame if it is used,
// that is from 8 to 2097151; otherwise the first used one does. Used capcodes keep their group of
// eight and take that frame, and unused places get 8 plus the frame. For example, 200 gives frame
// 0, so 1234561 becomes 1234560 and 9 becomes 8.
TEST_P(CapcodeRule, SixCapcodesInOneFrame) {
    const CAPCODES &c = GetParam();
    std::string lines;
    for (int i = 0; i < 6; ++i)
        lines += "\tcapcode[" + std::to_string(i) + "]=[" + c.in_file[i] + "][ ][OFF]\n";
    put_record("frames", lines);
    load_record("frames");
    // Filled while the form is open and compared after it closes. If the check in the step never
    // ran, the list would be empty and the comparison would fail.
    std::vector<std::string> record;
    play({{c.keys, [&] {
               for (int i = 0; i < 6; ++i) {
                   EXPECT_EQ(field(10 + 6 * i), c.shown[i]) << "capcode " << i + 1;
                   EXPECT_EQ(frame_cell(i), std::string(1, c.frame)) << "capcode " << i + 1;
                   EXPECT_EQ(screen_attr(11 + i, 30), 0x0E);
                   record.push_back(pager_info.capcode_info[i].capcode);
               }
               EXPECT_EQ(DATA_STATUS, c.marked ? 1 : 0);
               EXPECT_EQ(highlighted(), c.highlight);
           }}});
    // The check keeps the record's capcodes with the fields.
    EXPECT_EQ(record, c.shown);
    // A marked record is saved when the form is left, so the file must hold the corrected capcodes
    // too. Unmarked cases make no claim about the file.
    if (c.marked) {
        for (int i = 0; i < 6; ++i)
            EXPECT_NE(dat("frames").find("capcode[" + std::to_string(i) + "]=[" + c.shown[i]),
                      std::string::npos);
    }
}

// Field 28 is 10 + 6 * 3, the digits of capcode 4. Down moves on to field 34, and leaving the
// capcode is what starts the check.
const std::string EXAMPLE_KEYS = to_field(28) + "200" + pc::DOWN;

// In the last case -5, 2097152 and 4752286 are out of range, so 10 is the first used capcode and
// sets frame 2. The three unused places become 8 + 2 = 10, 2097151 drops from frame 7 to 2097146,
// and 26 already fits. The lambda at the end turns each name into part of a test name, so names
// must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, CapcodeRule,
    ::testing::Values(
        // Opening the form checks capcode 1: the unused capcode 3 takes
        // magic_code and shows it at once, the others move into frame 1.
        CAPCODES{"ExampleOnOpening",
                 {"1234561", "0000008", "0000005", "0000008", "0000008", "0000008"},
                 "",
                 {"1234561", "0000009", "0000009", "0000009", "0000009", "0000009"},
                 '1',
                 true,
                 0},
        // Then 200 typed into capcode 4: frame 0 for all six.
        CAPCODES{"ExampleAfterCapcode4",
                 {"1234561", "0000008", "0000005", "0000008", "0000008", "0000008"},
                 EXAMPLE_KEYS,
                 {"1234560", "0000008", "0000008", "0000200", "0000008", "0000008"},
                 '0',
                 true,
                 34},
        // The reset key makes capcode 2 a used capcode 8, in frame 0.
        CAPCODES{"ResetCapcodeIsUsed",
                 {"1752286", "0000014", "0000014", "0000014", "0000014", "0000014"},
                 to_field(16) + pc::INS + pc::UP,
                 {"1752280", "0000008", "0000008", "0000008", "0000008", "0000008"},
                 '0',
                 true,
                 10},
        // 3 typed stands until the highlight leaves; then the first used
        // capcode's frame gives its place the lowest capcode of that frame.
        CAPCODES{"SmallCapcodeReplacedOnLeaving",
                 {"0000017", "0000017", "0000017", "0000017", "0000017", "0000017"},
                 to_field(16) + "3" + pc::RIGHT,
                 {"0000017", "0000009", "0000017", "0000017", "0000017", "0000017"},
                 '1',
                 true,
                 17},
        CAPCODES{"OneFrameOpensUnmarked",
                 {"0000011", "0000019", "0000027", "2097147", "0000011", "0000035"},
                 "",
                 {"0000011", "0000019", "0000027", "2097147", "0000011", "0000035"},
                 '3',
                 false,
                 0},
        // Sharing one frame is not enough when one of them is below 8.
        CAPCODES{"OneFrameWithAnUnusedPlace",
                 {"0000011", "0000003", "0000027", "0000011", "0000011", "0000011"},
                 "",
                 {"0000011", "0000011", "0000027", "0000011", "0000011", "0000011"},
                 '3',
                 true,
                 0},
        // Enter applies the check and the highlight stays.
        CAPCODES{"EnterChecksWithoutMoving",
                 {"0000009", "0000009", "0000009", "0000009", "0000009", "0000009"},
                 to_field(28) + "200\r",
                 {"0000008", "0000008", "0000008", "0000200", "0000008", "0000008"},
                 '0',
                 true,
                 28},
        // From a hand-edited file: numbers no capcode can be are unused places.
        CAPCODES{"NegativeAndBeyond21BitsAreUnused",
                 {"-000005", "2097152", "0000010", "4752286", "2097151", "0000026"},
                 "",
                 {"0000010", "0000010", "0000010", "0000010", "2097146", "0000026"},
                 '2',
                 true,
                 0}),
    [](const ::testing::TestParamInfo<CAPCODES> &info) { return std::string(info.param.name); });

// Typing into a capcode is never checked while it goes on; other fields
// never trigger the check.
TEST_F(Form, CapcodeCheckOnlyWhenLeavingACapcode) {
    // All six start in frame 1, so a frame cell showing 0 can only come from the check of the
    // typed 200.
    put_record("frames",
               "\tcapcode[0]=[0000009]\n\tcapcode[1]=[0000009]\n\tcapcode[2]=[0000009]\n"
               "\tcapcode[3]=[0000009]\n\tcapcode[4]=[0000009]\n\tcapcode[5]=[0000009]\n");
    load_record("frames");
    // The 2 alone is below 8 and would be replaced if it were checked now; the next step relies on
    // it staying so that 00 completes 200.
    play({{to_field(16) + "2", [&] { EXPECT_EQ(frame_cell(1), "1"); }},
          {"00",
           [&] {
               EXPECT_EQ(field(16), "0000200");
               EXPECT_EQ(field(10), "0000009");
           }},
          {pc::RIGHT + " " + pc::LEFT, [&] {
               // Right left the capcode and started the check: 200 has frame 0, so the 9 in
               // capcode 1 became 8. The space then set the in-use mark and Left came back.
               EXPECT_EQ(field(10), "0000008");
               EXPECT_EQ(frame_cell(0), "0");
               // Leaving the in-use field checks nothing more.
               EXPECT_EQ(field(17), "\xFB");
           }}});
}

TEST_F(Form, HelpForTheFormAndForTheHighlightedField) {
    // F1 opens the form's help file and F2 the one for the highlighted kind of field: 2_5 for a
    // capcode, 2_6 for the in-use mark. No 2_6 file is written here, so the last step must get the
    // Not Found message.
    put("help/2.hlp", "the form\n");
    put("help/2_5.hlp", "a capcode\n");
    play({{to_field(10) + pc::F2,
           [&] {
               EXPECT_EQ(screen_text(9, 3, 9), "a capcode");
               EXPECT_EQ(screen_text(8, 36, 9), "TopicLens");
           }},
          {pc::ESC, [&] { EXPECT_EQ(highlighted(), 10); }},
          {pc::F1, [&] { EXPECT_EQ(screen_text(9, 3, 8), "the form"); }},
          {pc::ESC + "5",
           [&] {
               EXPECT_EQ(highlighted(), 10);
               // The first key after help still replaces the capcode.
               EXPECT_EQ(field(10), "0000005");
           }},
          {pc::RIGHT + pc::F2,
           [&] { EXPECT_EQ(screen_text(9, 3, 37), "Help File {.\\help\\2_6.hlp} Not Found."); }}});
}

} // namespace
