// The pager record file: loading data\NAME.dat into pager_info and saving
// pager_info there.
#include "files/dosfile.h"
#include "pager/edit.h"
#include "records/fixed_text.h"
#include "records/printer_info.h"
#include "records/records.h"
#include "ui/alert.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>

char file_name[120];

namespace {

const TOKEN_ENTRY TOKENS[14] = {
    {"begin", 0, 0},
    {"end", 1, 0},
    {"security_code", 10, 0},
    {"frequency", 11, 0},
    {"turn_on_message", 12, 0},
    {"user_message", 13, 0},
    {"capcode", 14, 0},
    {"oor_indicator", 15, 0},
    {"pocsag_baud", 16, 0},
    {"pocsag_logic", 17, 0},
    {"error_indicator", 18, 0},
    {"number_of_beep", 19, 0},
    {"alarm_time", 20, 0},
    {"user_msg_code", 21, 0},
};

// Messages keep their spaces, commas, '#' and ';'; the six parts of a
// capcode line keep their spaces, so "ON " and a lone space come back whole.
const char *MESSAGE_SEPARATORS = "=\t[]";
const char *CAPCODE_SEPARATORS = "=,\t[];#";

#define PAGER_FIELD(action, member, pad, initial)                                                  \
    { action, offsetof(PAGER_INFO, member), sizeof(PAGER_INFO::member), pad, initial }

// The list values lose their trailing spaces in the file; the padding gives
// them back as the form and the image conversions know them.
const FIELD PAGER_FIELDS[] = {
    PAGER_FIELD(10, security_code, 0, "58316"),   PAGER_FIELD(11, frequency, 0, ""),
    PAGER_FIELD(15, out_of_range, 3, "ON "),      PAGER_FIELD(18, error_indicator, 3, "ON "),
    PAGER_FIELD(16, baud_rate, 0, "1200"),        PAGER_FIELD(19, number_of_beep, 6, "NORMAL"),
    PAGER_FIELD(17, pocsag_logic, 8, "NORMAL  "), PAGER_FIELD(20, alarm_time, 0, "10"),
    PAGER_FIELD(21, user_msg_code, 0, " "),
};
constexpr int16u PAGER_FIELD_COUNT = sizeof PAGER_FIELDS / sizeof PAGER_FIELDS[0];

const FIELD MESSAGE_FIELD[] = {{0, 0, sizeof(PAGER_INFO::message[0]), 0, "NORVAK"}};
const FIELD USER_MESSAGE_FIELD[] = {{0, 0, sizeof(PAGER_INFO::user_message[0]), 0, "home"}};

#define CAPCODE_FIELD(member, initial)                                                             \
    { 0, offsetof(CAPCODE_INFO, member), sizeof(CAPCODE_INFO::member), 0, initial }

const FIELD CAPCODE_FIELDS[6] = {
    CAPCODE_FIELD(capcode, "0000008"), CAPCODE_FIELD(capcode_on, " "),
    CAPCODE_FIELD(capcode_a, "OFF"),   CAPCODE_FIELD(capcode_b, "OFF"),
    CAPCODE_FIELD(capcode_c, "OFF"),   CAPCODE_FIELD(capcode_d, "OFF"),
};

void store_pager(READER_STATE *reader, int8u action) {
    switch (action) {
    case 12:
        store_indexed(reader, offsetof(PAGER_INFO, message), 3, sizeof(PAGER_INFO::message[0]),
                      MESSAGE_FIELD, 1, MESSAGE_SEPARATORS);
        break;
    case 13:
        store_indexed(reader, offsetof(PAGER_INFO, user_message), 5,
                      sizeof(PAGER_INFO::user_message[0]), USER_MESSAGE_FIELD, 1,
                      MESSAGE_SEPARATORS);
        break;
    case 14:
        store_indexed(reader, offsetof(PAGER_INFO, capcode_info), 6, sizeof(CAPCODE_INFO),
                      CAPCODE_FIELDS, 6, CAPCODE_SEPARATORS);
        break;
    default: store_key(reader, PAGER_FIELDS, PAGER_FIELD_COUNT, action);
    }
}

const RECORD_KIND PAGER_RECORD = {TOKENS, 14, "edit", store_pager};

// data\NAME: room for the folder and any name file_name can hold.
constexpr std::size_t RECORD_NAME_SIZE = sizeof "data\\" + sizeof file_name;

// A message read from a pager may hold any byte. Byte 26 and byte 0xFF would
// end the whole file when it is read back, and a line feed or a carriage
// return would break the message's line in two (a line feed followed by "end"
// closes the block); every line after it would fall back to its default, so
// the file gets a space in their place.
bool breaks_the_file(unsigned char c) {
    return c == 26 || c == 0xFF || c == '\n' || c == '\r';
}

void file_safe_message(char *out, const char *message, std::size_t size) {
    copy_fixed(out, size, message);
    for (char *c = out; *c; ++c)
        if (breaks_the_file((unsigned char)*c)) *c = ' ';
}

void record_name(char *record, const char *name) {
    std::snprintf(record, RECORD_NAME_SIZE, "data\\%s", name);
}

} // namespace

