// The whole-record conversion between a pager record and its image.
#include "image/convert.h"
#include "image/vem.h"
#include "records/pager_info.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

// The flag and user message code codecs rewrite single bits of a byte, so the image must be
// initialised before the call. Nothing here writes time_select, two_bit_error or auto_hyphen;
// their bits stay as the image held them.
void pager_info_to_data(const PAGER_INFO &info, int8u *image) {
    security_code_to_data(info.security_code, image);
    for (int8u i = 0; i < 3; ++i)
        message_to_data(i, info.message[i], image);
    // Eight bytes each from byte 60, right behind the last turn-on message: message 4 fills bytes
    // 92 to 99.
    for (int8u i = 0; i < 5; ++i)
        user_message_to_data(i, info.user_message[i], image);
    // Capcode i takes bytes 3 * i to 3 * i + 2 and flag byte 117 + 2 * i; for i = 5 these are 15
    // to 17 and 127, the image's last byte.
    for (int8u i = 0; i < 6; ++i) {
        capcode_to_data(i, info.capcode_info[i].capcode, image);
        capcode_on_to_data(i, info.capcode_info[i].capcode_on, image);
        capcode_a_to_data(i, info.capcode_info[i].capcode_a, image);
        capcode_b_to_data(i, info.capcode_info[i].capcode_b, image);
        capcode_c_to_data(i, info.capcode_info[i].capcode_c, image);
        capcode_d_to_data(i, info.capcode_info[i].capcode_d, image);
    }
    out_of_range_to_data(info.out_of_range, image);
    error_indicator_to_data(info.error_indicator, image);
    baud_rate_to_data(info.baud_rate, image);
    number_of_beep_to_data(info.number_of_beep, image);
    pocsag_logic_to_data(info.pocsag_logic, image);
    alarm_time_to_data(info.alarm_time, image);
    // Programming always selects TEV.
    tev_select_to_data("TEV  ", image);
    // Replaces only the upper half of byte 112, so the alarm time and TEV bits just stored there
    // survive: "U", at position 11, gives 0xB0 plus the old low half.
    user_msg_code_to_data(info.user_msg_code, image);
}

void data_to_pager_info(const int8u *image, PAGER_INFO &info) {
    data_to_security_code(info.security_code, image);
    for (int8u i = 0; i < 3; ++i)
        data_to_message(i, info.message[i], image);
    for (int8u i = 0; i < 5; ++i)
        data_to_user_message(i, info.user_message[i], image);
    for (int8u i = 0; i < 6; ++i) {
        // Always seven digits, zero-filled: 21 bits reach at most 2097151.
        data_to_capcode(i, info.capcode_info[i].capcode, image);
        data_to_capcode_on(i, info.capcode_info[i].capcode_on, image);
        data_to_capcode_a(i, info.capcode_info[i].capcode_a, image);
        data_to_capcode_b(i, info.capcode_info[i].capcode_b, image);
        data_to_capcode_c(i, info.capcode_info[i].capcode_c, image);
        data_to_capcode_d(i, info.capcode_info[i].capcode_d, image);
    }
    data_to_out_of_range(info.out_of_range, image);
    data_to_error_indicator(info.error_indicator, image);
    // A flag comes back as one of its two table texts, whatever text had set it.
    data_to_baud_rate(info.baud_rate, image);
    data_to_number_of_beep(info.number_of_beep, image);
    data_to_pocsag_logic(info.pocsag_logic, image);
    data_to_alarm_time(info.alarm_time, image);
    // The CHINA / TEV bit read from a pager has no field and is not shown.
    data_to_user_msg_code(info.user_msg_code, image);
}

namespace {

// A setting with choices and its codec pair, through which the choices are
// known: what the pager gives back for a clear bit and for a set one. A
// capcode's part is converted as capcode 0's, in an image of its own.
struct CHOICE_SETTING {
    const char *name;   // the record file's key; for a capcode's part, the part
    const char *label;  // the form's caption; for a capcode's part, its column
    std::size_t offset; // of the member in PAGER_INFO; for a capcode's part, in CAPCODE_INFO
    std::size_t width;
    void (*to_data)(const char *text, int8u *image);
    void (*from_data)(char *text, const int8u *image);
};

#define SETTING(name, label, member)                                                               \
    {                                                                                              \
        name, label, offsetof(PAGER_INFO, member), sizeof(PAGER_INFO::member),                     \
            [](const char *text, int8u *image) { member##_to_data(text, image); },                 \
            [](char *text, const int8u *image) { data_to_##member(text, image); }                  \
    }
#define CAPCODE_PART(name, label, member)                                                          \
    {                                                                                              \
        name, label, offsetof(CAPCODE_INFO, member), sizeof(CAPCODE_INFO::member),                 \
            [](const char *text, int8u *image) { member##_to_data(0, text, image); },              \
            [](char *text, const int8u *image) { data_to_##member(0, text, image); }               \
    }

const CHOICE_SETTING CAPCODE_PARTS[] = {
    CAPCODE_PART("in-use mark", "ON", capcode_on), CAPCODE_PART("function A", "A", capcode_a),
    CAPCODE_PART("function B", "B", capcode_b),    CAPCODE_PART("function C", "C", capcode_c),
    CAPCODE_PART("function D", "D", capcode_d),
};
const CHOICE_SETTING SETTINGS[] = {
    SETTING("oor_indicator", "OUT OF RANGE", out_of_range),
    SETTING("error_indicator", "ERROR INDICATOR", error_indicator),
    SETTING("pocsag_baud", "BAUD RATE", baud_rate),
    SETTING("number_of_beep", "BEEP MODE", number_of_beep),
    SETTING("pocsag_logic", "POCSAG LOGIC", pocsag_logic),
    SETTING("alarm_time", "ALARM TIME", alarm_time),
};
#undef CAPCODE_PART
#undef SETTING

// The text the pager gives back for an image of `fill` bytes.
std::string given_back(const CHOICE_SETTING &setting, int8u fill) {
    int8u image[128];
    std::memset(image, fill, sizeof image);
    char text[16];
    setting.from_data(text, image);
    return text;
}

// The setting's value is a choice when the pager gives it back as it was
// programmed; otherwise it is told, with the choices.
void check_choice(const CHOICE_SETTING &setting, const char *member, const std::string &field,
                  int capcode, std::vector<NOT_A_CHOICE> &outside) {
    std::string value(member, std::find(member, member + setting.width, '\0'));
    int8u image[128] = {};
    setting.to_data(value.c_str(), image);
    char back[16];
    setting.from_data(back, image);
    if (value == back) return;
    outside.push_back({field,
                       setting.label,
                       capcode,
                       value,
                       {given_back(setting, 0x00), given_back(setting, 0xFF)}});
}

} // namespace

std::vector<NOT_A_CHOICE> settings_outside_choices(const PAGER_INFO &info) {
    std::vector<NOT_A_CHOICE> outside;
    for (int i = 0; i < 6; ++i)
        for (const CHOICE_SETTING &part : CAPCODE_PARTS)
            check_choice(part, reinterpret_cast<const char *>(&info.capcode_info[i]) + part.offset,
                         "capcode[" + std::to_string(i) + "] " + part.name, i, outside);
    for (const CHOICE_SETTING &setting : SETTINGS)
        check_choice(setting, reinterpret_cast<const char *>(&info) + setting.offset, setting.name,
                     -1, outside);
    return outside;
}
