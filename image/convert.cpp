// The whole-record conversion between a pager record and its image.
#include "image/convert.h"
#include "image/vem.h"
#include "records/pager_info.h"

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