void pager_defaults(PAGER_INFO &info) {
    set_defaults(&info, PAGER_FIELDS, PAGER_FIELD_COUNT);
    for (auto &message : info.message)
        set_defaults(message, MESSAGE_FIELD, 1);
    for (auto &message : info.user_message)
        set_defaults(message, USER_MESSAGE_FIELD, 1);
    for (auto &capcode : info.capcode_info)
        set_defaults(&capcode, CAPCODE_FIELDS, 6);
}

RECORD_READ read_pager_record(PAGER_INFO &info, const char *name, std::string *bytes) {
    pager_defaults(info);
    char record[RECORD_NAME_SIZE];
    record_name(record, name);
    return read_record(record, PAGER_RECORD, &info, DAT_FILES, bytes);
}

std::string pager_record_file(const char *name) {
    char record[RECORD_NAME_SIZE];
    record_name(record, name);
    return std::string(record) + DAT_FILES.data;
}

std::string record_name_on_disk(const char *name) {
    std::string given = name;
    std::string real = dos_host_path(("data\\" + given + ".dat").c_str());
    // The same letters with data/ and .dat around them, only their case
    // taken from the disk.
    if (real.size() != given.size() + 9) return given;
    std::string named = real.substr(5, given.size());
    std::replace(named.begin(), named.end(), '/', '\\');
    for (std::size_t i = 0; i < named.size(); ++i)
        if (std::tolower((unsigned char)named[i]) != std::tolower((unsigned char)given[i]))
            return given;
    return named;
}

RECORD_SAVE write_pager_record(const PAGER_INFO &info, const char *name,
                               const RECORD_STAMP *expected) {
    char record[RECORD_NAME_SIZE];
    record_name(record, name);
    // A program started in a fresh folder makes its data folder on the
    // first save; when it is there already this changes nothing.
    dos_mkdir("data");
    auto print = [](const void *r, FILE *stream) {
        print_pager(*static_cast<const PAGER_INFO *>(r), stream);
    };
    return save_record(record, print, &info, expected);
}

namespace {

// The form's record file as the form last read or saved it, and under which
// name: a save under that name writes over it only while it is still that.
char form_name[sizeof file_name + 1];
RECORD_STAMP form_stamp;
RECORD_SAVE form_save;
// Set while pager_info is a read that no save has made a record yet.
bool form_holds_read = false;
std::string form_read_kept;

} // namespace

void take_read(const char *kept) {
    form_holds_read = true;
    form_read_kept = kept ? kept : "";
}

bool holds_read() {
    return form_holds_read;
}

const char *read_kept() {
    return form_read_kept.c_str();
}

const RECORD_SAVE &last_pager_save() {
    return form_save;
}

namespace {

// A record read ahead on a thread of its own, until read_pager takes it.
struct READ_AHEAD {
    std::string name;
    PAGER_INFO info;
    RECORD_READ read;
    bool done = false; // the read ended (not with a lack of memory)
    std::thread thread;
    ~READ_AHEAD() {
        if (thread.joinable()) thread.join();
    }
};
std::unique_ptr<READ_AHEAD> read_ahead;

// Below this a record is read sooner than a thread is started for it.
const long long READ_AHEAD_BYTES = 1 << 20;

} // namespace

