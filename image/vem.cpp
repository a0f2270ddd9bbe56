// The field codecs of the pager data image.
#include "image/vem.h"
#include "records/fixed_text.h"
#include "records/pager_info.h"
#include "records/readers.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

int8u data[128];

const char *INVERTED_USER_MESSAGE = "0123456789*U -)(";

namespace {

// The turn-on and user messages: fixed blocks of character bytes, stored
// untranslated.
struct MESSAGE_BLOCK {
    int8u first;  // image byte of message 0
    int8u length; // characters of one message; its field holds one more
};

constexpr MESSAGE_BLOCK TURN_ON_MESSAGES = {24, 12};
constexpr MESSAGE_BLOCK USER_MESSAGES = {60, 8};
static_assert(sizeof(PAGER_INFO::message[0]) == TURN_ON_MESSAGES.length + 1u);
static_assert(sizeof(PAGER_INFO::user_message[0]) == USER_MESSAGES.length + 1u);

void message_block_to_data(const MESSAGE_BLOCK &block, int8u message, const char *ascii_message,
                           int8u *image) {
    // Exactly the message's bytes, whatever lies behind a shorter text's
    // terminator, so the image holds the field as it is.
    std::memcpy(&image[block.first + block.length * message], ascii_message, block.length);
}

void data_to_message_block(const MESSAGE_BLOCK &block, int8u message, char *ascii_message,
                           const int8u *image) {
    std::memcpy(ascii_message, &image[block.first + block.length * message], block.length);
    ascii_message[block.length] = 0;
}

// One bit of the image per setting. The clear text clears the bit and is
// given back for a clear bit; any other text sets it, and a set bit gives
// back the set text.
struct FLAG {
    int8u byte; // for a capcode's flag, the byte of capcode 0; 2 apart
    int8u mask;
    const char *clear_text;
    const char *set_text;
    std::size_t width; // of the setting's field, terminator included
};

enum FLAG_NAME : int8u {
    OUT_OF_RANGE,
    BAUD_RATE,
    POCSAG_LOGIC,
    ERROR_INDICATOR,
    TIME_SELECT,
    TWO_BIT_ERROR,
    NUMBER_OF_BEEP,
    AUTO_HYPHEN,
    ALARM_TIME,
    TEV_SELECT,
    EEPROM_BIT,
    SERVICE_TERMINATE,
    CAPCODE_ON,
    CAPCODE_A,
    CAPCODE_B,
    CAPCODE_C,
    CAPCODE_D,
};

constexpr FLAG FLAGS[] = {
    {113, 0x80, "OFF", "ON ", sizeof(PAGER_INFO::out_of_range)},
    {113, 0x40, "1200", "2400", sizeof(PAGER_INFO::baud_rate)},
    {113, 0x20, "NORMAL  ", "INVERTED", sizeof(PAGER_INFO::pocsag_logic)},
    {113, 0x10, "OFF", "ON ", sizeof(PAGER_INFO::error_indicator)},
    {113, 0x08, "20", "30", sizeof(PAGER_INFO::time_select)},
    // Read back as "ENABLE " for a set bit, so "DISABLE" is the text that
    // clears it: a setting read from a pager goes back to it unchanged.
    {113, 0x04, "DISABLE", "ENABLE ", sizeof(PAGER_INFO::two_bit_error)},
    {113, 0x02, "TEST  ", "NORMAL", sizeof(PAGER_INFO::number_of_beep)},
    {112, 0x08, "OFF", "ON ", sizeof(PAGER_INFO::auto_hyphen)},
    {112, 0x04, "20", "10", sizeof(PAGER_INFO::alarm_time)},
    // The next three have no record field; these are the callers' widths.
    {112, 0x02, "CHINA", "TEV  ", 6},
    {112, 0x01, "AVAILABLE  ", "UNAVAILABLE", 12},
    {115, 0x04, "OFF", "ON ", 4},
    {117, 0x80, " ", "\xFB", sizeof(CAPCODE_INFO::capcode_on)},
    {117, 0x40, "OFF", "ON ", sizeof(CAPCODE_INFO::capcode_a)},
    {117, 0x20, "OFF", "ON ", sizeof(CAPCODE_INFO::capcode_b)},
    {117, 0x10, "OFF", "ON ", sizeof(CAPCODE_INFO::capcode_c)},
    {117, 0x08, "OFF", "ON ", sizeof(CAPCODE_INFO::capcode_d)},
};

static_assert(sizeof(FLAGS) / sizeof(FLAGS[0]) == CAPCODE_D + 1);

constexpr bool every_flag_text_fits() {
    for (const FLAG &flag : FLAGS)
        if (std::char_traits<char>::length(flag.clear_text) >= flag.width ||
            std::char_traits<char>::length(flag.set_text) >= flag.width)
            return false;
    return true;
}
static_assert(every_flag_text_fits());

void flag_to_data(FLAG_NAME name, int8u code, const char *ascii_flag, int8u *image) {
    const FLAG &flag = FLAGS[name];
    int8u &byte = image[flag.byte + 2 * code];
    if (std::strcmp(ascii_flag, flag.clear_text) == 0)
        byte = int8u(byte & ~flag.mask);
    else
        byte = int8u(byte | flag.mask);
}

void data_to_flag(FLAG_NAME name, int8u code, char *ascii_flag, const int8u *image) {
    const FLAG &flag = FLAGS[name];
    bool set = image[flag.byte + 2 * code] & flag.mask;
    copy_fixed(ascii_flag, flag.width, set ? flag.set_text : flag.clear_text);
}

} // namespace

