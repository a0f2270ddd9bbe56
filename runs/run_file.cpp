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
};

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

void store_run(READER_STATE *reader, int8u action) {
    RUN_INFO &run = *static_cast<RUN_INFO *>(reader->record);
    const char *value = reader->token_ptr;
    if (int32 *number = number_of(run, action)) {
        *number = get_decimal(value);
    } else if (action == ADVANCE) {
        // A list of capcode numbers 1 to 6; one out of range refuses the line.
        int8u advance[6] = {};
        for (const char *t = value; t; t = next_token(reader, KEYWORD_SEPARATORS)) {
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
    } else if (action == SERIAL) {
        std::snprintf(run.serial, sizeof run.serial, "%s", value);
    }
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
    run.taken = -1;
}

RECORD_READ read_run(RUN_INFO &run, const char *name) {
    run_defaults(run);
    char path[200];
    run_path(path, sizeof path, name);
    RECORD_READ read = read_record(path, RUN_RECORD, &run, RUN_FILES);
    // Most records have no run: that is no fault, and sounds no tone.
    if (read.stamp.error == ENOENT) {
        RECORD_READ none;
        none.error = ENOENT;
        none.stamp = read.stamp;
        return none;
    }
    return read;
}

RECORD_SAVE write_run(const RUN_INFO &run, const char *name, const RECORD_STAMP *expected) {
    char path[200];
    run_path(path, sizeof path, name);
    return save_record(path, print_run, &run, expected, RUN_FILES);
}
