#pragma once
// What the commands share: what the command line asked for, where they
// print and tell, the setup and the records as a command takes them, the
// exchanges with their progress and the programming log's line, the label
// after a programming, and how a save that did not take is told.
#include "base/types.h"
#include "cli/command_table.h"
#include "image/convert.h"
#include "link/vem_io.h"
#include "records/pager_info.h"
#include "records/printer_info.h"
#include "records/records.h"
#include "register/register_log.h"
#include "register/reservations.h"
#include "term/signal_keys.h"

#include <cstdio>
#include <string>
#include <vector>

// What the command line asked for.
struct COMMAND_OPTIONS {
    const COMMAND *command = nullptr;
    const char *operand = nullptr; // NAME, or IMAGE for decode
    std::string name;              // the record that NAME names
    const char *image = nullptr;   // program --image FILE
    long port = 0;                 // --port N; 0: the setup's
    bool verify = false;
    bool quiet = false;
    long capcode = -1;      // log --capcode N, label --capcode N, who N
    long free_from = -1;    // who --free FROM
    std::string record;     // log --record NAME, as the record's name
    std::string since;      // log --since DATE
    unsigned given = 0;     // the options given
    long count = 0;         // run --count N; 0: until the operator ends it
    long step = 8;          // run --step S
    int8u advance[6] = {1}; // run --advance LIST
    std::string serial;     // run --serial FIRST; program, label, who, replace --serial S;
                            // return S
    long serial_step = 1;   // run --serial-step K
    bool reuse_unknown = false;
    bool overwrite = false;         // program --overwrite: over another operator's pager
    bool read_first = false;        // run --read-first: each pager read before it is programmed
    bool same_pager = false;        // program --same-pager: it is the pager that holds the capcodes
    const char *out_file = nullptr; // label --out FILE
    bool individual[6] = {};        // roles --individual LIST
    std::string customer;           // name --customer TEXT; empty: cleared
    const char *name_text = nullptr;     // name NAME --capcode K TEXT; "": cleared
    std::string run;                     // pagers --run NAME, as the record's name
    std::string until;                   // pagers --until DATE
    long long serial_last = -1;          // pagers --serial FROM-TO: TO (FROM in serial); -1: one
    bool wide = false;                   // log, pagers, list, who --wide: every column
    bool csv = false;                    // log, pagers, list, who --csv: CSV on a terminal too
    const char *capcodes_file = nullptr; // run --capcodes FILE: a customer's list of pagers
    bool skip_bad = false;               // run --skip-bad: its rows at fault left out
};