int8u switch_bits(int8u bits) {
    int8u switched = 0;
    for (int i = 0; i < 8; ++i)
        if (bits & (1u << i)) switched = int8u(switched | (0x80u >> i));
    return switched;
}

// Bits 16..0 of the code, big-endian in bytes 100 to 102.
void security_code_to_data(const char *ascii_security_code, int8u *image) {
    int32u security_code = int32u(get_decimal(ascii_security_code));
    image[102] = int8u(security_code & 0xFF);
    image[101] = int8u((security_code >> 8) & 0xFF);
    image[100] = int8u((security_code >> 16) & 0x01);
}

// A pager programmed elsewhere may hold any 24-bit code. It is written out
// whole, never cut to five digits: a cut code could pass for the operator's
// own and so be programmed back as a code the pager never held. The rest of
// the field is NUL, as in every stored field: a shorter code read over a
// longer one leaves none of its digits behind.
void data_to_security_code(char *ascii_security_code, const int8u *image) {
    long security_code = long(image[100]) * 65536 + long(image[101]) * 256 + long(image[102]);
    char text[sizeof(PAGER_INFO::security_code)];
    std::snprintf(text, sizeof text, "%05ld", security_code);
    copy_fixed(ascii_security_code, sizeof text, text, 0, FIXED_NUL_FILL);
}

// 21 bits, most significant first, filling the three bytes each from bit 0
// upward; bits 7..5 of the third byte are written as 0.
void capcode_to_data(int8u code, const char *ascii_capcode, int8u *image) {
    int32u capcode = int32u(get_decimal(ascii_capcode));
    image[3 * code + 2] = switch_bits(int8u((capcode << 3) & 0xFF));
    image[3 * code + 1] = switch_bits(int8u((capcode >> 5) & 0xFF));
    image[3 * code] = switch_bits(int8u((capcode >> 13) & 0xFF));
}

void data_to_capcode(int8u code, char *ascii_capcode, const int8u *image) {
    int32u capcode = (int32u(switch_bits(image[3 * code])) << 13) |
                     (int32u(switch_bits(image[3 * code + 1])) << 5) |
                     (int32u(switch_bits(image[3 * code + 2])) >> 3);
    std::snprintf(ascii_capcode, sizeof(CAPCODE_INFO::capcode), "%07ld", long(capcode));
}

void message_to_data(int8u message, const char *ascii_message, int8u *image) {
    message_block_to_data(TURN_ON_MESSAGES, message, ascii_message, image);
}
void data_to_message(int8u message, char *ascii_message, const int8u *image) {
    data_to_message_block(TURN_ON_MESSAGES, message, ascii_message, image);
}
void user_message_to_data(int8u message, const char *ascii_message, int8u *image) {
    message_block_to_data(USER_MESSAGES, message, ascii_message, image);
}
void data_to_user_message(int8u message, char *ascii_message, const int8u *image) {
    data_to_message_block(USER_MESSAGES, message, ascii_message, image);
}

// Bits 7..4 of byte 112. An empty text or a symbol outside the alphabet
// runs off its end, to position 16, which stores the code of "0".
void user_msg_code_to_data(const char *ascii_message, int8u *image) {
    unsigned position = 0;
    while (position < 16 && INVERTED_USER_MESSAGE[position] != ascii_message[0])
        ++position;
    image[112] = int8u((image[112] & 0x0F) | ((position << 4) & 0xFF));
}

// Only the symbol: the field's second byte stays its terminator.
void data_to_user_msg_code(char *ascii_message, const int8u *image) {
    ascii_message[0] = INVERTED_USER_MESSAGE[image[112] >> 4];
}

