#pragma once
// Record files: text files of keyed values with one backup generation.
#include "base/types.h"
#include "files/file_guard.h"
#include "records/readers.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// A record is named by a path without extension (data\default, setup); its
// data file is NAME.dat, its backup NAME.old. Records kept beside them (a
// run's progress) name extensions of their own.
struct RECORD_FILES {
    const char *data;   // ".dat"
    const char *backup; // ".old"
};
extern const RECORD_FILES DAT_FILES;

// A text stream on the data file, or none (errno tells why).
FILE *read_db(const char *file, const RECORD_FILES &files = DAT_FILES);
// A text stream on which the new contents of the data file are written; none
// when it cannot be (errno tells why). The data file and the backup change
// only in close_db.
FILE *write_db(const char *file, const RECORD_FILES &files = DAT_FILES);
// Ends a save begun by write_db: when everything written is safely on disk,
// the data file becomes the backup and the new contents the data file. A
// failure leaves both files as they were. The first save of a record (there
// was nothing to keep as the backup) and a backup that cannot be made (a
// folder of that name, for one; the previous version is lost) still write the
// data file. True when the data file holds the new contents. Nothing here
// sounds a tone: the screens sound what the results tell (ui/alert.h).
bool close_db(FILE *handle);

// What a record's data file was when it was read or last saved: a save
// writes over it only while it is still that.
using RECORD_STAMP = DOS_STAMP;

// What became of a save.
struct RECORD_SAVE {
    bool saved = false;       // the new version is safely on disk under the record's name
    int error = 0;            // errno when it is not
    bool changed = false;     // not saved: the file changed on disk since it was read or saved
    bool unreadable = false;  // not saved: the file there cannot be read, so it is not replaced
    bool backup_kept = false; // the version before it is now the backup
    int backup_error = 0;     // errno when not: ENOENT when there was no version before
    RECORD_STAMP stamp;       // the file as this save left it
    // Not saved because another program held the folder's save lock all the
    // while the save waited (error EWOULDBLOCK): that program's process, 0
    // when the kernel does not tell it.
    int lock_holder = 0;
};
// close_db, telling what became of the save and why.
RECORD_SAVE commit_db(FILE *handle);
// A save that write_db could not even begin: errno tells why.
RECORD_SAVE save_not_begun();

// Saves a record as the data file of the record named file: print writes its
// lines. Saves of one folder hold its lock, so they never interleave across
// programs. A data file there that cannot be read is never written over; nor
// is one that is no longer what `expected` says (as the caller read or last
// saved it), when given.
RECORD_SAVE save_record(const char *file, void (*print)(const void *record, FILE *stream),
                        const void *record, const RECORD_STAMP *expected,
                        const RECORD_FILES &files = DAT_FILES);

// What became of reading a record.
enum RECORD_FILE : int8u {
    RECORD_OPENED,     // read to its end
    RECORD_MISSING,    // no such file: the record keeps its defaults
    RECORD_UNREADABLE, // there, but it could not be opened or read to its end
};
// A line that was refused: an unknown keyword, a key outside
// the record's block, an index out of range.
struct REFUSED_LINE {
    int32u number;    // counted from 1
    std::string text; // as read, up to the line buffer's 79 characters
};
struct RECORD_READ {
    RECORD_FILE file = RECORD_MISSING;
    bool open_failed = false; // the data file could not be opened at all
    int error = 0;            // errno when missing or unreadable
    int32u keys = 0;          // key lines whose values were taken
    // The refused lines in order, the first REFUSED_LINES_KEPT of them, and
    // how many there were in all.
    std::vector<REFUSED_LINE> refused;
    int32u refusals = 0;
    // The line of the last "end" that closed a block of the reader's own
    // section; 0 when none did (a file cut off before it, say).
    int32u block_end = 0;
    RECORD_STAMP stamp; // the data file as it was read
};
const std::size_t REFUSED_LINES_KEPT = 100;

// The separator sets of every record line.
extern const char *KEYWORD_SEPARATORS; // keywords, plain values, indexes
extern const char *TEXT_SEPARATORS;    // values that may hold spaces

// One keyword of a record reader. action 0 is begin, 1 end, 10 and up a key
// of the reader; type 0 takes the value with the keyword separators, type 1
// with the text separators.
struct TOKEN_ENTRY {
    const char *token;
    int8u action;
    int8u type;
};

// The reader's state while it reads a file.
struct READER_STATE {
    char temp_block[80];   // the current line, cut into tokens
    char line[80];         // the current line as read
    char *token_ptr;       // the current token
    char *rest;            // where the next token of the line starts
    int8u accept_commands; // inside a block of the reader's own section
    void *record;          // the record being filled
    int32u line_number;
    RECORD_READ *report;
};

// Counts a bad line of the file being read, and keeps the first of them.
void refuse_line(READER_STATE *reader);

// The next token of the current line: separators in front are skipped and
// the token ends at the next one. None at the end of the line.
char *next_token(READER_STATE *reader, const char *separators);

// Stores the value of a key (the token in reader->token_ptr; further tokens
// through next_token) into the field of reader->record that action names.
using STORE_ACTION = void (*)(READER_STATE *reader, int8u action);

// One kind of record: its keyword table (count entries, the first two begin
// and end), its section and the store action of its keys.
struct RECORD_KIND {
    const TOKEN_ENTRY *tokens;
    int16u count;
    const char *section;
    STORE_ACTION store;
};

// Reads the data file of the record named file into record: the lines inside
// a block "begin SECTION" ... "end" whose keywords are in the kind's table go
// to its store action; unknown keywords, keys outside the block and bad
// indexes are refused. The caller sets the defaults first; a missing or
// unreadable file leaves them. With bytes, the file's bytes as they were read
// (those its stamp is of) go there too.
RECORD_READ read_record(const char *file, const RECORD_KIND &kind, void *record,
                        const RECORD_FILES &files = DAT_FILES, std::string *bytes = nullptr);
// Why a file that read_record read was not taken whole, for a message: the
// reason it could not be read, its first line refused ("line 7 not taken"),
// else stored, the first fault its store action found; "" for none (a
// missing file is none).
std::string read_fault(const RECORD_READ &read, const std::string &stored);

// A fixed text field of a record: the key's action that fills it (0 for the
// parts of an indexed entry), where it lies, its width with the terminator,
// the length to which a stored value is padded with spaces, its default.
struct FIELD {
    int8u action;
    std::size_t offset;
    int16u width;
    int16u pad;
    const char *initial;
};

// Copies value into the field of record cut to its width less one, pads it
// with spaces and fills the rest with NUL bytes.
void store_field(void *record, const FIELD *field, const char *value);
// Stores the value in reader->token_ptr into the field of reader->record
// that action names, of count.
void store_key(READER_STATE *reader, const FIELD *fields, int16u count, int8u action);
// Sets each of the count fields of record to its default.
void set_defaults(void *record, const FIELD *fields, int16u count);
// The field that action fills, of count; none when no field has it.
const FIELD *find_field(const FIELD *fields, int16u count, int8u action);

// An indexed key: the value is the index of one of count entries of stride
// bytes from offset in reader->record (refused and nothing stored when out of
// range); the
// further tokens of the line, cut at separators, fill that entry's fields in
// order until one is missing.
void store_indexed(READER_STATE *reader, std::size_t offset, int16u count, std::size_t stride,
                   const FIELD *fields, int16u field_count, const char *separators);
