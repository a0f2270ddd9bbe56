#include "term/headless.h"
#include "term/sound_bell.h"
#include "ui/get_key.h"
#include "ui/utils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

namespace {

struct KeyCase {
    std::string bytes;
    int code;
};

std::string hex(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// The keyboard's bytes and the code they give, both in hex: 0x00_0x3B_gives_0x80.
std::string case_name(const KeyCase &c) {
    std::string name;
    for (unsigned char b : c.bytes)
        name += hex(b) + "_";
    return name + "gives_" + hex(c.code);
}

void PrintTo(const KeyCase &c, std::ostream *os) {
    *os << case_name(c);
}

class GetKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(GetKey, FoldsKeyboardBytesIntoOneCode) {
    headless_start();
    headless_keys(GetParam().bytes);
    EXPECT_EQ(get_key(), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    EveryTableRow, GetKey,
    ::testing::Values(
        KeyCase{"a", 'a'}, KeyCase{"\r", 13}, KeyCase{"\x1b", 27}, KeyCase{"\b", 8},
        KeyCase{" ", 32}, KeyCase{"\t", 146}, KeyCase{pc_ext(0x0F), 147},
        KeyCase{pc_ext(0x3B), 128}, KeyCase{pc_ext(0x3C), 129}, KeyCase{pc_ext(0x3D), 130},
        KeyCase{pc_ext(0x3E), 131}, KeyCase{pc_ext(0x3F), 132}, KeyCase{pc_ext(0x40), 133},
        KeyCase{pc_ext(0x41), 134}, KeyCase{pc_ext(0x42), 135}, KeyCase{pc_ext(0x43), 136},
        KeyCase{pc_ext(0x44), 137}, KeyCase{pc_ext(0x48), 138}, KeyCase{pc_ext(0x50), 139},
        KeyCase{pc_ext(0x4B), 140}, KeyCase{pc_ext(0x4D), 141}, KeyCase{pc_ext(0x51), 142},
        KeyCase{pc_ext(0x49), 143}, KeyCase{pc_ext(0x47), 144}, KeyCase{pc_ext(0x52), 145},
        KeyCase{pc_ext(0x53), 145}, KeyCase{pc_ext(0x4F), 148},
        // Keys no screen uses: Alt-X, Ctrl-Left, F11, and scan code 0.
        KeyCase{pc_ext(0x2D), 0}, KeyCase{pc_ext(0x73), 0}, KeyCase{pc_ext(0x85), 0},
        KeyCase{pc_ext(0x00), 0},
        // Characters typed with Alt and the keypad come back unchanged.
        KeyCase{"\x80", 128}, KeyCase{"\x94", 148}, KeyCase{"\x95", 149}, KeyCase{"\xFF", 255}),
    [](const ::testing::TestParamInfo<KeyCase> &info) { return case_name(info.param); });

TEST(GetKey, ReadsOneKeyAtATime) {
    headless_start();
    headless_keys(pc_ext(0x48) + "x" + pc_ext(0x53));
    EXPECT_EQ(get_key(), UP);
    EXPECT_EQ(get_key(), 'x');
    EXPECT_EQ(get_key(), INSERT);
}

TEST(Alert, ToneTable) {
    headless_start();
    alert(0);
    alert(1);
    alert(2);
    const auto &tones = headless_tones();
    ASSERT_EQ(tones.size(), 3u);
    EXPECT_EQ(tones[0].frequency, 1000u);
    EXPECT_EQ(tones[1].frequency, 1500u);
    EXPECT_EQ(tones[2].frequency, 500u);
    for (const TONE &t : tones)
        EXPECT_EQ(t.milliseconds, 29u);
    EXPECT_EQ(clock_now(), usec(3 * 29 * 1000));
}

// Where the speaker is the terminal bell, as in the program, each tone is one
// bell at once, however soon the next one comes, and keeps its length: nothing
// waits it out.
int rung = 0;
TEST(Alert, OnTheTerminalBellEachToneRingsAtOnce) {
    headless_start();
    headless_speaker_is_bell(true);
    rung = 0;
    set_bell_output([] { ++rung; });
    alert(0);
    alert(0);
    alert(2);
    set_bell_output(nullptr);
    EXPECT_EQ(rung, 3);
    EXPECT_EQ(headless_bells(), 0); // tones, not printed bells
    EXPECT_EQ(clock_now(), usec(0));
    const auto &tones = headless_tones();
    ASSERT_EQ(tones.size(), 3u);
    const unsigned FREQUENCIES[3] = {1000, 1000, 500};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tones[i].frequency, FREQUENCIES[i]);
        EXPECT_EQ(tones[i].milliseconds, 29u);
    }
}

} // namespace
