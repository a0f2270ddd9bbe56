// The single-key field editors, each driven key by key on a field that lies
// between guard bytes, so every case also shows that nothing is written past
// the field.
#include "term/conio.h"
#include "term/headless.h"
#include "ui/edit.h"
#include "ui/get_key.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Editor = std::function<void(int8u *edit, char *text, int8u key)>;

// A field buffer of width characters and the terminator, between guards.
class GuardedField {
  public:
    // Fills the whole buffer with the guard byte first, then clears only width + 1 cells for the
    // field. The unused rest of the 64 middle bytes therefore acts as guard too: with width 7 the
    // field takes cells 16 to 23, and cell 24 is already guarded. The width must not exceed 63, or
    // the field with its terminator would run into the rear guard.
    GuardedField(int width, const std::string &initial) : width_(width) {
        std::memset(bytes_, GUARD, sizeof bytes_);
        std::memset(text(), 0, width + 1);
        // Copies at most width characters, so the last cell stays zero and the text is terminated.
        std::memcpy(text(), initial.data(), std::min<std::size_t>(initial.size(), width));
    }
    char *text() { return bytes_ + GUARD_SIZE; }
    // Guards untouched and a terminator within the field.
    bool intact() const {
        for (int i = 0; i < int(sizeof bytes_); ++i) {
            // The upper bound is inclusive because the cell at width_ belongs to the terminator.
            bool inside = i >= GUARD_SIZE && i <= GUARD_SIZE + width_;
            // The cast matters where char is signed: the stored byte then reads as -91, which
            // would never equal the plain value 165.
            if (!inside && bytes_[i] != char(GUARD)) return false;
        }
        // Accepts a terminator in any cell of the field, since a text may be shorter than its
        // width.
        return std::memchr(bytes_ + GUARD_SIZE, 0, width_ + 1) != nullptr;
    }

  private:
    static const int GUARD_SIZE = 16;
    static const unsigned char GUARD = 0xA5;
    char bytes_[GUARD_SIZE + 64 + GUARD_SIZE];
    int width_;
};

struct Step {
    int8u key;
    std::string text; // the field after the key
    bool tone;        // tone 0 sounded
    // Defaults to true so that only the rows with a refused key have to spell out false.
    bool mark = true; // the change mark set
};

struct EditorCase {
    const char *name;
    Editor editor;
    int width;
    std::string initial;
    // The starting value of the edit flag. With 0 the first key replaces the old value, and with 1
    // it adds to it: '3' on 0000008 with 0 gives 0000003, while 'I' on ABCDEFGH with 1 gives
    // BCDEFGHI.
    int8u edit;
    std::vector<Step> steps;
};

// Google Test finds this function by argument type and prints the case name instead of dumping the
// raw bytes of the struct.
void PrintTo(const EditorCase &c, std::ostream *os) {
    *os << c.name;
}

// Adapts edit_number to the common Editor signature by storing the limits in the closure. Only the
// format pointer is copied, so the format must outlive the editor, as a string literal does.
Editor number(int32 low, int32 high, const char *format) {
    return [=](int8u *edit, char *text, int8u key) {
        edit_number(edit, text, key, low, high, format);
    };
}
Editor hex(int32 low, int32 high, const char *format) {
    return
        [=](int8u *edit, char *text, int8u key) { edit_hex(edit, text, key, low, high, format); };
}
Editor frequency() {
    return [](int8u *edit, char *text, int8u key) { edit_frequency(edit, text, key); };
}
// good_keys is held as a pointer as well and must stay valid as long as the editor is used.
Editor text_of(int8u max, const char *good_keys) {
    return
        [=](int8u *edit, char *text, int8u key) { edit_text(edit, text, key, max, good_keys, 1); };
}
// Captures a pointer to the list, not a copy, so the list must outlive the editor; the lists used
// here are namespace constants. The edit flag is ignored, and the count is passed as int8u, which
// limits a list to 255 entries.
Editor list_of(const std::vector<const char *> *list) {
    return [=](int8u *, char *text, int8u key) {
        scroll_list(text, key, list->data(), int8u(list->size()));
    };
}
// Wraps the editors that take only the text and the key, so the edit value in their cases has no
// effect.
Editor plain(void (*editor)(char *, int8u)) {
    return [=](int8u *, char *text, int8u key) { editor(text, key); };
}

