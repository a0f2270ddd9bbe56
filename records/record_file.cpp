// The record-file layer: opening a record's data file, saving it with one
// backup generation, and the reading procedure that every record reader
// runs with its own keyword table.
#include "files/dosfile.h"
#include "records/fixed_text.h"
#include "records/records.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

const char *KEYWORD_SEPARATORS = "= ,\t[];#";
const char *TEXT_SEPARATORS = "=#\t;";
const RECORD_FILES DAT_FILES = {".dat", ".old"};

namespace {

// NAME plus extension; false when it does not fit.
bool record_path(char *path, std::size_t size, const char *file, const char *extension) {
    int length = std::snprintf(path, size, "%s%s", file, extension);
    return length >= 0 && std::size_t(length) < size;
}

// Letter case as the locale has it, looked up: a damaged file has a line
// to compare with every keyword at each few hundred bytes.
struct LOWER_CASE {
    unsigned char of[256];
    LOWER_CASE() {
        for (int c = 0; c < 256; ++c)
            of[c] = (unsigned char)std::tolower(c);
    }
};

bool same_text(const LOWER_CASE &lower, const char *a, const char *b) {
    for (; *a && *b; ++a, ++b)
        if (lower.of[(unsigned char)*a] != lower.of[(unsigned char)*b]) return false;
    return *a == *b;
}

} // namespace

FILE *read_db(const char *file, const RECORD_FILES &files) {
    char path[160];
    FILE *handle = nullptr;
    errno = ENAMETOOLONG;
    if (record_path(path, sizeof path, file, files.data)) handle = dos_fopen(path, "r");
    return handle;
}

FILE *write_db(const char *file, const RECORD_FILES &files) {
    char path[160], backup[160];
    FILE *handle = nullptr;
    errno = ENAMETOOLONG;
    if (!record_path(path, sizeof path, file, files.data)) return nullptr;
    // The data file is found whatever its letter case; the backup goes
    // beside it under its name as it is on disk (data\RET1 over ret1.dat
    // keeps ret1.old), so that one record is never two names.
    std::string real = dos_host_path(path);
    std::size_t extension = std::strlen(files.data);
    bool ends = real.size() > extension &&
                same_text(LOWER_CASE(), real.c_str() + real.size() - extension, files.data);
    std::string stem = ends ? real.substr(0, real.size() - extension) : std::string(file);
    if (record_path(backup, sizeof backup, stem.c_str(), files.backup))
        handle = dos_fopen_replace(path, backup, "w");
    return handle;
}

RECORD_SAVE commit_db(FILE *handle) {
    RECORD_SAVE save;
    int result = dos_commit(handle, &save.error, &save.backup_error);
    save.saved = result != DOS_COMMIT_FAILED;
    save.backup_kept = result == DOS_COMMIT_REPLACED;
    return save;
}

bool close_db(FILE *handle) {
    return commit_db(handle).saved;
}

RECORD_SAVE save_not_begun() {
    RECORD_SAVE save;
    save.error = errno ? errno : EIO;
    return save;
}

RECORD_SAVE save_record(const char *file, void (*print)(const void *record, FILE *stream),
                        const void *record, const RECORD_STAMP *expected,
                        const RECORD_FILES &files) {
    char path[160];
    if (!record_path(path, sizeof path, file, files.data)) {
        errno = ENAMETOOLONG;
        return save_not_begun();
    }
    // A save waits for another program's save of the same folder, a few
    // seconds at most.
    int holder = 0;
    int lock = dos_lock_folder(path, 5000, &holder);
    if (lock < 0) {
        RECORD_SAVE refused = save_not_begun();
        refused.lock_holder = holder;
        return refused;
    }
    RECORD_SAVE save;
    RECORD_STAMP now = dos_stamp(path);
    if (now.error != 0 && now.error != ENOENT) {
        save.unreadable = true;
        save.error = now.error;
    } else if (expected && !dos_same_stamp(*expected, now)) {
        save.changed = true;
        save.error = ESTALE;
    } else if (FILE *handle = write_db(file, files)) {
        print(record, handle);
        save = commit_db(handle);
        if (save.saved) save.stamp = dos_stamp(path);
    } else {
        save = save_not_begun();
    }
    dos_unlock(lock);
    return save;
}

char *next_token(READER_STATE *reader, const char *separators) {
    char *p = reader->rest;
    if (!p) return nullptr;
    p += std::strspn(p, separators);
    if (!*p) {
        reader->rest = nullptr;
        return nullptr;
    }
    char *token = p;
    p += std::strcspn(p, separators);
    if (*p) *p++ = 0;
    reader->rest = p;
    return token;
}

