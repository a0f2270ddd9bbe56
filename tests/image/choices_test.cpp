// The check of a record's settings against their choices: a value passes
// exactly when it is one of its list's texts, letter case and trailing
// spaces included, which is when the pager gives it back as programmed.
#include "image/convert.h"
#include "image/vem.h"
#include "records/pager_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A record whose every setting is a choice: what the pager gives back for
// an image of `fill` bytes.
PAGER_INFO record_of_image(int8u fill) {
    int8u image[128];
    std::memset(image, fill, sizeof image);
    PAGER_INFO record;
    std::memset(&record, 0, sizeof record);
    data_to_pager_info(image, record);
    return record;
}

// A setting with choices: where it stands in the record, and how the check
// names it, with its choices for a clear bit and a set one.
struct SETTING {
    std::string field;
    const char *label;
    int capcode;
    char *(*member)(PAGER_INFO &);
    const char *clear, *set;
};

const SETTING OUT_OF_RANGE = {
    "oor_indicator", "OUT OF RANGE", -1, [](PAGER_INFO &p) { return p.out_of_range; },
    "OFF",           "ON "};
const SETTING ERROR_INDICATOR = {"error_indicator",
                                 "ERROR INDICATOR",
                                 -1,
                                 [](PAGER_INFO &p) { return p.error_indicator; },
                                 "OFF",
                                 "ON "};
const SETTING BAUD = {"pocsag_baud", "BAUD RATE", -1, [](PAGER_INFO &p) { return p.baud_rate; },
                      "1200",        "2400"};
const SETTING BEEP = {
    "number_of_beep", "BEEP MODE", -1, [](PAGER_INFO &p) { return p.number_of_beep; },
    "TEST  ",         "NORMAL"};
const SETTING LOGIC = {
    "pocsag_logic", "POCSAG LOGIC", -1, [](PAGER_INFO &p) { return p.pocsag_logic; },
    "NORMAL  ",     "INVERTED"};
const SETTING ALARM = {"alarm_time", "ALARM TIME", -1, [](PAGER_INFO &p) { return p.alarm_time; },
                       "20",         "10"};
const SETTING IN_USE_0 = {"capcode[0] in-use mark",
                          "ON",
                          0,
                          [](PAGER_INFO &p) { return p.capcode_info[0].capcode_on; },
                          " ",
                          "\xFB"};
const SETTING IN_USE_4 = {"capcode[4] in-use mark",
                          "ON",
                          4,
                          [](PAGER_INFO &p) { return p.capcode_info[4].capcode_on; },
                          " ",
                          "\xFB"};
const SETTING FUNCTION_0A = {"capcode[0] function A",
                             "A",
                             0,
                             [](PAGER_INFO &p) { return p.capcode_info[0].capcode_a; },
                             "OFF",
                             "ON "};
const SETTING FUNCTION_2B = {"capcode[2] function B",
                             "B",
                             2,
                             [](PAGER_INFO &p) { return p.capcode_info[2].capcode_b; },
                             "OFF",
                             "ON "};
const SETTING FUNCTION_3C = {"capcode[3] function C",
                             "C",
                             3,
                             [](PAGER_INFO &p) { return p.capcode_info[3].capcode_c; },
                             "OFF",
                             "ON "};
const SETTING FUNCTION_5D = {"capcode[5] function D",
                             "D",
                             5,
                             [](PAGER_INFO &p) { return p.capcode_info[5].capcode_d; },
                             "OFF",
                             "ON "};

struct CASE {
    const SETTING &setting;
    const char *value;
    bool choice;
};

