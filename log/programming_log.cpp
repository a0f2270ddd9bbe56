/*
 * Lays out one log entry as text, one field for each column, which csv_line can then quote and
 * join. log_fields starts from empty fields and fills them by LOG_COLUMN index, so what an entry
 * does not tell stays blank. Record text passes through utf8, and the space-padded settings
 * through trimmed before it. log_problem stands apart and only words an error number.
 */
#include "log/programming_log.h"
#include "base/cp437.h"
#include "base/host.h"
#include "link/vem_io.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char *const LOG_FILE = "data\\log.csv";

// Matched to LOG_COLUMN by position alone: a column added or moved must change in both.
const char *const LOG_HEADER[LOG_COLUMNS] = {
    "time",        "operation", "record",    "result",    "result_text",   "verified",
    "pager_bytes", "capcode_1", "capcode_2", "capcode_3", "capcode_4",     "capcode_5",
    "capcode_6",   "frame",     "baud_rate", "logic",     "serial_number",
};

namespace {

// Code page 437 beyond ASCII as UTF-8, so the log reads the same anywhere.
std::string utf8(const char *text) {
    std::string s;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        if (*p < 0x80) {
            s += char(*p);
            continue;
        }
        // Two or three bytes are enough for code page 437: 0x82 is U+00E9, giving C3 A9, and 0xDB
        // is U+2588, giving E2 96 88.
        unsigned u = unsigned(cp437_to_unicode(*p));
        if (u < 0x800) {
            s += char(0xC0 | (u >> 6));
        } else {
            s += char(0xE0 | (u >> 12));
            s += char(0x80 | ((u >> 6) & 0x3F));
        }
        s += char(0x80 | (u & 0x3F));
    }
    return s;
}

std::string trimmed(const char *text) {
    std::string s = text;
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

} // namespace

std::vector<std::string> log_fields(const LOG_ENTRY &e, const std::string &time) {
    std::vector<std::string> f(LOG_COLUMNS);
    f[LOG_TIME] = time;
    f[LOG_OPERATION] = e.operation;
    f[LOG_RECORD] = utf8(e.record);
    // With a note the result column stays blank, so the default 0 is not logged as a success.
    if (e.note) {
        f[LOG_RESULT_TEXT] = e.note;
    } else {
        f[LOG_RESULT] = std::to_string(e.result);
        if (e.result >= 0 && e.result < VEM_RESULTS) f[LOG_RESULT_TEXT] = error_defs[e.result];
    }
    // VERIFY_NOT_ASKED is -1, which counts as true, so it is tested first.
    f[LOG_VERIFIED] = e.verified == VERIFY_NOT_ASKED ? "" : e.verified ? "yes" : "no";
    if (e.image) {
        // Eight bytes, 104 to 111, at two digits each, and the closing null.
        char hex[17];
        for (int i = 0; i < 8; ++i)
            std::snprintf(hex + 2 * i, 3, "%02X", e.image[104 + i]);
        f[LOG_PAGER_BYTES] = hex;
    }
    if (e.config) {
        const PAGER_INFO &p = *e.config;
        for (int i = 0; i < 6; ++i) {
            const CAPCODE_INFO &c = p.capcode_info[i];
            // A capcode not in use leaves its own column blank; the later ones do not move up.
            if (!capcode_in_use(c)) continue;
            f[LOG_CAPCODE_1 + i] = utf8(c.capcode);
            // The six share one frame: the first in use tells it.
            if (f[LOG_FRAME].empty()) f[LOG_FRAME] = std::to_string(std::atol(c.capcode) % 8);
        }
        f[LOG_BAUD_RATE] = utf8(trimmed(p.baud_rate).c_str());
        f[LOG_LOGIC] = utf8(trimmed(p.pocsag_logic).c_str());
    }
    f[LOG_SERIAL] = utf8(e.serial);
    return f;
}

std::string log_problem(int error) {
    switch (error) {
    case ELOOP: return "a link; the log is not written through links";
    case EINVAL: return "not a regular file";
    default: return std::strerror(error);
    }
}
