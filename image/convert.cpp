// The whole-record conversion between pager_info and the data image.
#include "image/convert.h"
#include "image/vem.h"
#include "records/pager_info.h"

void pager_info_to_data() {
    PAGER_INFO &info = pager_info;
    security_code_to_data(info.security_code);
    for (int8u i = 0; i < 3; ++i)
        message_to_data(i, info.message[i]);
    for (int8u i = 0; i < 5; ++i)
        user_message_to_data(i, info.user_message[i]);
    for (int8u i = 0; i < 6; ++i) {
        capcode_to_data(i, info.capcode_info[i].capcode);
        capcode_on_to_data(i, info.capcode_info[i].capcode_on);
        capcode_a_to_data(i, info.capcode_info[i].capcode_a);
        capcode_b_to_data(i, info.capcode_info[i].capcode_b);
        capcode_c_to_data(i, info.capcode_info[i].capcode_c);
        capcode_d_to_data(i, info.capcode_info[i].capcode_d);
    }
    out_of_range_to_data(info.out_of_range);
    error_indicator_to_data(info.error_indicator);
    baud_rate_to_data(info.baud_rate);
    number_of_beep_to_data(info.number_of_beep);
    pocsag_logic_to_data(info.pocsag_logic);
    alarm_time_to_data(info.alarm_time);
    // Programming always selects TEV.
    tev_select_to_data("TEV  ");
    user_msg_code_to_data(info.user_msg_code);
}

void data_to_pager_info() {
    PAGER_INFO &info = pager_info;
    data_to_security_code(info.security_code);
    for (int8u i = 0; i < 3; ++i)
        data_to_message(i, info.message[i]);
    for (int8u i = 0; i < 5; ++i)
        data_to_user_message(i, info.user_message[i]);
    for (int8u i = 0; i < 6; ++i) {
        data_to_capcode(i, info.capcode_info[i].capcode);
        data_to_capcode_on(i, info.capcode_info[i].capcode_on);
        data_to_capcode_a(i, info.capcode_info[i].capcode_a);
        data_to_capcode_b(i, info.capcode_info[i].capcode_b);
        data_to_capcode_c(i, info.capcode_info[i].capcode_c);
        data_to_capcode_d(i, info.capcode_info[i].capcode_d);
    }
    data_to_out_of_range(info.out_of_range);
    data_to_error_indicator(info.error_indicator);
    data_to_baud_rate(info.baud_rate);
    data_to_number_of_beep(info.number_of_beep);
    data_to_pocsag_logic(info.pocsag_logic);
    data_to_alarm_time(info.alarm_time);
    // The CHINA / TEV bit read from a pager has no field and is not shown.
    data_to_user_msg_code(info.user_msg_code);
}
