#pragma once
// The whole pager configuration between a record and a 128-byte image, field
// by field through the codecs of image/vem.h. Without arguments they work on
// the form's record pager_info and image data.
#include "image/vem.h"
#include "records/pager_info.h"

#include <string>
#include <vector>

// Before a pager is programmed. Bytes and bits that no codec owns keep what
// the image held (the last pager read, for the form's); the CHINA / TEV bit is
// always set.
void pager_info_to_data(const PAGER_INFO &info = pager_info, int8u *image = data);

// After a pager has been read. Members without a place in the image keep
// their values.
void data_to_pager_info(const int8u *image = data, PAGER_INFO &info = pager_info);

// A setting of a record that has choices (the form offers them in a list)
// holding none of them. The flag codecs set their bit for any text but the
// clear one, so such a value would reach the pager as another: "normal"
// as INVERTED, "512" as 2400.
struct NOT_A_CHOICE {
    std::string field;      // as the record file names it: "pocsag_logic", "capcode[2] function A"
    const char *label;      // as the form names it: "POCSAG LOGIC"; a capcode's part, its column
    int capcode;            // a capcode's part: the capcode's index 0..5; else -1
    std::string value;      // as the record holds it
    std::string choices[2]; // what the pager gives back for a clear bit and for a set one
};

// Every setting of info with choices that holds none of them, in the order
// of the record file: each capcode's in-use mark and functions A to D, then
// the out-of-range and error indicators, baud rate, beep mode, POCSAG logic
// and alarm time. A choice is its list's text exactly, letter case and
// trailing spaces included, as the form's lists and the record reader give
// it: the one text that the pager gives back as it was programmed.
std::vector<NOT_A_CHOICE> settings_outside_choices(const PAGER_INFO &info);
