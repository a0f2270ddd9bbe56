#include "runs/run_file.h"
#include "records/readers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

const RECORD_FILES RUN_FILES = {".run", ".rbk"};

namespace {

enum : int8u {
    COUNT = 10,
    STEP,
    ADVANCE,
    VERIFY,
    SERIAL,
    SERIAL_STEP,
    NEXT,
    TAKEN,
    PROGRAMMED,
    FAILED,
    SKIPPED,
    LIST, // a customer's list run; only when it is one, after the others
};

const TOKEN_ENTRY TOKENS[] = {
    {"begin", 0, 0},
    {"end", 1, 0},
    {"count", COUNT, 0},
    {"step", STEP, 0},
    {"advance", ADVANCE, 0},
    {"verify", VERIFY, 0},
    {"serial", SERIAL, 0},
    {"serial_step", SERIAL_STEP, 0},
    {"next", NEXT, 0},
    {"taken", TAKEN, 0},
    {"programmed", PROGRAMMED, 0},
    {"failed", FAILED, 0},
    {"skipped", SKIPPED, 0},
    {"list", LIST, 0},
};

const int KEYS = LIST - COUNT + 1;

// The name of a key of the run, as the file has it.
const char *key_name(int8u action) {
    return TOKENS[2 + action - COUNT].token;
}

// The keys with a plain number share one path in store_run; nullptr sends the others to their own
// branches there.
int32 *number_of(RUN_INFO &run, int8u action) {
    switch (action) {
    case COUNT: return &run.count;
    case STEP: return &run.step;
    case SERIAL_STEP: return &run.serial_step;
    case NEXT: return &run.next;
    case TAKEN: return &run.taken;
    case PROGRAMMED: return &run.programmed;
    case FAILED: return &run.failed;
    case SKIPPED: return &run.skipped;
    }
    return nullptr;
}

// What each number of a run may be: nothing the program does with it can
// then pass what an int32 holds.
struct NUMBER_RANGE {
    int8u action;
    long lowest, highest;
    const char *what; // what it takes
};
const NUMBER_RANGE NUMBERS[] = {
    {COUNT, 0, RUN_COUNTER_MAX, "a number of pagers 0 (none) to 999999999"},
    {STEP, 8, LAST_CAPCODE / 8 * 8, "a multiple of 8 from 8 to 2097144"},
    {SERIAL_STEP, 1, 999999, "a number 1 to 999999"},
    {NEXT, 0, RUN_COUNTER_MAX, "a place 0 to 999999999"},
    {TAKEN, -1, RUN_COUNTER_MAX, "-1 (none) or a place 0 to 999999999"},
    {PROGRAMMED, 0, RUN_COUNTER_MAX, "a number of pagers 0 to 999999999"},
    {FAILED, 0, RUN_COUNTER_MAX, "a number of pagers 0 to 999999999"},
    {SKIPPED, 0, RUN_COUNTER_MAX, "a number of pagers 0 to 999999999"},
};

const NUMBER_RANGE *range_of(int8u action) {
    for (const NUMBER_RANGE &range : NUMBERS)
        if (range.action == action) return &range;
    return nullptr;
}

// A number of the run as the program writes it: all of the text, in its
// range (a step a multiple of 8; -1 for no place taken).
bool sound_number(const char *text, const NUMBER_RANGE &range) {
    long number;
    if (range.lowest < 0 && std::strcmp(text, "-1") == 0) return true;
    if (!whole_number(text, range.lowest < 0 ? 0 : range.lowest, range.highest, number))
        return false;
    return range.action != STEP || number % 8 == 0;
}

// A line as read, without the white space around it.
std::string trimmed(const std::string &line) {
    std::size_t first = line.find_first_not_of(" \t\r\n");
    std::size_t last = line.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? "" : line.substr(first, last - first + 1);
}

// The run being read and what the reading found of it beyond the values.
struct RUN_READING {
    RUN_INFO *run;
    int32u lines[KEYS] = {};   // the line each key was taken from; 0 while not
    std::string texts[KEYS]{}; // that line, trimmed
    RUN_CHECK fault{};         // the first line at fault; none while why is empty
};

void fault_line(READER_STATE *reader, const std::string &why) {
    RUN_READING &reading = *static_cast<RUN_READING *>(reader->record);
    if (!reading.fault.why.empty()) return;
    reading.fault.why = why;
    reading.fault.line = reader->line_number;
    reading.fault.text = trimmed(reader->line);
}

// Whether a key comes once and its value is as the program writes it; the
// fault of its line when not. The values are stored as they read all the
// same: F7 moves the next pager on by whatever the run file gives.
void check_value(READER_STATE *reader, int8u action) {
    RUN_READING &reading = *static_cast<RUN_READING *>(reader->record);
    int32u &line = reading.lines[action - COUNT];
    std::string key = key_name(action);
    if (line) {
        fault_line(reader, key + " is there twice (first on line " + std::to_string(line) + ")");
        return;
    }
    line = reader->line_number;
    reading.texts[action - COUNT] = trimmed(reader->line);
    const char *value = reader->token_ptr;
    long number;
    const char *what = nullptr;
    if (const NUMBER_RANGE *range = range_of(action)) {
        if (!sound_number(value, *range)) what = range->what;
    } else if (action == VERIFY || action == LIST) {
        if (std::strcmp(value, "yes") != 0 && std::strcmp(value, "no") != 0) what = "yes or no";
    } else if (action == SERIAL) {
        if (std::strlen(value) > 6 || !whole_number(value, 0, 999999, number))
            what = "1 to 6 digits";
    }
    // A value is one token; advance's list (checked as it is stored) is the whole line.
    if (!what && action != ADVANCE && next_token(reader, KEYWORD_SEPARATORS)) what = "one value";
    if (what) fault_line(reader, key + " takes " + what);
}

void store_run(READER_STATE *reader, int8u action) {
    RUN_INFO &run = *static_cast<RUN_READING *>(reader->record)->run;
    const char *value = reader->token_ptr;
    check_value(reader, action);
    if (int32 *number = number_of(run, action)) {
        *number = get_decimal(value);
    } else if (action == ADVANCE) {
        // A list of capcode numbers 1 to 6; one out of range refuses the line.
        int8u advance[6] = {};
        for (const char *t = value; t; t = next_token(reader, KEYWORD_SEPARATORS)) {
            long whole;
            if (!whole_number(t, 1, 6, whole))
                fault_line(reader, "advance takes a list of capcodes 1 to 6");
            int32 capcode = get_decimal(t);
            if (capcode < 1 || capcode > 6) {
                refuse_line(reader);
                return;
            }
            advance[capcode - 1] = 1;
        }
        std::memcpy(run.advance, advance, sizeof advance);
    } else if (action == VERIFY) {
        run.verify = std::strcmp(value, "yes") == 0 ? 1 : 0;
    } else if (action == LIST) {
        run.list = std::strcmp(value, "yes") == 0 ? 1 : 0;
    } else if (action == SERIAL) {
        std::snprintf(run.serial, sizeof run.serial, "%s", value);
    }
}

// The whole file, once read: the first fault of its lines (one not taken, a
// value not as the program writes it, a key twice); else its end and every
// key that the program writes; else how the numbers stand together.
RUN_CHECK check_run(const RUN_INFO &run, const RUN_READING &reading, const RECORD_READ &read) {
    RUN_CHECK check = reading.fault;
    check.advance_line = reading.lines[ADVANCE - COUNT];
    if (read.keys == 0 && read.refusals == 0) {
        check.why = "it holds no run";
        return check;
    }
    if (!read.refused.empty() && (check.why.empty() || read.refused[0].number < check.line)) {
        check.why = "not a key of the run's block";
        check.line = read.refused[0].number;
        check.text = trimmed(read.refused[0].text);
    }
    if (!check.why.empty()) return check;
    if (read.block_end == 0) {
        check.why = "it ends before the end of its run";
        return check;
    }
    for (int8u action = COUNT; action <= SKIPPED; ++action)
        if (action != SERIAL && !reading.lines[action - COUNT]) {
            check.why = std::string("its run has no ") + key_name(action);
            return check;
        }
    auto fault_at = [&](int8u action, const std::string &why) {
        check.why = why;
        check.line = reading.lines[action - COUNT];
        check.text = reading.texts[action - COUNT];
    };
    long done = long(run.programmed) + run.skipped;
    if (run.taken != -1 && run.taken != run.next)
        fault_at(TAKEN, "taken is -1 (none) or next's place, " + std::to_string(run.next));
    else if (run.count > 0 && run.next > run.count)
        fault_at(NEXT, "next is past count, " + std::to_string(run.count));
    else if (run.count > 0 && run.taken >= run.count)
        fault_at(TAKEN, "taken is -1 (none) or a place below count, " + std::to_string(run.count));
    else if (done != run.next)
        fault_at(NEXT, "next is the pagers programmed and skipped, " + std::to_string(done));
    return check;
}

const RECORD_KIND RUN_RECORD = {TOKENS, sizeof TOKENS / sizeof TOKENS[0], "run", store_run};

void print_run(const void *record, FILE *handle) {
    const RUN_INFO &run = *static_cast<const RUN_INFO *>(record);
    std::fprintf(handle, "begin run\n");
    std::fprintf(handle, "\tcount=%ld\n", long(run.count));
    std::fprintf(handle, "\tstep=%ld\n", long(run.step));
    std::fprintf(handle, "\tadvance=");
    for (int i = 0, n = 0; i < 6; ++i)
        if (run.advance[i]) std::fprintf(handle, n++ ? ",%d" : "%d", i + 1);
    std::fprintf(handle, "\n\tverify=%s\n", run.verify ? "yes" : "no");
    // An empty value would read back as no token at all: no line then.
    if (*run.serial) std::fprintf(handle, "\tserial=%s\n", run.serial);
    std::fprintf(handle, "\tserial_step=%ld\n", long(run.serial_step));
    std::fprintf(handle, "\tnext=%ld\n", long(run.next));
    std::fprintf(handle, "\ttaken=%ld\n", long(run.taken));
    std::fprintf(handle, "\tprogrammed=%ld\n", long(run.programmed));
    std::fprintf(handle, "\tfailed=%ld\n", long(run.failed));
    std::fprintf(handle, "\tskipped=%ld\n", long(run.skipped));
    // Only a list run says so: every other run file stays as it was.
    if (run.list) std::fprintf(handle, "\tlist=yes\n");
    std::fprintf(handle, "end run;\n");
}

// data\NAME: room for the folder and a record name.
void run_path(char *path, std::size_t size, const char *name) {
    std::snprintf(path, size, "data\\%s", name);
}

} // namespace

void run_defaults(RUN_INFO &run) {
    std::memset(&run, 0, sizeof run);
    run.step = 8;
    run.advance[0] = 1;
    run.serial_step = 1;
    // Places count from 0, so a zero here would say that the first pager's outcome is unknown.
    run.taken = -1;
}

RECORD_READ read_run(RUN_INFO &run, const char *name, RUN_CHECK *check) {
    run_defaults(run);
    char path[200];
    run_path(path, sizeof path, name);
    RUN_READING reading{&run};
    RECORD_READ read = read_record(path, RUN_RECORD, &reading, RUN_FILES);
    // Most records have no run: that is no fault, and sounds no tone.
    if (read.stamp.error == ENOENT) {
        RECORD_READ none;
        none.error = ENOENT;
        none.stamp = read.stamp;
        return none;
    }
    if (check) *check = check_run(run, reading, read);
    return read;
}

RECORD_SAVE write_run(const RUN_INFO &run, const char *name, const RECORD_STAMP *expected) {
    char path[200];
    run_path(path, sizeof path, name);
    return save_record(path, print_run, &run, expected, RUN_FILES);
}