void out_of_range_to_data(const char *ascii_flag, int8u *image) {
    flag_to_data(OUT_OF_RANGE, 0, ascii_flag, image);
}
void data_to_out_of_range(char *ascii_flag, const int8u *image) {
    data_to_flag(OUT_OF_RANGE, 0, ascii_flag, image);
}
void baud_rate_to_data(const char *ascii_flag, int8u *image) {
    flag_to_data(BAUD_RATE, 0, ascii_flag, image);
}
void data_to_baud_rate(char *ascii_flag, const int8u *image) {
    data_to_flag(BAUD_RATE, 0, ascii_flag, image);
}
void pocsag_logic_to_data(const char *ascii_flag, int8u *image) {
    flag_to_data(POCSAG_LOGIC, 0, ascii_flag, image);
}
void data_to_pocsag_logic(char *ascii_flag, const int8u *image) {
    data_to_flag(POCSAG_LOGIC, 0, ascii_flag, image);
}
void error_indicator_to_data(const char *ascii_flag, int8u *image) {
    flag_to_data(ERROR_INDICATOR, 0, ascii_flag, image);
}
void data_to_error_indicator(char *ascii_flag, const int8u *image) {
    data_to_flag(ERROR_INDICATOR, 0, ascii_flag, image);
}
void time_select_to_data(const char *ascii_flag, int8u *image) {
    flag_to_data(TIME_SELECT, 0, ascii_flag, image);
}
void data_to_time_select(char *ascii_flag, const int8u *image) {
    data_to_flag(TIME_SELECT, 0, ascii_flag, image);
}
void two_bit_error_to_data(const char *ascii_flag, int8u *image) {
    flag_to_data(TWO_BIT_ERROR, 0, ascii_flag, image);
}
void data_to_two_bit_error(char *ascii_flag, const int8u *image) {
    data_to_flag(TWO_BIT_ERROR, 0, ascii_flag, image);
}
void number_of_beep_to_data(const char *ascii_flag, int8u *image) {
    flag_to_data(NUMBER_OF_BEEP, 0, ascii_flag, image);
}
void data_to_number_of_beep(char *ascii_flag, const int8u *image) {
    data_to_flag(NUMBER_OF_BEEP, 0, ascii_flag, image);
}
void auto_hyphen_to_data(const char *ascii_flag, int8u *image) {
    flag_to_data(AUTO_HYPHEN, 0, ascii_flag, image);
}
void data_to_auto_hyphen(char *ascii_flag, const int8u *image) {
    data_to_flag(AUTO_HYPHEN, 0, ascii_flag, image);
}
void alarm_time_to_data(const char *ascii_flag, int8u *image) {
    flag_to_data(ALARM_TIME, 0, ascii_flag, image);
}
void data_to_alarm_time(char *ascii_flag, const int8u *image) {
    data_to_flag(ALARM_TIME, 0, ascii_flag, image);
}
void tev_select_to_data(const char *ascii_flag, int8u *image) {
    flag_to_data(TEV_SELECT, 0, ascii_flag, image);
}
void data_to_tev_select(char *ascii_flag, const int8u *image) {
    data_to_flag(TEV_SELECT, 0, ascii_flag, image);
}
void eeprom_bit_to_data(const char *ascii_flag, int8u *image) {
    flag_to_data(EEPROM_BIT, 0, ascii_flag, image);
}
void data_to_eeprom_bit(char *ascii_flag, const int8u *image) {
    data_to_flag(EEPROM_BIT, 0, ascii_flag, image);
}
void service_terminate_to_data(const char *ascii_flag, int8u *image) {
    flag_to_data(SERVICE_TERMINATE, 0, ascii_flag, image);
}
void data_to_service_terminate(char *ascii_flag, const int8u *image) {
    data_to_flag(SERVICE_TERMINATE, 0, ascii_flag, image);
}

void capcode_on_to_data(int8u code, const char *ascii_flag, int8u *image) {
    flag_to_data(CAPCODE_ON, code, ascii_flag, image);
}
void data_to_capcode_on(int8u code, char *ascii_flag, const int8u *image) {
    data_to_flag(CAPCODE_ON, code, ascii_flag, image);
}
void capcode_a_to_data(int8u code, const char *ascii_flag, int8u *image) {
    flag_to_data(CAPCODE_A, code, ascii_flag, image);
}
void data_to_capcode_a(int8u code, char *ascii_flag, const int8u *image) {
    data_to_flag(CAPCODE_A, code, ascii_flag, image);
}
void capcode_b_to_data(int8u code, const char *ascii_flag, int8u *image) {
    flag_to_data(CAPCODE_B, code, ascii_flag, image);
}
void data_to_capcode_b(int8u code, char *ascii_flag, const int8u *image) {
    data_to_flag(CAPCODE_B, code, ascii_flag, image);
}
void capcode_c_to_data(int8u code, const char *ascii_flag, int8u *image) {
    flag_to_data(CAPCODE_C, code, ascii_flag, image);
}
void data_to_capcode_c(int8u code, char *ascii_flag, const int8u *image) {
    data_to_flag(CAPCODE_C, code, ascii_flag, image);
}
void capcode_d_to_data(int8u code, const char *ascii_flag, int8u *image) {
    flag_to_data(CAPCODE_D, code, ascii_flag, image);
}
void data_to_capcode_d(int8u code, char *ascii_flag, const int8u *image) {
    data_to_flag(CAPCODE_D, code, ascii_flag, image);
}