bool read_pager_ahead(const char *name) {
    if (read_ahead || dos_file_size(pager_record_file(name).c_str()) < READ_AHEAD_BYTES)
        return false;
    auto ahead = std::make_unique<READ_AHEAD>();
    ahead->name = name;
    READ_AHEAD *reading = ahead.get();
    try {
        ahead->thread = std::thread([reading] {
            try {
                reading->read = read_pager_record(reading->info, reading->name.c_str());
                reading->done = true;
            } catch (const std::bad_alloc &) {
                // read_pager reads it again, and meets the lack itself.
            }
        });
    } catch (const std::system_error &) {
        return false; // no thread to be had: read_pager reads it
    }
    read_ahead = std::move(ahead);
    return true;
}

void read_pager(const char *name) {
    RECORD_READ read;
    bool taken = false;
    if (read_ahead) {
        read_ahead->thread.join();
        if (read_ahead->done && read_ahead->name == name) {
            pager_info = read_ahead->info;
            read = std::move(read_ahead->read);
            taken = true;
        }
        read_ahead.reset();
    }
    if (!taken) read = read_pager_record(pager_info, name);
    sound_read(read);
    // A record that is not there yet is made by the operator at the form: it
    // is theirs, so it can be edited and programmed. One that is there keeps
    // its own code, and so does one that cannot be read.
    if (read.file == RECORD_MISSING)
        copy_fixed(pager_info.security_code, sizeof pager_info.security_code,
                   printer_info.security_code);
    copy_fixed(form_name, sizeof form_name, name);
    form_stamp = read.stamp;
    form_holds_read = false;
}

bool write_pager(const char *name) {
    bool same = std::strcmp(name, form_name) == 0;
    form_save = write_pager_record(pager_info, name, same ? &form_stamp : nullptr);
    sound_save(form_save);
    if (form_save.saved) {
        copy_fixed(form_name, sizeof form_name, name);
        form_stamp = form_save.stamp;
        form_holds_read = false;
    }
    return form_save.saved;
}

void print_pager(const PAGER_INFO &p, FILE *handle) {
    char message[sizeof p.message[0]];
    std::fprintf(handle, "begin edit\n");
    std::fprintf(handle, "\tsecurity_code=%s\n", p.security_code);
    std::fprintf(handle, "\tfrequency=%s\n", p.frequency);
    for (int i = 0; i < 3; ++i) {
        file_safe_message(message, p.message[i], sizeof message);
        std::fprintf(handle, "\tturn_on_message[%d]=[%s]\n", i, message);
    }
    for (int i = 0; i < 5; ++i) {
        file_safe_message(message, p.user_message[i], sizeof message);
        std::fprintf(handle, "\tuser_message[%d]=[%s]\n", i, message);
    }
    for (int i = 0; i < 6; ++i) {
        const CAPCODE_INFO &c = p.capcode_info[i];
        std::fprintf(handle, "\tcapcode[%d]=[%1s][%1s][%1s][%1s][%1s][%1s]\n", i, c.capcode,
                     c.capcode_on, c.capcode_a, c.capcode_b, c.capcode_c, c.capcode_d);
    }
    std::fprintf(handle, "\toor_indicator=%s\n", p.out_of_range);
    std::fprintf(handle, "\terror_indicator=%s\n", p.error_indicator);
    std::fprintf(handle, "\tpocsag_baud=%s\n", p.baud_rate);
    std::fprintf(handle, "\tnumber_of_beep=%s\n", p.number_of_beep);
    std::fprintf(handle, "\tpocsag_logic=%s\n", p.pocsag_logic);
    std::fprintf(handle, "\talarm_time=%s\n", p.alarm_time);
    std::fprintf(handle, "\tuser_msg_code=%s\n", p.user_msg_code);
    std::fprintf(handle, "end edit;\n");
}