void refuse_line(READER_STATE *reader) {
    RECORD_READ &report = *reader->report;
    if (report.refused.size() < REFUSED_LINES_KEPT)
        report.refused.push_back({reader->line_number, reader->line});
    if (report.refusals < 0xFFFFFFFFu) ++report.refusals;
}

namespace {

// What a record's keywords are told apart by at a glance: the bytes that
// separate a line's tokens, and those that can begin one of the kind's
// keywords in either letter case. A line is refused as it stands when it
// begins with a plain byte, none of those nor a carriage return, a NUL or a
// line's end; or with a byte that begins a keyword and then one that is no
// keyword's second (nor a carriage return), when every keyword has two; or
// with a separator and then a plain byte.
struct FIRST_TOKEN {
    bool separator[256] = {};
    bool starts_key[256] = {};
    unsigned char plain[256] = {};
    FIRST_TOKEN(const RECORD_KIND &kind, const LOWER_CASE &lower) {
        for (const char *s = KEYWORD_SEPARATORS; *s; ++s)
            separator[(unsigned char)*s] = true;
        bool second_key[256] = {};
        bool two_letters = true;
        for (int16u i = 0; i < kind.count; ++i) {
            const unsigned char *key = (const unsigned char *)kind.tokens[i].token;
            two_letters = two_letters && key[0] && key[1];
            for (int c = 1; c < 256; ++c) {
                if (lower.of[c] == lower.of[key[0]]) starts_key[c] = true;
                if (key[0] && lower.of[c] == lower.of[key[1]]) second_key[c] = true;
            }
        }
        for (int c = 0; c < 256; ++c) {
            bool ends = c == '\r' || c == 0 || c == '\n' || c == 0xFF;
            if (!separator[c] && !starts_key[c] && !ends) plain[c] |= PLAIN_FIRST;
            if (!separator[c] && starts_key[c] && two_letters) plain[c] |= PLAIN_BEFORE;
            if (!second_key[c] && c != '\r' && c != 0xFF) plain[c] |= PLAIN_AFTER;
            if (separator[c]) plain[c] |= PLAIN_SEPARATOR;
        }
    }
};

// The first byte of the line's first token, as the line buffer would hold
// the line (its carriage returns dropped, cut to the buffer); 0 when the line
// has none.
unsigned char first_token_byte(const FIRST_TOKEN &first, const LINE_VIEW &line) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < line.size && kept < sizeof READER_STATE::line - 1; ++i) {
        unsigned char c = (unsigned char)line.text[i];
        if (c == '\r') continue;
        ++kept;
        if (!first.separator[c]) return c;
    }
    return 0;
}

// The line as the line buffer holds it.
void take_line(char *buffer, const LINE_VIEW &line) {
    buffer[dos_text_copy(line.text, line.size, buffer, sizeof READER_STATE::line - 1)] = 0;
}

RECORD_READ read_lines(LINE_READER &lines, const RECORD_KIND &kind, void *record) {
    RECORD_READ report;
    report.file = RECORD_OPENED;
    READER_STATE reader;
    reader.accept_commands = 0;
    reader.record = record;
    reader.line_number = 0;
    reader.report = &report;
    const LOWER_CASE lower;
    const FIRST_TOKEN first(kind, lower);
    plain_lines(lines, first.plain);
    LINE_VIEW line;
    for (;;) {
        // Once no more refused lines are kept, those that begin with a plain
        // byte are only counted, many at a time.
        if (report.refused.size() == REFUSED_LINES_KEPT) {
            int32u taken = int32u(skip_plain_lines(lines));
            reader.line_number += taken;
            report.refusals =
                taken > 0xFFFFFFFFu - report.refusals ? 0xFFFFFFFFu : report.refusals + taken;
        }
        // A line that the end of the file cuts off is not taken.
        if (next_line(lines, line) == 255) break;
        ++reader.line_number;
        // Most lines of a damaged file begin with no keyword's letter: they
        // are refused without being cut into tokens, and copied only while
        // refused lines are still kept.
        unsigned char c = first_token_byte(first, line);
        if (!c) continue;
        if (!first.starts_key[c]) {
            if (report.refused.size() < REFUSED_LINES_KEPT) take_line(reader.line, line);
            refuse_line(&reader);
            continue;
        }
        take_line(reader.temp_block, line);
        std::memcpy(reader.line, reader.temp_block, sizeof reader.line);
        reader.rest = reader.temp_block;
        reader.token_ptr = next_token(&reader, KEYWORD_SEPARATORS);
        if (!reader.token_ptr) continue;
        const TOKEN_ENTRY *entry = nullptr;
        for (int16u i = 0; i < kind.count && !entry; ++i)
            if (same_text(lower, kind.tokens[i].token, reader.token_ptr)) entry = &kind.tokens[i];
        if (!entry) {
            refuse_line(&reader);
            continue;
        }
        reader.token_ptr =
            next_token(&reader, entry->type == 0 ? KEYWORD_SEPARATORS : TEXT_SEPARATORS);
        if (!reader.token_ptr) continue;
        if (entry->action > 1 && !reader.accept_commands) {
            refuse_line(&reader);
            continue;
        }
        if (entry->action == 0) {
            if (same_text(lower, reader.token_ptr, kind.section)) reader.accept_commands = 1;
        } else if (entry->action == 1) {
            if (reader.accept_commands) report.block_end = reader.line_number;
            reader.accept_commands = 0;
        } else {
            int32u refusals = report.refusals;
            kind.store(&reader, entry->action);
            if (report.refusals == refusals) ++report.keys;
        }
    }
    // The end of the file and a failed read look alike to the line reader;
    // a record that was not read to its end is not the file's whole record.
    if (lines.file->error) {
        report.file = RECORD_UNREADABLE;
        report.error = lines.file->error;
    }
    return report;
}

} // namespace

