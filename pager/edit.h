#pragma once
// The pager record and its file, and the editor form.
#include "records/pager_info.h"
#include "records/records.h"

#include <cstdio>

// The name of the current pager record, without folder and extension.
extern char file_name[120];

// The form's record: data\NAME.dat into pager_info, and pager_info saved
// there. A record that does not exist yet gets the defaults with the setup's
// security code. A save under the name last read or saved never writes over
// the file when another program changed it meanwhile.
void read_pager(const char *name);
// True when the record is safely on disk under its name.
bool write_pager(const char *name);

// Any pager record. The defaults of a new record into info.
void pager_defaults(PAGER_INFO &info);
// The defaults, then what the record file data\NAME.dat holds, or what the
// open stream holds (read to its end, left open).
RECORD_READ read_pager_record(PAGER_INFO &info, const char *name);
RECORD_READ read_pager_stream(PAGER_INFO &info, FILE *stream);
// Saves info as data\NAME.dat, the version before kept as data\NAME.old.
// Never over a file that cannot be read, nor, with `expected`, over one
// that changed since it was read as that.
RECORD_SAVE write_pager_record(const PAGER_INFO &info, const char *name,
                               const RECORD_STAMP *expected = nullptr);
// What became of the form's last save (write_pager): why it failed.
const RECORD_SAVE &last_pager_save();

// The editor form: runs until Esc.
void edit_pager();
// 1 while the record on the form is the operator's own (its security code is
// the setup's); set by the form as it fills its fields.
extern int8u MY_PAGER;
// pager_info into the form's fields (setting MY_PAGER), and back.
void get_pager_info();
void put_pager_info();
// 1 for the capcode fields 10, 16, 22, 28, 34 and 40.
int8u capcode_selection(int8 selection);
// Moves the six capcodes into the frame of the capcode of field selection,
// in place of unused ones (below 8) the lowest capcode of the first used
// capcode's frame; redraws what it changes. Returns 1.
int8u check_capcode(int8u selection);
// The form's 76 window lines (fields 0 to 52, labels, frame cells), kept
// inside the form; tests read the field texts through this.
struct ELEMENT;
extern ELEMENT *const EDIT_FORM_LINES;

// The read and program commands of the form, through the programmer on the
// port that the setup's I/O port names (1 to 4).
int8u get_com_port();
// The port number 1 to 4 of an I/O port text COM1 to COM4; 0 for any other.
int8u io_port_number(const char *io_port);
int16 read_vem_pager();
// True when the pager was programmed.
bool write_vem_pager();
// A message in the commands' window until a key is pressed; the caller
// sounds the tone.
void tell_message(const char *text);

// The lines of the record file of info, as a save writes them.
void print_pager(const PAGER_INFO &info, FILE *stream);
// Whether the record file data\NAME.dat is there to be read.
bool pager_file_exists(const char *name);