// The format pads to seven digits, the length of the upper limit, which is also the field width in
// the cases that use it.
const Editor CAPCODE = number(8, 2097151, "%07ld");
const Editor SECURITY = number(0, 99999, "%05ld");
// The entries share one width, with a blank after ON, so a longer entry leaves no character behind
// when a shorter one follows.
const std::vector<const char *> ON_OFF = {"ON ", "OFF"};
const std::vector<const char *> SPEED = {" 300", "1200", "2400", "9600"};

std::string case_name(const ::testing::TestParamInfo<EditorCase> &info) {
    return info.param.name;
}

class Editors : public ::testing::TestWithParam<EditorCase> {
  protected:
    void SetUp() override { headless_start(); }
};

TEST_P(Editors, KeyByKey) {
    const EditorCase &c = GetParam();
    GuardedField field(c.width, c.initial);
    // A copy, because the case is constant while the editor changes the flag through the pointer.
    // It lives outside the loop so that each key sees the flag as the previous key left it.
    int8u edit = c.edit;
    for (const Step &step : c.steps) {
        // The mark and the recorded tones are cleared before each key, so the checks below see
        // only what this key caused.
        DATA_STATUS = 0;
        headless_clear_tones();
        c.editor(&edit, field.text(), step.key);
        SCOPED_TRACE("key " + std::to_string(step.key));
        // Checked first and fatally: the text comparison that follows reads up to the terminator
        // and needs one to be there.
        ASSERT_TRUE(field.intact());
        EXPECT_EQ(field.text(), step.text);
        // Fatal on a wrong count, since the next check reads the first tone.
        ASSERT_EQ(headless_tones().size(), step.tone ? 1u : 0u);
        if (step.tone) {
            EXPECT_EQ(headless_tones()[0].frequency, 1000u);
        }
        EXPECT_EQ(DATA_STATUS, step.mark ? 1 : 0);
    }
}

// A typed digit gives value * 10 + digit. For the capcode, 209715 and '2' give 2097152, one above
// the limit, so only the 2 is kept and then raised to the lower limit 8, with a tone. A lone 3 may
// stay below 8 because 35 can still follow; the hex editor allows no such leeway and turns 3 into
// 08 at once. For negative values, -5 and '3' give -47, which fits seven characters, while -999999
// and '5' give -9999985, which needs eight. INSERT resets to the lower limit.
INSTANTIATE_TEST_SUITE_P(
    Numbers, Editors,
    ::testing::Values(
        EditorCase{"CapcodeSmallDigitStands",
                   CAPCODE,
                   7,
                   "0000008",
                   0,
                   {{'3', "0000003", false}, {'5', "0000035", false}}},
        EditorCase{"CapcodeAboveHighFallsToTypedDigitRaisedToLow",
                   CAPCODE,
                   7,
                   "0000008",
                   0,
                   {{'2', "0000002", false},
                    {'0', "0000020", false},
                    {'9', "0000209", false},
                    {'7', "0002097", false},
                    {'1', "0020971", false},
                    {'5', "0209715", false},
                    {'2', "0000008", true}}},
        EditorCase{
            "CapcodeResetAndRefusedKey",
            CAPCODE,
            7,
            "4752286",
            1,
            {{'x', "4752286", true, false}, {INSERT, "0000008", false}, {'9', "0000009", false}}},
        EditorCase{"SecuritySixthDigit",
                   SECURITY,
                   5,
                   "53682",
                   1,
                   {{'6', "00006", true}, {'7', "00067", false}}},
        EditorCase{"SecurityReset",
                   SECURITY,
                   5,
                   "53682",
                   1,
                   {{INSERT, "00000", false}, {'4', "00004", false}, {F1, "00004", true, false}}},
        // Hand-edited files: a negative number stands while it fits the field
        // (the leeway of small values); one that does not fit is refused.
        EditorCase{"NegativeThatFitsStands", CAPCODE, 7, "-000005", 1, {{'3', "-000047", false}}},
        EditorCase{"NegativeTooWideIsRefused", CAPCODE, 7, "-999999", 1, {{'5', "0000008", true}}},
        EditorCase{"HugeNumberIsRefused", SECURITY, 5, "99999", 1, {{'9', "00009", true}}},
        EditorCase{"HexDigitsBothCases",
                   hex(0, 0xFFFF, "%04lX"),
                   4,
                   "0000",
                   0,
                   {{'1', "0001", false},
                    {'f', "001F", false},
                    {'A', "01FA", false},
                    {'g', "01FA", true, false},
                    {'0', "1FA0", false},
                    {'1', "0001", true},
                    {INSERT, "0000", false}}},
        EditorCase{
            "HexSmallValueGetsNoLeeway", hex(8, 0xFF, "%02lX"), 2, "10", 0, {{'3', "08", true}}}),
    case_name);