RECORD_READ read_record(const char *file, const RECORD_KIND &kind, void *record,
                        const RECORD_FILES &files, std::string *bytes) {
    char path[160];
    // The stamp is made from the very bytes that the reading takes, in the
    // same pass: a record that changed while it was read does not match the
    // file as it is after, and is told as changed at the next save.
    DOS_READ source;
    bool opened = false;
    errno = ENAMETOOLONG;
    if (record_path(path, sizeof path, file, files.data))
        opened = dos_open_read(path, source, bytes);
    if (!opened) {
        RECORD_READ report;
        report.open_failed = true;
        report.error = errno ? errno : EIO;
        report.file =
            report.error == ENOENT || report.error == ENOTDIR ? RECORD_MISSING : RECORD_UNREADABLE;
        report.stamp.error = source.error;
        return report;
    }
    // The reader's block is large: it lives on the heap, not on the stack,
    // and is kept for the thread's next record, whose read would otherwise
    // fault its pages in again (some 60 microseconds for a damaged record).
    thread_local std::unique_ptr<LINE_READER> lines;
    if (lines)
        restart_lines(*lines, source);
    else
        lines = std::make_unique<LINE_READER>(source);
    RECORD_READ report = read_lines(*lines, kind, record);
    dos_close_read(source, &report.stamp);
    return report;
}

std::string read_fault(const RECORD_READ &read, const std::string &stored) {
    if (read.file == RECORD_UNREADABLE) return std::strerror(read.error ? read.error : EIO);
    if (read.file != RECORD_OPENED) return "";
    if (!read.refused.empty())
        return "line " + std::to_string(read.refused[0].number) + " not taken";
    return stored;
}

void store_field(void *record, const FIELD *field, const char *value) {
    copy_fixed(static_cast<char *>(record) + field->offset, field->width, value, field->pad,
               FIXED_NUL_FILL);
}

void store_key(READER_STATE *reader, const FIELD *fields, int16u count, int8u action) {
    if (const FIELD *field = find_field(fields, count, action))
        store_field(reader->record, field, reader->token_ptr);
}

void set_defaults(void *record, const FIELD *fields, int16u count) {
    for (int16u i = 0; i < count; ++i)
        store_field(record, &fields[i], fields[i].initial);
}

const FIELD *find_field(const FIELD *fields, int16u count, int8u action) {
    for (int16u i = 0; i < count; ++i)
        if (fields[i].action == action) return &fields[i];
    return nullptr;
}

void store_indexed(READER_STATE *reader, std::size_t offset, int16u count, std::size_t stride,
                   const FIELD *fields, int16u field_count, const char *separators) {
    int32 index = get_decimal(reader->token_ptr);
    if (index < 0 || index >= count) {
        refuse_line(reader);
        return;
    }
    void *entry = static_cast<char *>(reader->record) + offset + std::size_t(index) * stride;
    for (int16u i = 0; i < field_count; ++i) {
        reader->token_ptr = next_token(reader, separators);
        if (!reader->token_ptr) return;
        store_field(entry, &fields[i], reader->token_ptr);
    }
}
