#pragma once
// The codecs of the pager's 128-byte data image `data`: each pair converts one
// setting between its text in a PAGER_INFO field and its bytes or bits in a
// 128-byte image (the form's, `data`, unless another is given), and touches
// nothing else. A text parameter points at the field; a
// data_to_ codec writes the text and its terminator and never more than the
// field's width, whatever the image holds. Indexes are not range-checked: the
// callers pass capcodes 0..5, turn-on messages 0..2 and user messages 0..4.
#include "base/types.h"

// The pager's 128-byte data image: filled by a read, sent by a programming.
extern int8u data[128];

// The user message code alphabet; a symbol's position is its 4-bit code.
extern const char *INVERTED_USER_MESSAGE;

// The byte with its bit order reversed.
int8u switch_bits(int8u bits);

void security_code_to_data(const char *ascii_security_code, int8u *image = data);
void data_to_security_code(char *ascii_security_code, const int8u *image = data);

void capcode_to_data(int8u code, const char *ascii_capcode, int8u *image = data);
void data_to_capcode(int8u code, char *ascii_capcode, const int8u *image = data);

void message_to_data(int8u message, const char *ascii_message, int8u *image = data);
void data_to_message(int8u message, char *ascii_message, const int8u *image = data);

void user_message_to_data(int8u message, const char *ascii_message, int8u *image = data);
void data_to_user_message(int8u message, char *ascii_message, const int8u *image = data);

void user_msg_code_to_data(const char *ascii_message, int8u *image = data);
void data_to_user_msg_code(char *ascii_message, const int8u *image = data);

// One-bit settings. A _to_data codec clears the bit for the setting's clear
// text ("OFF", "1200", ...) and sets it for any other text.
void out_of_range_to_data(const char *ascii_flag, int8u *image = data);
void data_to_out_of_range(char *ascii_flag, const int8u *image = data);
void baud_rate_to_data(const char *ascii_flag, int8u *image = data);
void data_to_baud_rate(char *ascii_flag, const int8u *image = data);
void pocsag_logic_to_data(const char *ascii_flag, int8u *image = data);
void data_to_pocsag_logic(char *ascii_flag, const int8u *image = data);
void error_indicator_to_data(const char *ascii_flag, int8u *image = data);
void data_to_error_indicator(char *ascii_flag, const int8u *image = data);
void time_select_to_data(const char *ascii_flag, int8u *image = data);
void data_to_time_select(char *ascii_flag, const int8u *image = data);
void two_bit_error_to_data(const char *ascii_flag, int8u *image = data);
void data_to_two_bit_error(char *ascii_flag, const int8u *image = data);
void number_of_beep_to_data(const char *ascii_flag, int8u *image = data);
void data_to_number_of_beep(char *ascii_flag, const int8u *image = data);
void auto_hyphen_to_data(const char *ascii_flag, int8u *image = data);
void data_to_auto_hyphen(char *ascii_flag, const int8u *image = data);
void alarm_time_to_data(const char *ascii_flag, int8u *image = data);
void data_to_alarm_time(char *ascii_flag, const int8u *image = data);
// These three have no PAGER_INFO field: the caller's field holds at least 6
// (CHINA / TEV), 12 (EEPROM) and 4 (service terminate) bytes.
void tev_select_to_data(const char *ascii_flag, int8u *image = data);
void data_to_tev_select(char *ascii_flag, const int8u *image = data);
void eeprom_bit_to_data(const char *ascii_flag, int8u *image = data);
void data_to_eeprom_bit(char *ascii_flag, const int8u *image = data);
void service_terminate_to_data(const char *ascii_flag, int8u *image = data);
void data_to_service_terminate(char *ascii_flag, const int8u *image = data);

// The five flags of each capcode, in byte 117 + 2 * code.
void capcode_on_to_data(int8u code, const char *ascii_flag, int8u *image = data);
void data_to_capcode_on(int8u code, char *ascii_flag, const int8u *image = data);
void capcode_a_to_data(int8u code, const char *ascii_flag, int8u *image = data);
void data_to_capcode_a(int8u code, char *ascii_flag, const int8u *image = data);
void capcode_b_to_data(int8u code, const char *ascii_flag, int8u *image = data);
void data_to_capcode_b(int8u code, char *ascii_flag, const int8u *image = data);
void capcode_c_to_data(int8u code, const char *ascii_flag, int8u *image = data);
void data_to_capcode_c(int8u code, char *ascii_flag, const int8u *image = data);
void capcode_d_to_data(int8u code, const char *ascii_flag, int8u *image = data);
void data_to_capcode_d(int8u code, char *ascii_flag, const int8u *image = data);
