// Terminal bytes into the key decoder, under xterm-256color's description.
// Every key is a character byte or 0 and a scan code, and there are never
// more keys than bytes; the same bytes give the same keys in one piece as in
// the pieces that the input's first byte cuts them into, since a terminal's
// bytes may arrive split anywhere; after the time-out nothing waits.
//
// Input: one byte whose low three bits less one are the length of a piece,
// then the terminal's bytes.
#include "term/terminal_keys.h"

#include <algorithm>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <curses.h>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fuzz_fail(const char *what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

bool same(const std::vector<PC_KEY> &a, const std::vector<PC_KEY> &b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const PC_KEY &x, const PC_KEY &y) {
        return x.length == y.length && x.bytes[0] == y.bytes[0] &&
               (x.length == 1 || x.bytes[1] == y.bytes[1]);
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static SCREEN *screen = [] {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        SCREEN *s =
            newterm("xterm-256color", std::fopen("/dev/null", "w"), std::fopen("/dev/null", "r"));
        if (s) keypad(stdscr, TRUE);
        return s;
    }();
    if (!screen) fuzz_fail("no terminal description xterm-256color");
    if (size == 0) return 0;
    std::size_t piece = (data[0] & 7) + 1;
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    std::size_t length = size - 1;

    KEY_DECODER whole(curses_key_name), cut(curses_key_name);
    std::vector<PC_KEY> keys, cut_keys;
    whole.take(bytes, length, keys);
    for (std::size_t at = 0; at < length; at += piece)
        cut.take(bytes + at, std::min(piece, length - at), cut_keys);
    if (whole.waiting() != cut.waiting()) fuzz_fail("bytes in pieces wait otherwise");
    whole.time_out(keys);
    cut.time_out(cut_keys);
    if (whole.waiting()) fuzz_fail("bytes still wait after the time-out");
    if (!same(keys, cut_keys)) fuzz_fail("bytes in pieces give other keys");
    if (keys.size() > length) fuzz_fail("more keys than bytes");
    for (const PC_KEY &k : keys)
        if (!(k.length == 1 && k.bytes[0] != 0) && !(k.length == 2 && k.bytes[0] == 0))
            fuzz_fail("a key that is neither a character byte nor 0 and a scan code");
    return 0;
}
