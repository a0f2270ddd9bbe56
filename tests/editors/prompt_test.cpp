// The file-name prompt on the headless screen, driven by scripted keys.
#include "platform/conio.h"
#include "platform/headless.h"
#include "ui/edit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class Prompt : public ::testing::Test {
  protected:
    void SetUp() override { headless_start(); }
    // The hooks capture locals of the test body by reference, so the hook must go before the next
    // test can wait for a key.
    void TearDown() override { headless_on_idle_key(nullptr); }
};

TEST_F(Prompt, LayoutWhileWaitingAndScreenBackAfter) {
    SCREEN_STATE before = screen_state();
    bool looked = false;
    // The hook runs when the prompt wants a key and none is queued. The flag limits the checks to
    // the first wait, before x replaces the name; the second wait queues nothing.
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
        // Seven letters fill columns 18 to 24, so the eighth cell read here, column 25, is the
        // first blank after the name.
        EXPECT_EQ(screen_text(16, 18, 8), "default ");
        EXPECT_EQ(screen_attr(16, 18), 0x70); // the field waits highlighted
        EXPECT_EQ(screen_attr(16, 25), 0x0C); // the blanks between the brackets
        EXPECT_EQ(screen_text(24, 32, 16), "Return to accept");
        headless_keys("x");
    });
    char name[41] = "default";
    EXPECT_EQ(get_file_name(name), 0); // the hook's second call gives Esc
    EXPECT_STREQ(name, "default");
    // The comparison covers the first 24 entries of cells; what lies after them may differ once
    // the prompt has gone.
    EXPECT_EQ(std::memcmp(screen_state().cells, before.cells, 24 * sizeof before.cells[0]), 0);
}

TEST_F(Prompt, FirstKeyReplacesAndTheBlankWipesTheOldName) {
    headless_keys("x");
    int waits = 0;
    headless_on_idle_key([&] {
        if (waits++ == 0) {
            // One letter and seven blanks span the eight columns from 18, so a leftover of
            // "default" would show up here.
            EXPECT_EQ(screen_text(16, 18, 8), "x       ");
        }
    });
    char name[41] = "default";
    get_file_name(name);
}

TEST_F(Prompt, EmptiedFieldShowsBlockCursorAndIsAccepted) {
    // One backspace for each letter of "default". They are queued ahead of the hook, so its first
    // call already finds the field empty.
    headless_keys(std::string(7, '\b'));
    int waits = 0;
    headless_on_idle_key([&] {
        if (waits++) return;
        EXPECT_EQ(screen_state().cursor_shape, SOLIDCURSOR);
        EXPECT_EQ(screen_state().cursor_col, 18);
        EXPECT_EQ(screen_state().cursor_row, 16);
        EXPECT_EQ(screen_text(16, 18, 7), std::string(7, ' '));
        headless_keys("\r");
    });
    char name[41] = "default";
    EXPECT_EQ(get_file_name(name), 1);
    EXPECT_STREQ(name, "");
}

struct PromptCase {
    const char *name;
    std::string keys;
    int result;
    std::string file_name;
    // Tones expected in one run, one for each refused key: "ab.c: d" loses the full stop, the
    // colon and the space, which makes 3.
    std::size_t tones;
    bool typed; // a key went into the name: the change mark is set, as by any editor
};

void PrintTo(const PromptCase &c, std::ostream *os) {
    *os << c.name;
}
std::string prompt_name(const ::testing::TestParamInfo<PromptCase> &info) {
    return info.param.name;
}

class PromptKeys : public ::testing::TestWithParam<PromptCase> {};

TEST_P(PromptKeys, Result) {
    const PromptCase &c = GetParam();
    // Both starting values are tried because a typed key must set the mark, while a run without
    // one must leave it as it was, 0 or 1.
    for (int8u status : {0, 1}) {
        headless_start();
        headless_keys(c.keys);
        DATA_STATUS = status;
        // The name takes 40 characters and a terminator; the eight bytes after them, 41 to 48,
        // hold 0x5A to show a write past the end.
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

// A first backspace edits the offered name instead of replacing it, so "\bX" gives "defaulX".
// Forty-one typed letters overflow the field by one, and the leading a falls out. Esc gives the
// old name back, yet the change mark stays set.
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
    // The buffer is larger than the prompt's 41 bytes so that it can hold a 119-letter name;
    // accepting it unchanged still shortens it in place.
    char name[120];
    std::memset(name, 'n', 119);
    name[119] = 0;
    headless_keys("\r");
    EXPECT_EQ(get_file_name(name), 1);
    EXPECT_EQ(std::string(name), std::string(40, 'n'));
}

} // namespace