// Digits shift in from the right while the point stays after the third digit: 015.2375 and '0'
// give 152.3750. One more '5' pushes out the leading 1 and leaves 523.7505, and that step expects
// a tone. An empty text counts as all zeros even with the edit flag set.
INSTANTIATE_TEST_SUITE_P(
    Frequency, Editors,
    ::testing::Values(EditorCase{"DigitsEnterFromTheRight",
                                 frequency(),
                                 8,
                                 "151.1234",
                                 0,
                                 {{'1', "000.0001", false},
                                  {'5', "000.0015", false},
                                  {'2', "000.0152", false},
                                  {'3', "000.1523", false},
                                  {'7', "001.5237", false},
                                  {'5', "015.2375", false},
                                  {'0', "152.3750", false},
                                  {'5', "523.7505", true}}},
                      EditorCase{"ResetAndRefusedKey",
                                 frequency(),
                                 8,
                                 "152.3750",
                                 1,
                                 {{'.', "152.3750", true, false},
                                  {INSERT, "000.0000", false},
                                  {'4', "000.0004", false}}},
                      // The default record has an empty frequency.
                      EditorCase{
                          "EmptyTextExtended", frequency(), 8, "", 1, {{'7', "000.0007", false}}}),
    case_name);

// PGUP and the space bar step forward through the list and PGDN steps back, both wrapping at the
// ends: PGDN from " 300" gives 9600. A short value is padded on the right before it is looked up,
// even when the key is refused, so "ON" matches "ON ". "300" becomes "300 ", which matches no
// entry, so the first entry is taken with a tone.
INSTANTIATE_TEST_SUITE_P(
    Lists, Editors,
    ::testing::Values(
        EditorCase{"ShortValueIsPaddedThenCycles",
                   list_of(&ON_OFF),
                   3,
                   "ON",
                   0,
                   {{'x', "ON ", true, false}, {' ', "OFF", false}, {' ', "ON ", false}}},
        EditorCase{"NoMatchGivesFirstEntry", list_of(&ON_OFF), 3, "XYZ", 0, {{' ', "ON ", true}}},
        EditorCase{"InsertAndDeleteRefused",
                   list_of(&ON_OFF),
                   3,
                   "OFF",
                   0,
                   {{INSERT, "OFF", true, false}}},
        EditorCase{"PagingHomeEnd",
                   list_of(&SPEED),
                   4,
                   "1200",
                   0,
                   {{PGDN, " 300", false},
                    {PGDN, "9600", false},
                    {PGUP, " 300", false},
                    {PGUP, "1200", false},
                    {END, "9600", false},
                    {HOME, " 300", false}}},
        // A speed read from a file without its leading space.
        EditorCase{
            "SpeedWithoutLeadingSpace", list_of(&SPEED), 4, "300", 0, {{PGUP, " 300", true}}}),
    case_name);