namespace cli {

const int16 VERIFY_ERROR = VEM_VERIFY_ERROR, USER_ABORTED = VEM_USER_ABORTED;

// Where the command prints, where it tells, and where a run takes the
// operator's answers from: command_line's streams.
extern FILE *out;
extern FILE *err;
extern FILE *in;

// Bytes a terminal would not print as they are (control codes, code page
// 437 beyond ASCII) as \xNN; line feeds and tabs too unless they lay out.
std::string escaped(std::string_view text, bool layout);

// Text from outside (pager bytes, record values, file and process names)
// goes to a terminal with its control bytes made visible, so that none of
// it can take the terminal over; to a file or a pipe it goes as it is.
void put_text(FILE *stream, const std::string &text);
// Why put_text's first write to out failed, 0 while none has: stdio keeps
// no reason once the buffer it could not write is gone (a text longer than
// the buffer, onto a full disk), so the end of the command tells this one.
extern int output_error;

// A line of a table: each cell but the last padded to its column's width
// and two spaces, the spaces at its end left off; with its line feed.
std::string table_line(const std::string *cells, const std::size_t *width, int columns);

// A table on a terminal fits this many columns unless --wide asks for all.
const std::size_t TABLE_WIDTH = 80;

// How a column that holds times of the log shows them in the 80 columns.
enum TABLE_TIME : unsigned char {
    TIME_WHOLE,  // as they are
    TIME_MINUTE, // 2027-01-02 16:08 (short_time)
    TIME_DAY,    // 2027-01-02
};
// A column of a table that put_rows prints.
struct TABLE_COLUMN {
    const char *title;
    bool narrow = true;           // in the 80 columns (the others only with --wide)
    bool cut = false;             // may be cut there to fit them
    TABLE_TIME time = TIME_WHOLE; // a time, as they show it
};
// Rows as `log` prints its lines: on a terminal (unless --csv) a table under
// the columns' titles, every cell escaped, that fits 80 columns (the narrow
// columns, cut where they may be, the times shortened) unless --wide; to a
// file or a pipe CSV of every column, its header line header (the titles
// when empty).
void put_rows(const COMMAND_OPTIONS &o, const std::vector<TABLE_COLUMN> &columns,
              const std::vector<std::vector<std::string>> &rows,
              const std::vector<std::string> &header = {});
// The widths fitted to a line of TABLE_WIDTH: while the line is wider, the
// widest column that may be cut gives up a character, none below its
// title's width.
void fit_widths(std::size_t *width, const std::string *titles, const bool *may_cut, int columns);
// A cell in a column of width: one wider is cut, its last character '~'.
std::string cut_cell(const std::string &cell, std::size_t width);
// A time of the log, 2027-01-02T16:08:33+01:00, as a narrow table shows it:
// 2027-01-02 16:08.
std::string short_time(const std::string &time);
// Whether the rows go out as a table: on a terminal, unless --csv.
bool as_table(const COMMAND_OPTIONS &o);

// "norvak: what" and the hint to --help on standard error; EXIT_USAGE.
int usage_error(const std::string &what);

// "norvak: text" on standard error: tell unless --quiet, fail always.
void tell(const COMMAND_OPTIONS &o, const std::string &text);
void fail(const std::string &text);

// Why a file could not be used, as a user says it: a FIFO, a device or a
// socket in a record's or an image's place is refused as no regular file.
std::string reason(int error);

// A DOS path as the output shows it, with '/'.
std::string shown_path(const std::string &path);
// Record NAME's file as the output shows it: data/NAME.dat, in the letter
// case of the file on disk.
std::string record_file(const char *name);

// A text as the table shows it: bytes a terminal would not print as they are
// (control codes, code page 437 beyond ASCII) as \xNN; trim: without its
// trailing spaces.
std::string shown(const char *text, bool trim = false);

// The lines of a record file that were not taken, by number, on standard
// error.
void tell_refused(const std::string &file, const RECORD_READ &read);

// The setup of a command, setup.dat as the program would take it; false
// after telling why not when the file is there but cannot be read: the
// operator's security code is then unknown, and nothing is done.
bool take_setup(PRINTER_INFO &setup, int &status);

// The port of the exchanges: --port, or the setup's I/O port.
int16u exchange_port(const COMMAND_OPTIONS &o, const PRINTER_INFO &setup);

// For the length of a command that talks to the programmer, Ctrl-C (or
// SIGTERM, SIGHUP) is a key: it ends the exchange in progress as a key ends
// it, keeps the next one from sending anything, and never cuts a save short.
struct SIGNALS_AS_KEYS {
    SIGNALS_AS_KEYS() { host_signals_as_keys(true); }
    ~SIGNALS_AS_KEYS() { host_signals_as_keys(false); }
};

// One exchange, with its progress on standard error when that is a terminal.
// One that Ctrl-C ended ends the command as the user asked: User Aborted,
// with what that leaves in the pager when it matters: `midway` when the
// exchange had begun, `at_start` when it sent nothing.
int16 run_exchange(const COMMAND_OPTIONS &o, const char *label, int16 (*exchange)(int8u *, int16u),
                   int8u *image, int16u port, const char *midway = "", const char *at_start = "");

// A log that cannot be written is told and stops nothing: the exit status
// stays the command's.
void tell_unlogged(int error, const std::string &operation);

// The exchange's line in the programming log.
void log_exchange(const LOG_ENTRY &entry);

// The day a label gives.
std::string today();

// The label of a pager just programmed, when the setup asks for labels. One
// that does not come out is a warning: the pager stays programmed and the
// status stays the exchange's. One that does is marked on the register's
// pager (register_pager, when not 0). holder: the pager's own, from a
// customer's list. False when it was asked for and not printed.
bool label_programmed(const COMMAND_OPTIONS &o, const PRINTER_INFO &setup, const char *record,
                      const std::string &what, const PAGER_INFO &pager, const char *serial,
                      int16u port, long long register_pager = 0, const std::string &holder = "");

// The pager on port read as `read` reads it: the exchange, its line in the
// programming log (a read of record `name`, configuring what info holds
// after it) and, when it went through, its 128 bytes kept in a new file of
// data/reads/. info takes what the pager holds; the members the image has no
// place for (the frequency) stay as they were. The exchange's result; kept
// gets the kept copy's name (data\reads\...), or is left empty after telling
// that the read could not be kept. A register that cannot be opened: nothing
// is sent, EXIT_CANNOT_READ.
int16 read_and_keep(const COMMAND_OPTIONS &o, int16u port, const char *name, int8u image[128],
                    PAGER_INFO &info, std::string &kept);

// Why a save did not take, or what it could not keep, told; the status.
int tell_save(const std::string &file, const RECORD_SAVE &save, const std::string &after);

// The image file at path into image; else why not, told with `after` added,
// with the status.
bool take_image(const char *path, const char *after, int8u image[128], int &status);

// What the form's capcode check changes in a record, a line each: the six
// capcodes share one POCSAG frame on the form and in the pager.
std::vector<std::string> frame_changes(const PAGER_INFO &before, const PAGER_INFO &after);

// A text of a setting outside its choices as the record file holds it: a
// key's value without the trailing spaces that the file does not keep
// (normal), a capcode's part in its brackets, spaces and all ([on ]).
std::string setting_text(const NOT_A_CHOICE &setting, const std::string &text);
// Its choices so: "NORMAL, INVERTED", "[ON ], [OFF]".
std::string choices_text(const NOT_A_CHOICE &setting);

// A configuration about to be programmed whose settings are all choices;
// else each setting that is none, told with the file it comes from, then
// that nothing is sent (`after`): the pager would get another value than
// the record says.
bool settings_are_choices(const PAGER_INFO &programmed, const std::string &file,
                          const std::string &after);

// How many letters must change to make one word the other.
std::size_t distance(const std::string &a, const std::string &b);
// The names a typing slip away from word (fewer than 3 letters to change):
// those nearest it, in their order; with any_case in any letter case.
std::vector<std::string> nearest_names(const std::string &word,
                                       const std::vector<std::string> &names, bool any_case);
// The records below data/ as their NAMEs ('\' between folders) in the
// listing's order, folder by folder; not the kept reads.
std::vector<std::string> records_in_data();
// That there is no record NAME, with the nearest ones when there are:
// "no record data/hospitl.dat; did you mean hospital?"
std::string no_record(const char *name);

// Record NAME, when there is one that holds something; else why not, told,
// with the status. Its lines that were not taken are told in any case.
bool take_record(const char *name, PAGER_INFO &record, int &status);

// The roles of record NAME's capcodes as `roles` and `show` tell them:
// "individual 1, shared 2,3 (data/NAME.rol)", with where they came from.
std::string roles_text(const char *name, const PAGER_INFO &record);

// The names kept beside record NAME as `name` and `show` tell them:
// "customer St. Mary's; capcode 1 All staff, capcode 3 Cardiac team
// (data/NAME.nam)", a capcode that is off marked so; "none" when none.
std::string names_text(const char *name, const PAGER_INFO &record);

// What a pager is when its programming ended with result after a write
// block had gone to the programmer: "User Aborted, may be partly programmed".
std::string partly_programmed(int16 result);

// Programs image into the pager on port, reads it back to compare when
// asked, and logs it as entry names it, with what the image configures; the
// exchange's result. With partly (a run, which gives each capcode once):
// whether it did not succeed after a write block had gone to the
// programmer, and then its log line says that the pager may be partly
// programmed in place of the result.
// With the pager's reservation, its entry goes through the register's
// programming_ended, which records what became of the pager.
int16 program_pager(const COMMAND_OPTIONS &o, int8u *image, int16u port, LOG_ENTRY entry,
                    bool *partly = nullptr, const RESERVATION *reservation = nullptr);

// What the read before a programming found in the pager.
struct PAGER_BEFORE {
    int8u bytes[128] = {};
    PAGER_INFO held{};  // what they configure
    std::string copy{}; // where they were kept: data/reads/...
    bool other = false; // one of the operator's own, but another configuration than the one
                        // to be programmed: tell_held_before says where it was kept
};

// Before image is programmed into the pager on port: reads the pager and
// keeps its contents in data/reads/ as a read keeps them, and refuses a
// pager that holds another operator's configuration unless --overwrite, so
// that no pager's settings are programmed over unseen. 0 when the
// programming may go on, with what the pager held in before; else the
// status, told, with nothing programmed: a read that failed is the
// programming's failure in the log (entry), a pager read and then not
// programmed is a read there.
int read_before_programming(const COMMAND_OPTIONS &o, const PRINTER_INFO &setup, const int8u *image,
                            int16u port, const LOG_ENTRY &entry, PAGER_BEFORE &before);
// Where the pager's configuration before was kept, told when it was another.
void tell_held_before(const COMMAND_OPTIONS &o, const PAGER_BEFORE &before);
// A pager read before its programming and then not programmed after all:
// the read it was, in the log, with what entry names.
void log_read_before(const LOG_ENTRY &entry, const PAGER_BEFORE &before);

} // namespace cli
