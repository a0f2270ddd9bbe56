// The field codecs on known images and texts, and at their limits.
#include "image/vem.h"
#include "records/pager_info.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The image is one global array shared by the tests in this program, and the codecs called without
// an image argument work on it. A test that compares the whole image therefore has to clear or
// fill it first, or bytes left by an earlier test would show up in its result.
void clear_image() {
    std::memset(data, 0, sizeof data);
}

// The image bytes that are not zero, as "byte=value" pairs.
std::string nonzero_bytes() {
    std::string listing;
    // Bytes are listed in ascending order and each pair ends in a space. bytes_text() has to
    // produce exactly the same format, because the two texts are compared as they stand.
    for (int i = 0; i < 128; ++i)
        if (data[i]) listing += std::to_string(i) + "=" + std::to_string(data[i]) + " ";
    return listing;
}

// Builds the expected side for nonzero_bytes(). Zero values are dropped here too, so a caller can
// name all three bytes of a capcode whatever they hold: {{6, 0}, {8, 2}} gives "8=2 ". The pairs
// must be given in ascending byte order, since only the resulting texts are compared.
std::string bytes_text(std::initializer_list<std::pair<int, int>> bytes) {
    std::string listing;
    for (auto [byte, value] : bytes)
        if (value) listing += std::to_string(byte) + "=" + std::to_string(value) + " ";
    return listing;
}

TEST(SwitchBits, ReversesTheBitOrder) {
    EXPECT_EQ(switch_bits(0x01), 0x80);
    // 0x96 is 1001 0110; read from the other end it is 0110 1001, which is 0x69.
    EXPECT_EQ(switch_bits(0x96), 0x69);
    EXPECT_EQ(switch_bits(0x00), 0x00);
    EXPECT_EQ(switch_bits(0xFF), 0xFF);
    // Bit i has to land on bit 7 - i, so 0x02 becomes 0x40.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(switch_bits(int8u(1 << i)), 0x80 >> i) << "bit " << i;
    // Reversing twice gives the input back for all 256 values, so no two inputs can share a
    // result.
    for (int bits = 0; bits < 256; ++bits)
        EXPECT_EQ(switch_bits(switch_bits(int8u(bits))), bits);
}

// One number to store, the three image bytes it must become, and the text those bytes must give.
// The last differs from the first where the number is padded to seven digits or cut to 21 bits.
struct CapcodeCase {
    const char *text;
    std::array<int8u, 3> bytes;
    const char *read_back;
};

// At capcodes 0, 2 and 5: 2 is bytes 6 to 8, 5 is bytes 15 to 17.
TEST(Capcode, StoresTwentyOneBitsReversedAndReadsThemBack) {
    // 1234567 in 21 bits is 10010110 10110100 00111. The number is cut from the top into 8, 8 and
    // 5 bits, and each piece is stored reversed: 0x69, 0x2D, 0x1C. In the same way 8 ends in
    // 01000, which is stored as 0x02. 9999999 loses four times 2097152 and leaves 1611391.
    const CapcodeCase cases[] = {
        {"1234567", {0x69, 0x2D, 0x1C}, "1234567"},
        {"0000008", {0x00, 0x00, 0x02}, "0000008"},
        {"8", {0x00, 0x00, 0x02}, "0000008"},
        {"2097151", {0xFF, 0xFF, 0x1F}, "2097151"},
        // Only the low 21 bits of a number too large for a capcode.
        {"9999999", {0x23, 0xCD, 0x1F}, "1611391"},
        {"4752286", {0x22, 0x38, 0x0F}, "0557982"},
        {"2097152", {0x00, 0x00, 0x00}, "0000000"},
        {"0", {0x00, 0x00, 0x00}, "0000000"},
        {"", {0x00, 0x00, 0x00}, "0000000"},
    };
    for (int8u code : {0, 2, 5})
        for (const CapcodeCase &c : cases) {
            SCOPED_TRACE(std::string(c.text) + " at capcode " + std::to_string(code));
            // Clearing for each case lets the comparison of the whole image below also catch a
            // write outside the three bytes of this capcode.
            clear_image();
            capcode_to_data(code, c.text);
            int first = 3 * code;
            EXPECT_EQ(nonzero_bytes(),
                      bytes_text(
                          {{first, c.bytes[0]}, {first + 1, c.bytes[1]}, {first + 2, c.bytes[2]}}));
            CAPCODE_INFO entry;
            // The filler shows that the read itself writes the terminator. The check of capcode_on
            // below relies on that member lying directly behind capcode in CAPCODE_INFO.
            std::memset(&entry, 'x', sizeof entry);
            data_to_capcode(code, entry.capcode);
            EXPECT_STREQ(entry.capcode, c.read_back);
            EXPECT_EQ(entry.capcode_on[0], 'x') << "written past the capcode";
        }
}