// At full length a new character pushes out the first one: ABCDEFGH and 'I' give BCDEFGHI.
// Backspace shortens the text even with the flag at 0 and makes the next key append, so "ab"
// becomes "a" and then "ab" again. On an empty text it sounds the tone but still sets the change
// mark. The toggles replace a value they do not know with a fixed entry: COM3 becomes COM1, and
// "ON" without its blank becomes "ON ".
INSTANTIATE_TEST_SUITE_P(
    Texts, Editors,
    ::testing::Values(
        EditorCase{"FirstKeyReplacesWholeValue",
                   text_of(12, "ABCDEFGHIJ xyz"),
                   12,
                   "NORVAK",
                   0,
                   {{'x', "x", false}, {'y', "xy", false}, {'z', "xyz", false}}},
        EditorCase{"ScrollsLeftAtMax",
                   text_of(8, "ABCDEFGHIJ"),
                   8,
                   "ABCDEFGH",
                   1,
                   {{'I', "BCDEFGHI", false}, {'J', "CDEFGHIJ", false}}},
        EditorCase{"BackspaceShortensEvenWithFlagClear",
                   text_of(8, "ab"),
                   8,
                   "ab",
                   0,
                   {{KEY_BACKSPACE_CODE, "a", false},
                    {'b', "ab", false},
                    {KEY_BACKSPACE_CODE, "a", false},
                    {KEY_BACKSPACE_CODE, "", false},
                    {KEY_BACKSPACE_CODE, "", true}}},
        EditorCase{"RefusedKeys",
                   text_of(8, "ab"),
                   8,
                   "ab",
                   1,
                   {{'c', "ab", true, false}, {INSERT, "ab", true, false}, {0, "ab", true, false}}},
        EditorCase{"OneCharacterField",
                   text_of(1, "0123456789*U -)("),
                   1,
                   " ",
                   0,
                   {{'U', "U", false}, {'7', "7", false}}},
        EditorCase{"YesNo",
                   plain(edit_yn),
                   1,
                   "N",
                   0,
                   {{'y', "Y", false}, {'x', "Y", true, false}, {'N', "N", false}}},
        EditorCase{"YesNoOnEmptyText", plain(edit_yn), 1, "", 0, {{'y', "Y", false}}},
        EditorCase{"ToggleOnOff",
                   plain(toggle_on_off),
                   3,
                   "ON ",
                   0,
                   {{' ', "OFF", false}, {' ', "ON ", false}, {'a', "ON ", true, false}}},
        EditorCase{
            "ToggleOnOffUnknownValue", plain(toggle_on_off), 3, "ON", 0, {{' ', "ON ", false}}},
        EditorCase{"ToggleIoPort",
                   plain(toggle_io_port),
                   4,
                   "COM3",
                   0,
                   {{' ', "COM1", false}, {' ', "COM2", false}, {' ', "COM1", false}}},
        EditorCase{"TogglePrinterModel",
                   plain(toggle_prtr_model),
                   8,
                   "STANDARD",
                   0,
                   {{' ', "INTERMEC", false},
                    {' ', "STANDARD", false},
                    {KEY_ENTER_CODE, "STANDARD", true, false}}}),
    case_name);

// A text handed in longer than max (the caller broke its word) is brought
// back to max, never grown.
TEST(EditText, OverlongTextIsCutBackToMax) {
    headless_start();
    // Eleven characters against a maximum of eight, in a buffer large enough to hold them. With Z
    // added, only the last eight characters remain, EFGHIJKZ.
    char text[16] = "ABCDEFGHIJK";
    int8u edit = 1;
    edit_text(&edit, text, 'Z', 8, "Z", 1);
    EXPECT_STREQ(text, "EFGHIJKZ");
}

// Backspace wipes the last character shown, where the cursor stands after it.
TEST(EditText, BackspaceWipesTheLastCellShown) {
    headless_start();
    char text[9] = "abc";
    // Printing three characters from column 10 leaves the cursor at column 13, just behind the
    // text, where the editor expects it.
    gotoxy(10, 5);
    cputs(text);
    int8u edit = 0;
    edit_text(&edit, text, KEY_BACKSPACE_CODE, 8, "abc", 1);
    // screen_text takes the row before the column, the reverse of gotoxy. The cell at column 12
    // must be blank now, not only the character in the buffer gone.
    EXPECT_EQ(screen_text(5, 10, 3), "ab ");
    // The flag is now set, so the next character is added to "ab" and does not replace it.
    EXPECT_EQ(edit, 1);
}

} // namespace
