#include "records/readers.h"

#include "base/cpu.h"

#include <algorithm>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Where lines end in words of 64 bytes from bytes, a bit for each byte (bit
// 0 the first): a line feed, or a byte 0xFF, which reads as the end of the
// file; true when there is a byte 0xFF among them. A damaged record has a
// line each few hundred bytes, so each of its bytes is looked at here, a
// vector at a time.
#if defined(__x86_64__)
__attribute__((target("avx2"))) bool find_ends_avx2(const char *bytes, std::size_t words,
                                                    std::uint64_t *ends) {
    const __m256i feed = _mm256_set1_epi8(10), end = _mm256_set1_epi8(char(0xFF));
    __m256i stops = _mm256_setzero_si256();
    for (std::size_t w = 0; w < words; ++w, bytes += 64) {
        __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes));
        __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes + 32));
        __m256i low_end = _mm256_cmpeq_epi8(low, end), high_end = _mm256_cmpeq_epi8(high, end);
        stops = _mm256_or_si256(stops, _mm256_or_si256(low_end, high_end));
        low = _mm256_or_si256(_mm256_cmpeq_epi8(low, feed), low_end);
        high = _mm256_or_si256(_mm256_cmpeq_epi8(high, feed), high_end);
        ends[w] = std::uint64_t(unsigned(_mm256_movemask_epi8(low))) |
                  std::uint64_t(unsigned(_mm256_movemask_epi8(high))) << 32;
    }
    return _mm256_movemask_epi8(stops) != 0;
}

bool find_ends_sse2(const char *bytes, std::size_t words, std::uint64_t *ends) {
    const __m128i feed = _mm_set1_epi8(10), end = _mm_set1_epi8(char(0xFF));
    __m128i stops = _mm_setzero_si128();
    for (std::size_t w = 0; w < words; ++w, bytes += 64) {
        std::uint64_t mask = 0;
        for (int i = 0; i < 4; ++i) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + 16 * i));
            __m128i v_end = _mm_cmpeq_epi8(v, end);
            stops = _mm_or_si128(stops, v_end);
            __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, feed), v_end);
            mask |= std::uint64_t(unsigned(_mm_movemask_epi8(hit))) << (16 * i);
        }
        ends[w] = mask;
    }
    return _mm_movemask_epi8(stops) != 0;
}

bool find_ends(const char *bytes, std::size_t words, std::uint64_t *ends) {
    static const bool avx2 = cpu_has_avx2();
    return avx2 ? find_ends_avx2(bytes, words, ends) : find_ends_sse2(bytes, words, ends);
}

// Where a plain line may begin in a word, a bit each: at a byte plain as the
// first, or at one plain before a byte plain after it (the next word's first
// byte after the word's last).
std::uint64_t plain_starts(std::uint64_t first, std::uint64_t before, std::uint64_t after,
                           bool next_after) {
    return first | (before & ((after >> 1) | std::uint64_t(next_after) << 63));
}