TEST(Capcode, IgnoresTheTopThreeBitsOfTheThirdByte) {
    // All four values end in the five bits 11100 and differ only above them, so they must read as
    // the same number.
    for (int8u third : {0x1C, 0xFC, 0x3C, 0x9C}) {
        clear_image();
        data[9] = 0x69;
        data[10] = 0x2D;
        data[11] = third;
        // Seven digits and the terminator fill this exactly.
        char capcode[8];
        data_to_capcode(3, capcode);
        EXPECT_STREQ(capcode, "1234567") << "third byte " << int(third);
    }
}

// The same shape as CapcodeCase, for the three security code bytes at 100 to 102. Tests that only
// read use the text for another purpose, or leave it empty.
struct SecurityCase {
    const char *text;
    std::array<int8u, 3> bytes;
    const char *read_back;
};

TEST(SecurityCode, StoresSeventeenBitsBigEndian) {
    // 58316 is 0xE3CC, highest byte first and with no bits reversed. Only 17 bits are stored:
    // 131072 is bit 17 alone and leaves 0, while -1 is all ones and leaves 131071. Short codes
    // read back padded to five digits, longer ones with all their digits.
    const SecurityCase cases[] = {
        {"58316", {0x00, 0xE3, 0xCC}, "58316"},   {"00000", {0x00, 0x00, 0x00}, "00000"},
        {"7", {0x00, 0x00, 0x07}, "00007"},       {"99999", {0x01, 0x86, 0x9F}, "99999"},
        {"131071", {0x01, 0xFF, 0xFF}, "131071"}, {"131072", {0x00, 0x00, 0x00}, "00000"},
        {"-1", {0x01, 0xFF, 0xFF}, "131071"},     {"", {0x00, 0x00, 0x00}, "00000"},
    };
    for (const SecurityCase &c : cases) {
        SCOPED_TRACE(c.text);
        // Starting from 0xFF proves that the upper seven bits of byte 100 are cleared and not
        // merely left at zero. It also makes a write to the neighbouring bytes 99 and 103 visible.
        std::memset(data, 0xFF, sizeof data);
        security_code_to_data(c.text);
        EXPECT_EQ(data[100], c.bytes[0]);
        EXPECT_EQ(data[101], c.bytes[1]);
        EXPECT_EQ(data[102], c.bytes[2]);
        EXPECT_EQ(data[99], 0xFF);
        EXPECT_EQ(data[103], 0xFF);
        char field[sizeof(PAGER_INFO::security_code)];
        data_to_security_code(field);
        EXPECT_STREQ(field, c.read_back);
    }
}

// A pager programmed elsewhere can hold any 24-bit code: it reads back whole,
// within the field, and so never as a five-digit code it does not hold.
TEST(SecurityCode, ReadsEveryTwentyFourBitCodeWithinTheField) {
    // Reading does not mask to 17 bits as storing does. 0x80E3CC gives 8446924, where a masked
    // read would give 58316. The largest value, 0xFFFFFF, needs eight digits and the terminator.
    const SecurityCase cases[] = {
        {"", {0xFF, 0xFF, 0xFF}, "16777215"},
        {"", {0x02, 0x00, 0x00}, "131072"},
        {"", {0x80, 0xE3, 0xCC}, "8446924"},
        {"", {0x00, 0x00, 0x2A}, "00042"},
    };
    for (const SecurityCase &c : cases) {
        data[100] = c.bytes[0];
        data[101] = c.bytes[1];
        data[102] = c.bytes[2];
        PAGER_INFO info;
        // The filler in frequency, the member behind security_code, would be overwritten by a read
        // that runs past its field.
        std::memset(&info, 'x', sizeof info);
        data_to_security_code(info.security_code);
        EXPECT_STREQ(info.security_code, c.read_back);
        EXPECT_EQ(info.frequency[0], 'x') << "written past the security code";
    }
}

