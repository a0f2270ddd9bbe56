#pragma once
// The pager record and its file, and the editor form.
#include "records/pager_info.h"
#include "records/printer_info.h"
#include "records/records.h"
#include "runs/production_run.h"

#include <cstdio>
#include <string>

// The name of the current pager record, without folder and extension.
extern char file_name[120];

// The form's record: data\NAME.dat into pager_info, and pager_info saved
// there. A record that does not exist yet gets the defaults with the setup's
// security code. A save under the name last read or saved never writes over
// the file when another program changed it meanwhile.
void read_pager(const char *name);
// Starts reading record NAME on a thread of its own when its file is large
// (a damaged one, say), so that it is read while the start reads setup.dat;
// the next read_pager of NAME takes what that read found. Nothing for a
// record of normal size, which is read sooner than a thread is started, nor
// while another read ahead is not taken yet: false then.
bool read_pager_ahead(const char *name);
// True when the record is safely on disk under its name.
bool write_pager(const char *name);

// Any pager record. The defaults of a new record into info.
void pager_defaults(PAGER_INFO &info);
// The defaults, then what the record file data\NAME.dat holds; with bytes,
// the file's bytes as they were read go there too.
RECORD_READ read_pager_record(PAGER_INFO &info, const char *name, std::string *bytes = nullptr);
// Record NAME as its file is named on disk: RET1 over data\ret1.dat is
// ret1, and its folders too (sub\x over data\Sub\x.dat is Sub\x); NAME as
// given where no file or folder has it. A name in another letter case names
// the record that is there, never a second one.
std::string record_name_on_disk(const char *name);
// Saves info as data\NAME.dat, the version before kept as data\NAME.old.
// Never over a file that cannot be read, nor, with `expected`, over one
// that changed since it was read as that.
RECORD_SAVE write_pager_record(const PAGER_INFO &info, const char *name,
                               const RECORD_STAMP *expected = nullptr);
// While the form's record pager_info holds a pager's read that no save has
// made a record yet: from a read (take_read, with the name of the read's
// kept copy, data\reads\...img, or none) until read_pager or a save by
// write_pager that goes through. read_kept is that name, empty when none.
void take_read(const char *kept);
bool holds_read();
const char *read_kept();
// The data file of the record NAME: data\NAME.dat.
std::string pager_record_file(const char *name);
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

// The texts of the form's fields, each a buffer of the field's width and a
// terminator, and the frame number shown beside each capcode.
struct FORM_TEXTS {
    char security[6];
    char frequency[9];
    char message[3][13];
    char user_message[5][9];
    char capcode[6][8];
    char capcode_on[6][2];
    char function[6][4][4]; // A to D of each capcode
    char out_of_range[4];
    char error_indicator[4];
    char baud_rate[5];
    char number_of_beep[7];
    char pocsag_logic[9];
    char alarm_time[3];
    char user_msg_code[2];
    char frame[6][2];
    // The out-of-range value of a hand-edited file may be one character
    // longer than its field: the field shows it cut, and the record keeps
    // its own value unless the user changes the setting.
    int8u out_of_range_edited;
};
// A record into field texts as the form shows it (the code masked unless
// my_pager), and field texts back into a record as the form keeps it.
void texts_from_record(FORM_TEXTS &texts, const PAGER_INFO &record, int8u my_pager);
void texts_to_record(const FORM_TEXTS &texts, PAGER_INFO &record, int8u my_pager);
// The capcode rule on field texts and their record: the six capcodes into
// the frame of the one of field selection. shown, if given, redraws a field
// it changed. 1 when it changed the record.
int8u frame_capcodes(FORM_TEXTS &texts, PAGER_INFO &record, int8u selection,
                     void (*shown)(int8u field));
// What F6 converts and sends on a form just opened on record: the record
// after the form's capcode check and, when that changed it and it is the
// operator's own, after its fields are taken back into it.
PAGER_INFO record_as_programmed(const PAGER_INFO &record, const PRINTER_INFO &setup);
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
// True when the record on the form is the operator's own, which alone is
// programmed; else false after the tone and "Security Code Mismatch !".
bool programmable();
// True when the pager was programmed. Before any byte goes to it, the
// record's individual capcodes are reserved for it in the register: one
// that another pager holds, or a register that cannot be used, programs
// nothing (the window tells why). With the setup's print labels at YES,
// its label then goes to printer 1.
bool write_vem_pager();
// F7's pager of the record's run, its capcodes reserved by the run: its
// configuration (the record with its place's capcodes and serial number)
// converted into data and programmed as write_vem_pager does, once
// programmable() said yes, logged as a run's pager with its serial number
// and its reservation ended, its label showing it. The exchange's result;
// partly: it failed after the programmer had begun to answer, so the pager
// may hold part of it.
int16 write_run_pager(const RUN_PAGER &pager, bool &partly);
// A register that cannot be read or written programs (or reads) nothing:
// the tone and "Register Not Open !" with the last words of why at once,
// why in full when the program ends, with what was not done (after).
void tell_no_register(const std::string &why,
                      const char *after = "no pager was programmed without it");
// A log that cannot be written stops nothing: the tone tells it at once and
// the reason comes when the program ends.
void tell_log_unwritten(int error);
// Why the label of the last programming was not printed; empty when it was,
// or when none was asked for.
const std::string &last_label_problem();
// A message in the commands' window until a key is pressed, with a second
// line when one is given (cut to the window's width); the caller sounds the
// tone.
void tell_message(const char *text, const char *second = "");

// The lines of the record file of info, as a save writes them.
void print_pager(const PAGER_INFO &info, FILE *stream);