// The plain line starts too, with a table of the classes of all 256 bytes
// looked up 64 at once (LINE_END on a line's ends); true in *cut when a
// byte 26 is among the bytes, where their text ends. The bytes from 128 up
// are most often all alike but 0xFF: one look-up then does, and a block with
// a 0xFF in it is looked at again with two.
const unsigned char LINE_END = 0x80;
#define VECTOR_BYTES "avx512f,avx512bw,avx512vbmi"
template <bool HIGH_ALIKE>
__attribute__((target(VECTOR_BYTES))) bool
find_plain_starts(const char *bytes, std::size_t words, std::uint64_t *ends,
                  const unsigned char *classes, std::uint64_t *plains, bool *cut) {
    const __m512i text_end = _mm512_set1_epi8(26);
    const __m512i t0 = _mm512_loadu_si512(classes), t1 = _mm512_loadu_si512(classes + 64);
    const __m512i t2 = _mm512_loadu_si512(classes + 128), t3 = _mm512_loadu_si512(classes + 192);
    const __m512i high_class = _mm512_set1_epi8(char(classes[128]));
    const __m512i end_bit = _mm512_set1_epi8(char(LINE_END));
    const __m512i first_bit = _mm512_set1_epi8(PLAIN_FIRST);
    const __m512i before_bit = _mm512_set1_epi8(PLAIN_BEFORE);
    const __m512i after_bit = _mm512_set1_epi8(PLAIN_AFTER);
    // The largest byte tells whether there is a 0xFF; the smallest after
    // xor 26 whether there is a 26.
    __m512i largest = _mm512_setzero_si512(), smallest = _mm512_set1_epi8(char(0xFF));
    std::uint64_t first_was = 0, before_was = 0, after_was = 0;
    for (std::size_t w = 0; w < words; ++w, bytes += 64) {
        __m512i v = _mm512_loadu_si512(bytes);
        largest = _mm512_max_epu8(largest, v);
        smallest = _mm512_min_epu8(smallest, _mm512_xor_si512(v, text_end));
        __m512i low = _mm512_permutex2var_epi8(t0, v, t1);
        __m512i looked = HIGH_ALIKE ? _mm512_mask_mov_epi8(low, _mm512_movepi8_mask(v), high_class)
                                    : _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low,
                                                             _mm512_permutex2var_epi8(t2, v, t3));
        ends[w] = _mm512_test_epi8_mask(looked, end_bit);
        std::uint64_t first = _mm512_test_epi8_mask(looked, first_bit);
        std::uint64_t before = _mm512_test_epi8_mask(looked, before_bit);
        std::uint64_t after = _mm512_test_epi8_mask(looked, after_bit);
        if (w) plains[w - 1] = plain_starts(first_was, before_was, after_was, after & 1);
        first_was = first;
        before_was = before;
        after_was = after;
    }
    // The byte after the last word is one of the line feeds behind the text.
    if (words)
        plains[words - 1] =
            plain_starts(first_was, before_was, after_was, classes[10] & PLAIN_AFTER);
    *cut = _mm512_cmpeq_epi8_mask(smallest, _mm512_setzero_si512()) != 0;
    return _mm512_cmpeq_epi8_mask(largest, _mm512_set1_epi8(char(0xFF))) != 0;
}

bool find_ends_and_plain(const char *bytes, std::size_t words, std::uint64_t *ends,
                         const unsigned char *plain, std::uint64_t *plains, bool *cut) {
    alignas(64) unsigned char classes[256];
    std::memcpy(classes, plain, sizeof classes);
    classes[10] |= LINE_END;
    classes[0xFF] |= LINE_END;
    bool alike = true;
    for (int c = 129; c < 255; ++c)
        alike = alike && classes[c] == classes[128];
    if (alike && !find_plain_starts<true>(bytes, words, ends, classes, plains, cut)) return false;
    return find_plain_starts<false>(bytes, words, ends, classes, plains, cut);
}

bool plain_at_once() {
    static const bool tables = cpu_has_byte_tables();
    return tables;
}
#else
bool find_ends_and_plain(const char *, std::size_t, std::uint64_t *, const unsigned char *,
                         std::uint64_t *, bool *) {
    return false;
}

bool plain_at_once() {
    return false;
}

bool find_ends(const char *bytes, std::size_t words, std::uint64_t *ends) {
    bool stops = false;
    for (std::size_t w = 0; w < words; ++w, bytes += 64) {
        std::uint64_t mask = 0;
        for (int i = 0; i < 64; ++i) {
            bool stop = (unsigned char)bytes[i] == 0xFF;
            stops = stops || stop;
            if (bytes[i] == 10 || stop) mask |= std::uint64_t(1) << i;
        }
        ends[w] = mask;
    }
    return stops;
}
#endif

// The next block of the file's text; false at its end.
bool next_block(LINE_READER &reader) {
    std::size_t size = reader.ended ? 0 : dos_read(*reader.file, reader.block, LINE_BLOCK);
    reader.plain_found = reader.plain && plain_at_once();
    // Where the plain line starts are found, a byte 26 is looked for with
    // them, and the text cut only where there is one.
    std::size_t text = reader.plain_found ? size : dos_text_length(reader.block, size);
    for (;;) {
        // Line feeds behind the text, so that the last word needs no count
        // of the bytes left; one found there is no end.
        std::memset(reader.block + text, 10, 64);
        reader.words = (text + 63) / 64;
        if (!reader.plain_found) {
            reader.stops = find_ends(reader.block, reader.words, reader.end_words);
            break;
        }
        bool cut = false;
        reader.stops = find_ends_and_plain(reader.block, reader.words, reader.end_words,
                                           reader.plain, reader.plain_words, &cut);
        if (!cut) break;
        text = dos_text_length(reader.block, text);
    }
    reader.ended = reader.ended || text < size;
    reader.at = 0;
    reader.end = text;
    // The line feeds behind the text end no lines.
    if (text % 64) reader.end_words[text / 64] &= (std::uint64_t(1) << (text % 64)) - 1;
    reader.chunk = 0;
    reader.ends = text ? reader.end_words[0] : 0;
    return text > 0;
}