// A code read over a longer one leaves none of the longer one's digits
// behind its own: the whole field is the code and NUL bytes, as when stored.
TEST(SecurityCode, ReadOverALongerCodeLeavesOnlyNulBehind) {
    // Here the text is what the field holds before the read. The first case puts nine digits
    // there, so the four behind "58316" must be gone afterwards.
    const SecurityCase cases[] = {
        {"123456789", {0x00, 0xE3, 0xCC}, "58316"},
        {"16777215", {0x00, 0x00, 0x2A}, "00042"},
        {"99999", {0x01, 0xFF, 0xFF}, "131071"},
    };
    for (const SecurityCase &c : cases) {
        SCOPED_TRACE(c.text);
        data[100] = c.bytes[0];
        data[101] = c.bytes[1];
        data[102] = c.bytes[2];
        char field[sizeof(PAGER_INFO::security_code)];
        // The filler behind the old text's terminator has to disappear as well, so clearing only
        // as far as the old text reached would not pass.
        std::memset(field, 'x', sizeof field);
        std::strcpy(field, c.text);
        data_to_security_code(field);
        char expected[sizeof field] = {};
        std::strcpy(expected, c.read_back);
        // Both strings are built with an explicit length, so the comparison goes on past the first
        // NUL and covers the whole field.
        EXPECT_EQ(std::string(field, sizeof field), std::string(expected, sizeof expected));
    }
}

TEST(Messages, CopyTheirBytesUntranslated) {
    clear_image();
    // Zeroing the record matters: all eight bytes of the field are copied, so whatever lies behind
    // "home" ends up in the image.
    PAGER_INFO info{};
    std::strcpy(info.user_message[0], "home");
    user_message_to_data(0, info.user_message[0]);
    EXPECT_EQ(std::memcmp(&data[60], "home\0\0\0\0", 8), 0);
    EXPECT_EQ(nonzero_bytes(), bytes_text({{60, 'h'}, {61, 'o'}, {62, 'm'}, {63, 'e'}}));
    // With the filler in place, the string comparison passes only if the read writes a NUL behind
    // the text.
    std::memset(info.user_message[0], 'x', sizeof info.user_message[0]);
    data_to_user_message(0, info.user_message[0]);
    EXPECT_STREQ(info.user_message[0], "home");

    for (int8u m = 0; m < 3; ++m) {
        clear_image();
        // This text is exactly twelve characters long, so it fills its place in the image and no
        // terminator is stored. The read has to add one in the thirteenth byte of the field.
        std::strcpy(info.message[m], "NORVAK PAGER");
        message_to_data(m, info.message[m]);
        EXPECT_EQ(std::memcmp(&data[24 + 12 * m], "NORVAK PAGER", 12), 0);
        // The bytes just before and behind the message must stay zero. For m = 2 they are 47 and
        // 60, and the latter is the first byte of the user messages.
        EXPECT_EQ(data[23 + 12 * m], 0);
        EXPECT_EQ(data[36 + 12 * m], 0);
        std::memset(info.message[m], 'x', sizeof info.message[m]);
        data_to_message(m, info.message[m]);
        EXPECT_STREQ(info.message[m], "NORVAK PAGER");
    }

    // The last user message ends at byte 99, before the security code.
    clear_image();
    user_message_to_data(4, "ABCDEFGH");
    EXPECT_EQ(std::memcmp(&data[92], "ABCDEFGH", 8), 0);
    EXPECT_EQ(data[100], 0);
}

