#pragma once
// The names the shop keeps beside a record for its customer: a customer
// line and a name for each capcode ("All staff", "Cardiac team"), which the
// labels and the lists of pagers print. They are kept in data\NAME.nam, in
// the record files' own format, so the record file stays as it is.
#include "records/records.h"

#include <cstddef>
#include <string>

extern const RECORD_FILES NAME_FILES; // NAME.nam, its backup NAME.nmb

// The longest names, so that each fits its label line: the customer after
// its title, a capcode's name after the capcode and its functions.
const std::size_t CUSTOMER_LENGTH = 49;
const std::size_t CAPCODE_NAME_LENGTH = 28;
// A pager's own holder (a customer's list names it), on a line of its own;
// short enough for the line that keeps it beside its capcode and serial.
const std::size_t HOLDER_LENGTH = 40;

// A record's names; an empty one is not set.
struct RECORD_NAMES {
    std::string customer;
    std::string capcode[6]; // capcode 1 to 6 at 0 to 5
};

// data\NAME.nam into names (all empty before it is read); read.file tells
// whether it is there. A file that is there but not as written gets its
// fault in *why (empty when it is sound).
RECORD_READ read_names(RECORD_NAMES &names, const char *name, std::string *why = nullptr);
// names saved as data\NAME.nam, the version before kept as its backup; not
// over a file that is no longer as `expected` (read_names's stamp) says.
RECORD_SAVE write_names(const RECORD_NAMES &names, const char *name,
                        const RECORD_STAMP *expected = nullptr);

// Record NAME's names as they stand: all empty when data\NAME.nam is not
// there or cannot be taken.
RECORD_NAMES record_names(const char *name);

// Why text cannot be a name of at most `longest` bytes (empty when it
// can): a control byte, a bracket (the file's own) or a byte that ends the
// file when it is read, or too long.
std::string name_fault(const std::string &text, std::size_t longest);