// Where the next line end of the block is at or after reader.at; the block's
// end when none is.
std::size_t next_end(LINE_READER &reader) {
    std::size_t chunk = reader.chunk;
    std::uint64_t ends = reader.ends;
    while (!ends && ++chunk < reader.words)
        ends = reader.end_words[chunk];
    reader.chunk = chunk;
    reader.ends = ends & (ends - 1);
    if (!ends) return reader.end;
    return std::min(chunk * 64 + std::size_t(__builtin_ctzll(ends)), reader.end);
}

} // namespace

void restart_lines(LINE_READER &reader, DOS_READ &source) {
    reader.file = &source;
    reader.ended = false;
    reader.at = reader.end = reader.chunk = reader.words = 0;
    reader.ends = 0;
    reader.stops = false;
    reader.plain = nullptr;
    reader.plain_found = false;
}

int8u next_line(LINE_READER &reader, LINE_VIEW &line) {
    std::size_t carried = 0;
    bool carrying = false;
    for (;;) {
        if (reader.at == reader.end && !next_block(reader)) {
            line = {carrying ? reader.carried : reader.block, carried};
            return 255;
        }
        std::size_t end = next_end(reader);
        const char *from = reader.block + reader.at;
        std::size_t span = end - reader.at;
        if (end < reader.end) {
            if (carrying) {
                carried += dos_text_copy(from, span, reader.carried + carried, LINE_KEPT - carried);
                line = {reader.carried, carried};
            } else {
                line = {from, span};
            }
            reader.at = end + 1;
            return reader.stops && reader.block[end] != 10 ? 255 : 10;
        }
        // The line goes on past the block: what of it is kept goes with it.
        carried += dos_text_copy(from, span, reader.carried + carried, LINE_KEPT - carried);
        carrying = true;
        reader.at = reader.end;
    }
}

namespace {

// Only where the plain bytes were found, so with the instructions of the
// processor that found them.
#if defined(__x86_64__)
__attribute__((target(VECTOR_BYTES ",popcnt,lzcnt,bmi")))
#endif
std::size_t
take_plain_lines(LINE_READER &reader) {
    std::size_t taken = 0, at = reader.at, w = at / 64;
    // Each line ends at a bit of the end words and the next begins at the
    // bit after it; the lines are taken up to the first that begins with a
    // byte that is not plain.
    std::uint64_t starts = std::uint64_t(1) << (at % 64);
    std::uint64_t ends = reader.end_words[w] & (~std::uint64_t(0) << (at % 64));
    for (;;) {
        starts |= ends << 1;
        if (std::uint64_t other = starts & ~reader.plain_words[w]) {
            std::uint64_t before = other & (~other + 1);
            taken += std::size_t(__builtin_popcountll(ends & (before - 1)));
            at = w * 64 + std::size_t(__builtin_ctzll(other));
            break;
        }
        taken += std::size_t(__builtin_popcountll(ends));
        starts = ends >> 63;
        if (++w == reader.words) {
            // Every line was plain: the next begins after the last end.
            while (taken && w-- > at / 64)
                if (std::uint64_t last =
                        reader.end_words[w] &
                        (w == at / 64 ? ~std::uint64_t(0) << (at % 64) : ~std::uint64_t(0))) {
                    at = w * 64 + 64 - std::size_t(__builtin_clzll(last));
                    break;
                }
            break;
        }
        ends = reader.end_words[w];
    }
    reader.at = std::min(at, reader.end);
    reader.chunk = reader.at / 64;
    reader.ends = reader.chunk < reader.words
                      ? reader.end_words[reader.chunk] & (~std::uint64_t(0) << (reader.at % 64))
                      : 0;
    return taken;
}

} // namespace

std::size_t skip_plain_lines(LINE_READER &reader) {
    if (!reader.plain_found || reader.stops || reader.at >= reader.end) return 0;
    return take_plain_lines(reader);
}

int8u get_line(LINE_READER &reader, char *line, std::size_t size) {
    LINE_VIEW view;
    int8u ended = next_line(reader, view);
    if (size) {
        std::size_t room = std::min(size - 1, LINE_KEPT);
        line[dos_text_copy(view.text, view.size, line, room)] = 0;
    }
    return ended;
}
