#include "log/csv.h"

#include <algorithm>
#include <cstring>

namespace {

// A record with a quote, byte by byte. Its fields go to r.unquoted, reserved
// first for the longest they can be so that the views into it stay valid.
std::size_t parse_quoted(const char *text, std::size_t n, bool ended, CSV_RECORD &r) {
    r.fields.clear();
    r.unquoted.clear();
    r.unquoted.reserve(n);
    std::size_t start = 0, used = n, i = 0;
    auto field_ends = [&r, &start] {
        r.fields.emplace_back(r.unquoted.data() + start, r.unquoted.size() - start);
        start = r.unquoted.size();
    };
    bool quoted = false;
    for (; i < n; ++i) {
        char c = text[i];
        if (quoted) {
            if (c != '"')
                r.unquoted += c;
            else if (i + 1 < n && text[i + 1] == '"')
                r.unquoted += text[++i];
            else
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            field_ends();
        } else if (c == '\n' || c == '\r') {
            used = i + 1;
            if (c == '\r' && used == n && !ended) return 0; // CR, and perhaps LF
            if (c == '\r' && used < n && text[used] == '\n') ++used;
            break;
        } else {
            r.unquoted += c;
        }
    }
    if (i == n && !ended) return 0;
    field_ends();
    r.quoted = true;
    r.line = std::string_view(text, used);
    return used;
}

// The record at the start of TEXT (N bytes, N > 0) into R; ENDED: nothing
// follows them. The bytes it takes with its line end, or 0 when more must be
// read first: a record not yet ended (a quote that may be doubled is in
// one), or a CR that may have its LF next. A record without a quote (nearly
// every line of the log) is cut at its commas where it stands, nothing
// copied.
std::size_t parse_record(const char *text, std::size_t n, bool ended, CSV_RECORD &r) {
    r.fields.clear();
    std::size_t from = 0, end = 0;
    for (; end < n; ++end) {
        char c = text[end];
        if (c == ',') {
            r.fields.emplace_back(text + from, end - from);
            from = end + 1;
        } else if (c == '"') {
            return parse_quoted(text, n, ended, r);
        } else if (c == '\r' || c == '\n') {
            break;
        }
    }
    std::size_t used = end + 1;
    if (end == n) {
        if (!ended) return 0;
        used = n;
    } else if (text[end] == '\r') {
        if (used == n && !ended) return 0;
        if (used < n && text[used] == '\n') ++used;
    }
    r.fields.emplace_back(text + from, end - from);
    r.quoted = false;
    r.line = std::string_view(text, used);
    return used;
}

// Moves r.at past the lines that cannot hold HELD: lines ended by LF before
// the block's next quote (so that each ends a record) that do not hold it.
// It stops at the start of the line that holds it, of the line with the
// quote, or of the last line, which may not be whole yet.
void pass_over(CSV_READER &r, std::string_view held) {
    const char *block = r.block.data();
    if (!r.quote_known || r.quote < r.at) {
        const void *quote = std::memchr(block + r.at, '"', r.filled - r.at);
        r.quote = quote ? std::size_t(static_cast<const char *>(quote) - block) : r.filled;
        r.quote_known = true;
    }
    std::size_t stop = r.quote;
    if (const void *hit = memmem(block + r.at, stop - r.at, held.data(), held.size()))
        stop = std::size_t(static_cast<const char *>(hit) - block);
    if (const void *lf = memrchr(block + r.at, '\n', stop - r.at))
        r.at = std::size_t(static_cast<const char *>(lf) - block) + 1;
}

} // namespace

std::string csv_line(const std::vector<std::string> &fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string &f = fields[i];
        if (i) line += ',';
        if (f.find_first_of(",\"\r\n") == std::string::npos) {
            line += f;
            continue;
        }
        line += '"';
        for (char c : f) {
            if (c == '"') line += '"';
            line += c;
        }
        line += '"';
    }
    return line + "\r\n";
}

void csv_open(CSV_READER &reader, std::FILE *file, std::uint64_t limit, std::size_t block) {
    reader.file = file;
    reader.left = limit;
    reader.taken = 0;
    reader.at = reader.filled = 0;
    reader.quote_known = reader.ended = reader.failed = false;
    reader.block.resize(std::max<std::size_t>(block, 1));
}

bool csv_next(CSV_READER &r, std::string_view held) {
    if (r.failed) return false;
    bool passing = !held.empty() && held.find_first_of("\"\r\n") == std::string_view::npos;
    for (;;) {
        if (passing) pass_over(r, held);
        if (r.at < r.filled) {
            std::size_t used =
                parse_record(r.block.data() + r.at, r.filled - r.at, r.ended, r.record);
            if (used) {
                r.at += used;
                return true;
            }
        }
        if (r.ended) return false;
        // The record begun moves to the front, and the block doubles when it
        // is all one record.
        std::memmove(r.block.data(), r.block.data() + r.at, r.filled - r.at);
        r.filled -= r.at;
        r.at = 0;
        r.quote_known = false;
        if (r.filled == r.block.size()) r.block.resize(2 * r.block.size());
        std::size_t room = std::size_t(std::min<std::uint64_t>(r.block.size() - r.filled, r.left));
        std::size_t got = room ? std::fread(r.block.data() + r.filled, 1, room, r.file) : 0;
        r.filled += got;
        r.taken += got;
        r.left -= got;
        if (got < room && std::ferror(r.file)) {
            r.failed = r.ended = true;
            return false;
        }
        r.ended = got == 0;
    }
}

std::vector<std::vector<std::string>> csv_rows(const std::string &text) {
    std::vector<std::vector<std::string>> rows;
    CSV_RECORD r;
    for (std::size_t at = 0; at < text.size();) {
        at += parse_record(text.data() + at, text.size() - at, true, r);
        rows.emplace_back(r.fields.begin(), r.fields.end());
    }
    return rows;
}