TEST(Messages, CarryTheBytesBehindAShortTextAlong) {
    clear_image();
    // The array holds A, B, NUL, C to J and two more NULs. A codec that stopped at the first NUL,
    // as strcpy does, would lose C to J.
    char field[13] = "AB\0CDEFGHIJ";
    message_to_data(2, field);
    EXPECT_EQ(std::memcmp(&data[48], field, 12), 0);
    char read_back[13];
    data_to_message(2, read_back);
    // Thirteen bytes are compared, one more than the image holds, so the terminator added by the
    // read is checked too.
    EXPECT_EQ(std::memcmp(read_back, field, 13), 0);
}

TEST(UserMsgCode, StoresTheSymbolsPositionInBits7To4) {
    // The code is the position of the first character in "0123456789*U -)(", so "UA" counts as
    // "U". A character outside that list, or an empty text, gives 0.
    const std::pair<const char *, int> cases[] = {
        {"U", 0xB}, {" ", 0xC}, {"(", 0xF}, {"0", 0x0}, {"9", 0x9},  {"*", 0xA},
        {"-", 0xD}, {")", 0xE}, {"A", 0x0}, {"", 0x0},  {"UA", 0xB}, {"(U", 0xF},
    };
    for (auto [text, code] : cases)
        for (int8u low : {0x00, 0x0F, 0x05}) {
            // The upper four bits start as ones, so a codec that only sets bits would fail. With
            // low = 0x05 the byte goes from 0xF5 to 0xB5 for "U".
            data[112] = int8u(0xF0 | low);
            user_msg_code_to_data(text);
            EXPECT_EQ(data[112], (code << 4) | low) << '"' << text << '"';
        }
}

TEST(UserMsgCode, ReadsOneSymbolAndKeepsTheTerminator) {
    const char alphabet[] = "0123456789*U -)(";
    for (int code = 0; code < 16; ++code) {
        data[112] = int8u(code << 4 | 0x0F);
        // The field deliberately has no terminator: the codec writes the symbol alone, and its
        // callers must supply the NUL behind it.
        char field[2] = {'?', 'z'};
        data_to_user_msg_code(field);
        EXPECT_EQ(field[0], alphabet[code]);
        EXPECT_EQ(field[1], 'z');
    }
    // The table used by the codecs has to list the symbols in this order, since the position is
    // what the image stores.
    EXPECT_STREQ(INVERTED_USER_MESSAGE, alphabet);
}

TEST(SettingsBytes, Byte112And113FromTheirTextsAndBack) {
    // Starting with every bit set, the settings that mean 0 have to clear their bit, so both
    // directions are exercised within one byte.
    std::memset(data, 0xFF, sizeof data);
    user_msg_code_to_data("U");
    alarm_time_to_data("10");
    tev_select_to_data("TEV  ");
    auto_hyphen_to_data("OFF");
    eeprom_bit_to_data("AVAILABLE  ");
    // "U" gives 0xB0, alarm time "10" adds 0x04 and "TEV  " adds 0x02. "OFF" and "AVAILABLE  "
    // clear 0x08 and 0x01, which leaves 0xB6.
    EXPECT_EQ(data[112], 0xB6);

    out_of_range_to_data("ON ");
    baud_rate_to_data("2400");
    pocsag_logic_to_data("NORMAL  ");
    error_indicator_to_data("OFF");
    number_of_beep_to_data("NORMAL");
    // The mask leaves out 0x08 and 0x04, whose codecs have not run yet, and 0x01. Of the five
    // settings written, 0x80, 0x40 and 0x02 are set, giving 0xC2.
    EXPECT_EQ(data[113] & 0xF2, 0xC2);
    time_select_to_data("20");
    two_bit_error_to_data("DISABLE");
    // None of the codecs used here writes bit 0, so it still holds its starting one and is cleared
    // by hand before the whole byte is compared.
    data[113] &= 0xFE;
    EXPECT_EQ(data[113], 0xC2);

    PAGER_INFO info{};
    data_to_user_msg_code(info.user_msg_code);
    data_to_alarm_time(info.alarm_time);
    data_to_out_of_range(info.out_of_range);
    data_to_baud_rate(info.baud_rate);
    data_to_pocsag_logic(info.pocsag_logic);
    data_to_error_indicator(info.error_indicator);
    data_to_number_of_beep(info.number_of_beep);
    // PAGER_INFO has no member for this setting, so it is read into a local field of five
    // characters and the terminator.
    char tev[6];
    data_to_tev_select(tev);
    EXPECT_STREQ(info.user_msg_code, "U");
    EXPECT_STREQ(info.alarm_time, "10");
    EXPECT_STREQ(tev, "TEV  ");
    EXPECT_STREQ(info.out_of_range, "ON ");
    EXPECT_STREQ(info.baud_rate, "2400");
    EXPECT_STREQ(info.pocsag_logic, "NORMAL  ");
    EXPECT_STREQ(info.error_indicator, "OFF");
    EXPECT_STREQ(info.number_of_beep, "NORMAL");
}

