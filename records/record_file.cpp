// The record-file layer: opening a record's data file, saving it with one
// backup generation, and the reading procedure that every record reader
// runs with its own keyword table.
#include "platform/dosfile.h"
#include "records/alert.h"
#include "records/records.h"

#include <cctype>
#include <cstring>

const char *KEYWORD_SEPARATORS = "= ,\t[];#";
const char *TEXT_SEPARATORS = "=#\t;";

namespace {

// NAME plus extension; false when it does not fit.
bool record_path(char *path, std::size_t size, const char *file, const char *extension) {
    int length = std::snprintf(path, size, "%s%s", file, extension);
    return length >= 0 && std::size_t(length) < size;
}

bool same_text(const char *a, const char *b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower((unsigned char)*a) != std::tolower((unsigned char)*b)) return false;
    return *a == *b;
}

} // namespace

FILE *read_db(const char *file) {
    char path[160];
    FILE *handle = record_path(path, sizeof path, file, ".dat") ? dos_fopen(path, "r") : nullptr;
    if (!handle) alert(0);
    return handle;
}

FILE *write_db(const char *file) {
    char path[160], backup[160];
    FILE *handle = nullptr;
    if (record_path(path, sizeof path, file, ".dat") &&
        record_path(backup, sizeof backup, file, ".old"))
        handle = dos_fopen_replace(path, backup, "w");
    if (!handle) alert(0);
    return handle;
}

bool close_db(FILE *handle) {
    // Tone 0 whenever the previous version is not kept as the backup: a
    // first save has none, and a backup that cannot be made loses it. The
    // save itself stands in both.
    int result = dos_commit(handle);
    if (result != DOS_COMMIT_REPLACED) alert(0);
    return result != DOS_COMMIT_FAILED;
}

char *next_token(READER_STATE *reader, const char *separators) {
    char *p = reader->rest;
    if (!p) return nullptr;
    while (*p && std::strchr(separators, *p))
        ++p;
    if (!*p) {
        reader->rest = nullptr;
        return nullptr;
    }
    char *token = p;
    while (*p && !std::strchr(separators, *p))
        ++p;
    if (*p) *p++ = 0;
    reader->rest = p;
    return token;
}

void refuse_line(READER_STATE *reader) {
    if (reader->refusals < SOUNDED_REFUSALS) alert(0);
    if (reader->refusals < 0xFFFF) ++reader->refusals;
}

void read_record(const char *file, const TOKEN_ENTRY *tokens, int16u count, const char *section,
                 STORE_ACTION store) {
    READER_STATE reader;
    reader.accept_commands = 0;
    reader.refusals = 0;
    reader.handle = read_db(file);
    if (!reader.handle) return;
    // A line that the end of the file cuts off is not taken.
    while (get_line(reader.handle, reader.temp_block, sizeof reader.temp_block) != 255) {
        reader.rest = reader.temp_block;
        reader.token_ptr = next_token(&reader, KEYWORD_SEPARATORS);
        if (!reader.token_ptr) continue;
        const TOKEN_ENTRY *entry = nullptr;
        for (int16u i = 0; i < count && !entry; ++i)
            if (same_text(tokens[i].token, reader.token_ptr)) entry = &tokens[i];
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
            if (same_text(reader.token_ptr, section)) reader.accept_commands = 1;
        } else if (entry->action == 1) {
            reader.accept_commands = 0;
        } else {
            store(&reader, entry->action);
        }
    }
    std::fclose(reader.handle);
}

void store_field(void *record, const FIELD *field, const char *value) {
    char *text = static_cast<char *>(record) + field->offset;
    std::size_t length = 0;
    while (length + 1 < field->width && value[length])
        ++length;
    std::memcpy(text, value, length);
    while (length < field->pad && length + 1 < field->width)
        text[length++] = ' ';
    std::memset(text + length, 0, field->width - length);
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

void store_indexed(READER_STATE *reader, void *entries, int16u count, std::size_t stride,
                   const FIELD *fields, int16u field_count, const char *separators) {
    int32 index = get_decimal(reader->token_ptr);
    if (index < 0 || index >= count) {
        refuse_line(reader);
        return;
    }
    void *entry = static_cast<char *>(entries) + std::size_t(index) * stride;
    for (int16u i = 0; i < field_count; ++i) {
        reader->token_ptr = next_token(reader, separators);
        if (!reader->token_ptr) return;
        store_field(entry, &fields[i], reader->token_ptr);
    }
}
