#pragma once
// The label of a programmed pager: what it tells, the bytes each printer
// model takes for it, and printing it on the setup's first printer.
#include "print/pdf_label.h"
#include "records/names.h"
#include "records/pager_info.h"
#include "records/printer_info.h"

#include <string>
#include <vector>

// One pager's label.
struct LABEL_INFO {
    const char *record = "";             // the record's name, or the image it came from
    const PAGER_INFO *pager = nullptr;   // what was programmed
    const char *serial = "";             // the serial number a run gave it; empty when none
    std::string date;                    // the day it was programmed, 2026-12-25
    long long pager_id = 0;              // the register's pager it is for; 0 when none
    bool individual[6] = {};             // which capcodes are the pager's own; none: capcode 1
    const RECORD_NAMES *names = nullptr; // the record's customer and capcode names; none: null
    std::string holder{};                // the pager's own holder, a customer's list names it
};

// A text as a label shows it: printable ASCII, anything else as '?', no
// trailing spaces.
std::string label_text(const char *text);
// The label's lines, each plain printable ASCII with no line end: the record,
// its customer when named, each capcode in use with its functions A to D (an
// ON function marked *) and its name when it has one, the pager's holder,
// the frequency, the baud rate, the logic, the serial number and the date.
std::vector<std::string> label_lines(const LABEL_INFO &label);
// A STANDARD printer's bytes: the lines with CR LF, then a form feed.
std::string standard_label(const LABEL_INFO &label);
// An INTERMEC printer's bytes: a label format of the lines and of capcode 1
// as a Code 128 bar code, in the printer's command language, then the
// label's data and the command that prints it.
std::string intermec_label(const LABEL_INFO &label);
// The bytes for a printer model, STANDARD or INTERMEC; empty for another.
std::string label_bytes(const LABEL_INFO &label, const char *model);
// The capcode that a label's bar code carries, which tells the pager from
// the others of its record: its first own capcode in use, else capcode 1;
// empty when that is not in use.
std::string label_bar_code(const LABEL_INFO &label);
// The label as a page for a printer that a driver of the printing service
// drives: its lines and its bar code, on a 4 x 3 inch label (102 x 76 mm).
PDF_LABEL label_page(const LABEL_INFO &label);

// The printer that labels go to: printer 1 of the setup.
const PRINTER_ENTRY &label_printer(const PRINTER_INFO &setup);
// Whether the setup asks for a label after each programming.
bool labels_wanted(const PRINTER_INFO &setup);

struct LABEL_PRINTED {
    bool printed = false;
    std::string where;    // "LPT1 (queue labels, job 12)", "COM2 (/dev/ttyUSB1)"
    std::string problem;  // why not, in words for the operator
    int log_error = 0;    // print_and_log_label: errno of why the log could not be written
    std::string unmarked; // print_and_log_label: why the register does not say the pager has it
};
// Prints the label on the setup's label printer. programmer_port (1 to 4)
// is the port the programmer is on, which a label never goes to.
LABEL_PRINTED print_label(const LABEL_INFO &label, const PRINTER_INFO &setup, int programmer_port);
// print_label, then a line in the programming log of what became of the
// label: the shop can tell which pagers have theirs. A label printed for a
// pager of the register is marked on that pager.
LABEL_PRINTED print_and_log_label(const LABEL_INFO &label, const PRINTER_INFO &setup,
                                  int programmer_port);