// Every flag, written from the byte map: which bit it owns, its two texts and
// the width of its field.
struct FlagCase {
    // Also names the test instance, so it must be unique in the table and consist of letters,
    // digits and underscores only.
    const char *name;
    void (*to_data)(int8u code, const char *ascii_flag, int8u *image);
    void (*from_data)(int8u code, char *ascii_flag, const int8u *image);
    int byte;
    int8u mask;
    const char *clear_text;
    const char *set_text;
    std::size_t width;
    int capcodes; // 6 for the flags of each capcode (byte 2 apart), else 1
};

// Gives the codec of a setting that exists once the signature of the capcode codecs, ignoring the
// code, so one table can hold both kinds. The type of the template parameter also selects the
// overload that takes an image.
template <void (*codec)(const char *, int8u *)>
void one_to_data(int8u, const char *text, int8u *image) {
    codec(text, image);
}
template <void (*codec)(char *, const int8u *)>
void one_from_data(int8u, char *text, const int8u *image) {
    codec(text, image);
}

// The spaces inside the texts count, as the codecs compare the full text. For the capcode rows the
// byte is that of capcode 0; capcode n lies 2 * n bytes further on.
const FlagCase FLAG_CASES[] = {
    {"out_of_range", one_to_data<out_of_range_to_data>, one_from_data<data_to_out_of_range>, 113,
     0x80, "OFF", "ON ", 5, 1},
    {"baud_rate", one_to_data<baud_rate_to_data>, one_from_data<data_to_baud_rate>, 113, 0x40,
     "1200", "2400", 5, 1},
    {"pocsag_logic", one_to_data<pocsag_logic_to_data>, one_from_data<data_to_pocsag_logic>, 113,
     0x20, "NORMAL  ", "INVERTED", 9, 1},
    {"error_indicator", one_to_data<error_indicator_to_data>,
     one_from_data<data_to_error_indicator>, 113, 0x10, "OFF", "ON ", 4, 1},
    {"time_select", one_to_data<time_select_to_data>, one_from_data<data_to_time_select>, 113, 0x08,
     "20", "30", 3, 1},
    {"two_bit_error", one_to_data<two_bit_error_to_data>, one_from_data<data_to_two_bit_error>, 113,
     0x04, "DISABLE", "ENABLE ", 8, 1},
    {"number_of_beep", one_to_data<number_of_beep_to_data>, one_from_data<data_to_number_of_beep>,
     113, 0x02, "TEST  ", "NORMAL", 7, 1},
    {"auto_hyphen", one_to_data<auto_hyphen_to_data>, one_from_data<data_to_auto_hyphen>, 112, 0x08,
     "OFF", "ON ", 4, 1},
    {"alarm_time", one_to_data<alarm_time_to_data>, one_from_data<data_to_alarm_time>, 112, 0x04,
     "20", "10", 3, 1},
    {"tev_select", one_to_data<tev_select_to_data>, one_from_data<data_to_tev_select>, 112, 0x02,
     "CHINA", "TEV  ", 6, 1},
    {"eeprom_bit", one_to_data<eeprom_bit_to_data>, one_from_data<data_to_eeprom_bit>, 112, 0x01,
     "AVAILABLE  ", "UNAVAILABLE", 12, 1},
    {"service_terminate", one_to_data<service_terminate_to_data>,
     one_from_data<data_to_service_terminate>, 115, 0x04, "OFF", "ON ", 4, 1},
    {"capcode_on", capcode_on_to_data, data_to_capcode_on, 117, 0x80, " ", "\xFB", 2, 6},
    {"capcode_a", capcode_a_to_data, data_to_capcode_a, 117, 0x40, "OFF", "ON ", 4, 6},
    {"capcode_b", capcode_b_to_data, data_to_capcode_b, 117, 0x20, "OFF", "ON ", 4, 6},
    {"capcode_c", capcode_c_to_data, data_to_capcode_c, 117, 0x10, "OFF", "ON ", 4, 6},
    {"capcode_d", capcode_d_to_data, data_to_capcode_d, 117, 0x08, "OFF", "ON ", 4, 6},
};

