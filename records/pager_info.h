#pragma once
// The text form of one pager configuration: every setting held as a short,
// NUL-terminated text in a field of fixed width (the width counts the NUL).
#include "base/types.h"

#include <cstddef>

struct CAPCODE_INFO {
    char capcode[8];
    char capcode_on[2];
    char capcode_a[4];
    char capcode_b[4];
    char capcode_c[4];
    char capcode_d[4];
};

// A capcode place is in use when its mark is the check mark.
inline bool capcode_in_use(const CAPCODE_INFO &c) {
    return c.capcode_on[0] == '\xFB' && c.capcode_on[1] == 0;
}

struct PAGER_INFO {
    int32u programmer_version_number;
    // Wide enough for every code the image's three bytes can hold (up to
    // 16777215), so a pager programmed elsewhere keeps its real code.
    char security_code[10];
    char frequency[9];
    char message[3][13];
    char user_message[5][9];
    CAPCODE_INFO capcode_info[6];
    char out_of_range[5];
    char baud_rate[5];
    char pocsag_logic[9];
    char error_indicator[4];
    char time_select[3];
    char two_bit_error[8];
    char number_of_beep[7];
    char auto_hyphen[4];
    char alarm_time[3];
    char user_msg_code[2];
    char display_mode[4];
    char terminate[4];
    char capcode_increment[4];
    char serial_number_increment[4];
    char month[2];
    char year[2];
    char warranty[2];
    char data_speed[2];
    char prod_code[4];
    char serial_number[7];
};

// The pager configuration on the editor form, loaded from and saved to its
// record file, converted to and from the data image.
extern PAGER_INFO pager_info;

static_assert(sizeof(CAPCODE_INFO) == 26);
static_assert(offsetof(PAGER_INFO, security_code) == 4);
static_assert(offsetof(PAGER_INFO, frequency) == 14);
static_assert(offsetof(PAGER_INFO, capcode_info) == 107);
static_assert(offsetof(PAGER_INFO, out_of_range) == 263);
static_assert(offsetof(PAGER_INFO, serial_number) == 341);
static_assert(sizeof(PAGER_INFO) == 348);