const CASE CASES[] = {
    {OUT_OF_RANGE, "ON ", true},
    {OUT_OF_RANGE, "OFF", true},
    {OUT_OF_RANGE, "on ", false},
    {OUT_OF_RANGE, "ON", false}, // the record reader pads it; unpadded it is no list text
    {OUT_OF_RANGE, "ONXX", false},
    {OUT_OF_RANGE, "OFF ", false}, // would program ON
    {OUT_OF_RANGE, "", false},
    {ERROR_INDICATOR, "OFF", true},
    {ERROR_INDICATOR, "off", false},
    {ERROR_INDICATOR, "NO ", false},
    {BAUD, "1200", true},
    {BAUD, "2400", true},
    {BAUD, "512", false},
    {BAUD, "9600", false},
    {BAUD, "12OO", false},
    {BAUD, "", false},
    {BEEP, "TEST  ", true},
    {BEEP, "NORMAL", true},
    {BEEP, "TEST", false}, // would program NORMAL
    {BEEP, "normal", false},
    {LOGIC, "NORMAL  ", true},
    {LOGIC, "INVERTED", true},
    {LOGIC, "normal  ", false},
    {LOGIC, "NORMAL", false}, // would program INVERTED
    {LOGIC, "XYZ     ", false},
    {LOGIC, "inverted", false},
    {ALARM, "10", true},
    {ALARM, "20", true},
    {ALARM, "15", false},
    {ALARM, "1", false},
    {IN_USE_0, " ", true},
    {IN_USE_0, "\xFB", true},
    {IN_USE_0, "", false},
    {IN_USE_0, "O", false},
    {IN_USE_4, "v", false},
    {FUNCTION_0A, "ON ", true},
    {FUNCTION_0A, "OFF", true},
    {FUNCTION_0A, "on ", false},
    {FUNCTION_2B, "ON", false},
    {FUNCTION_3C, "OF", false},
    {FUNCTION_5D, "Off", false},
    {FUNCTION_5D, "ON ", true},
};

TEST(SettingsOutsideChoices, EachSettingPassesExactlyItsChoices) {
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.setting.field + " \"" + c.value + "\"");
        PAGER_INFO record = record_of_image(0x00);
        std::strcpy(c.setting.member(record), c.value);
        std::vector<NOT_A_CHOICE> outside = settings_outside_choices(record);
        if (c.choice) {
            EXPECT_TRUE(outside.empty()) << outside[0].field;
        } else {
            ASSERT_EQ(outside.size(), 1u);
            const NOT_A_CHOICE &n = outside[0];
            EXPECT_EQ(n.field, c.setting.field);
            EXPECT_STREQ(n.label, c.setting.label);
            EXPECT_EQ(n.capcode, c.setting.capcode);
            EXPECT_EQ(n.value, c.value);
            EXPECT_EQ(n.choices[0], c.setting.clear);
            EXPECT_EQ(n.choices[1], c.setting.set);
        }
        // What the check passes is what the pager gives back as programmed.
        int8u image[128] = {};
        pager_info_to_data(record, image);
        PAGER_INFO back = record_of_image(0x00);
        data_to_pager_info(image, back);
        EXPECT_EQ(std::string(c.setting.member(back)) == c.value, c.choice);
    }
}

// Whatever a pager holds reads back as choices only.
TEST(SettingsOutsideChoices, EveryImageReadsAsChoices) {
    for (int8u fill : {0x00, 0xFF, 0x5A, 0xA5, 0x0F, 0xF0})
        EXPECT_TRUE(settings_outside_choices(record_of_image(fill)).empty()) << int(fill);
}

// Every setting outside its choices is told, in the order of the record
// file's lines: the capcodes first, then the settings below them.
TEST(SettingsOutsideChoices, EveryOneIsToldInTheOrderOfTheFile) {
    PAGER_INFO record = record_of_image(0xFF);
    std::strcpy(record.pocsag_logic, "normal  ");
    std::strcpy(record.baud_rate, "512");
    std::strcpy(record.capcode_info[3].capcode_b, "on ");
    std::strcpy(record.capcode_info[0].capcode_on, "x");
    std::strcpy(record.capcode_info[0].capcode_d, "ON");
    std::strcpy(record.alarm_time, "5");
    std::vector<std::string> fields;
    for (const NOT_A_CHOICE &n : settings_outside_choices(record))
        fields.push_back(n.field + "=" + n.value);
    EXPECT_EQ(fields,
              (std::vector<std::string>{"capcode[0] in-use mark=x", "capcode[0] function D=ON",
                                        "capcode[3] function B=on ", "pocsag_baud=512",
                                        "pocsag_logic=normal  ", "alarm_time=5"}));
}

// A field filled to its last byte, without a terminator, is read to its
// width and no further.
TEST(SettingsOutsideChoices, AnUnterminatedFieldIsReadToItsWidth) {
    PAGER_INFO record = record_of_image(0x00);
    std::memset(record.baud_rate, '9', sizeof record.baud_rate);
    std::vector<NOT_A_CHOICE> outside = settings_outside_choices(record);
    ASSERT_EQ(outside.size(), 1u);
    EXPECT_EQ(outside[0].value, "99999");
}

} // namespace