// GoogleTest finds this through the argument's namespace and prints the name in failure messages
// in place of the raw bytes of the struct.
void PrintTo(const FlagCase &flag, std::ostream *os) {
    *os << flag.name;
}

class Flag : public ::testing::TestWithParam<FlagCase> {};

TEST_P(Flag, ClearTextClearsItsBitAndAnyOtherTextSetsIt) {
    const FlagCase &flag = GetParam();
    // A clear text without its padding is a different text and must set the bit: "NORMAL" sets the
    // logic bit that "NORMAL  " clears.
    std::string trimmed = flag.clear_text;
    while (!trimmed.empty() && trimmed.back() == ' ')
        trimmed.pop_back();
    std::vector<std::string> setting = {flag.set_text, "ON", "off", ""};
    if (trimmed != flag.clear_text) setting.push_back(trimmed);
    for (int code = 0; code < flag.capcodes; ++code) {
        int byte = flag.byte + 2 * code;
        SCOPED_TRACE("capcode " + std::to_string(code));
        // 0x5A and 0xA5 are complements, so each bit is tried both as zero and as one among mixed
        // neighbours.
        for (int8u before : {0x00, 0xFF, 0x5A, 0xA5}) {
            std::memset(data, before, sizeof data);
            flag.to_data(int8u(code), flag.clear_text, data);
            EXPECT_EQ(data[byte], before & ~flag.mask);
            for (const std::string &text : setting) {
                std::memset(data, before, sizeof data);
                flag.to_data(int8u(code), text.c_str(), data);
                EXPECT_EQ(data[byte], before | flag.mask) << '"' << text << '"';
            }
            // The image was refilled before the last write, so any other byte that differs from
            // the fill was touched by that write.
            for (int i = 0; i < 128; ++i)
                if (i != byte) {
                    ASSERT_EQ(data[i], before) << "byte " << i;
                }
        }
    }
}

TEST_P(Flag, BitReadsBackAsItsTextWithinTheField) {
    const FlagCase &flag = GetParam();
    for (int code = 0; code < flag.capcodes; ++code) {
        int byte = flag.byte + 2 * code;
        for (bool set : {false, true}) {
            // Every other bit holds the opposite, so no neighbour leaks in.
            std::memset(data, set ? 0x00 : 0xFF, sizeof data);
            // For mask 0x20 the byte is 0x20 when set and 0xDF when clear, so a codec testing a
            // wrong bit reads the opposite text.
            data[byte] = set ? flag.mask : int8u(~flag.mask);
            char field[16];
            std::memset(field, 'x', sizeof field);
            flag.from_data(int8u(code), field, data);
            EXPECT_STREQ(field, set ? flag.set_text : flag.clear_text) << "capcode " << code;
            // The widest field takes 12 bytes, so at least four filler bytes remain behind any of
            // them to show an overrun.
            for (std::size_t i = flag.width; i < sizeof field; ++i)
                ASSERT_EQ(field[i], 'x') << "written past the field";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFlag, Flag, ::testing::ValuesIn(FLAG_CASES),
                         [](const ::testing::TestParamInfo<FlagCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(CapcodeFlags, LieInTheByteAfterTheCapcodesAlphaNumericCode) {
    clear_image();
    // Capcodes 2 and 5 have their flags in bytes 117 + 4 = 121 and 117 + 10 = 127. Comparing the
    // whole image shows that nothing else was written.
    capcode_on_to_data(2, "\xFB");
    capcode_d_to_data(5, "ON ");
    EXPECT_EQ(nonzero_bytes(), bytes_text({{121, 0x80}, {127, 0x08}}));
}

} // namespace
