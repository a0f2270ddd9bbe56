// A record's lines looked through a vector of bytes at a time, with
// Highway's portable vectors, compiled for each vector unit the library knows
// on this processor's kind; the widest the processor has does the work.
#include "records/readers.h"

#include "base/processor.h"

// Only the library's headers, no shared library: its checks of its own
// arguments in builds for debugging, and its own choice of unit, call into
// one whose loading times the processor's clock first, some milliseconds of
// every start. Nor the units' parts that nothing here uses.
#define HWY_IS_DEBUG_BUILD 0
#define HWY_DISABLE_PCLMUL_AES
#define HWY_DISABLE_F16C
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "records/line_scan.cpp"
#include <hwy/foreach_target.h>

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace line_scan {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The bits of a set of 256 for each byte of a vector: the set's byte c >> 3,
// from its halves of 16 (a lookup whose index has its top bit set finds
// nothing), and in that byte the bit c & 7. (Vectors are no struct's members:
// some units' vectors have no size known when compiled.)
template <class D, class V> HWY_INLINE auto in_set(D d, V low, V high, V index, V bit) {
    const auto byte =
        hn::Or(hn::TableLookupBytesOr0(low, hn::SaturatedAdd(index, hn::Set(d, 0x70))),
               hn::TableLookupBytesOr0(high, hn::Sub(index, hn::Set(d, 16))));
    return hn::TestBit(byte, bit);
}

std::size_t Count(const unsigned char *block, std::size_t &at, std::size_t stop,
                  const PLAIN_BITS &bits) {
    const hn::ScalableTag<unsigned char> d;
    const std::size_t lanes = hn::Lanes(d);
    alignas(16) static const unsigned char BIT_OF[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                                         1, 2, 4, 8, 16, 32, 64, 128};
    std::size_t taken = 0, i = at;
    // The sets are looked up 16 bytes at a time: with narrower vectors (the
    // one-byte baseline of some compilers) a byte at a time.
    if (lanes < 16) {
        auto in = [](const unsigned char *set, unsigned char c) {
            return (set[c >> 3] >> (c & 7)) & 1;
        };
        for (; i + 2 < stop; ++i) {
            if (block[i] != 10) continue;
            ++taken;
            at = i + 1;
            const unsigned char one = block[i + 1], two = block[i + 2];
            if (!in(bits.first, one) && !(in(bits.before, one) && in(bits.after, two)) &&
                !(in(bits.separator, one) && in(bits.first, two)))
                break;
        }
        return taken;
    }
    const auto bit_of = hn::LoadDup128(d, BIT_OF), seven = hn::Set(d, 7), feed = hn::Set(d, 10);
    const auto first_low = hn::LoadDup128(d, bits.first),
               first_high = hn::LoadDup128(d, bits.first + 16);
    const auto before_low = hn::LoadDup128(d, bits.before),
               before_high = hn::LoadDup128(d, bits.before + 16);
    const auto after_low = hn::LoadDup128(d, bits.after),
               after_high = hn::LoadDup128(d, bits.after + 16);
    const auto separator_low = hn::LoadDup128(d, bits.separator),
               separator_high = hn::LoadDup128(d, bits.separator + 16);
    // Lane j: a feed at i + j, the first two bytes of the line after it.
    // Most lines are plain by their first byte alone: the second is looked
    // at only in a vector where one is not.
    for (; i + lanes + 1 < stop; i += lanes) {
        const auto feeds = hn::Eq(hn::LoadU(d, block + i), feed);
        const auto one = hn::LoadU(d, block + i + 1);
        const auto one_index = hn::ShiftRight<3>(one);
        const auto one_bit = hn::TableLookupBytes(bit_of, hn::And(one, seven));
        const auto plain_first = in_set(d, first_low, first_high, one_index, one_bit);
        if (!hn::AllFalse(d, hn::AndNot(plain_first, feeds))) {
            const auto two = hn::LoadU(d, block + i + 2);
            const auto two_index = hn::ShiftRight<3>(two);
            const auto two_bit = hn::TableLookupBytes(bit_of, hn::And(two, seven));
            const auto plain =
                hn::Or(plain_first,
                       hn::Or(hn::And(in_set(d, before_low, before_high, one_index, one_bit),
                                      in_set(d, after_low, after_high, two_index, two_bit)),
                              hn::And(in_set(d, separator_low, separator_high, one_index, one_bit),
                                      in_set(d, first_low, first_high, two_index, two_bit))));
            const auto ends = hn::AndNot(plain, feeds);
            if (!hn::AllFalse(d, ends)) {
                const std::size_t end = hn::FindKnownFirstTrue(d, ends);
                at = i + end + 1;
                return taken + hn::CountTrue(d, hn::And(feeds, hn::FirstN(d, end + 1)));
            }
        }
        taken += hn::CountTrue(d, feeds);
    }
    // Every feed looked at was counted: the last line counted begins after
    // the last of them.
    if (taken) {
        while (block[--i] != 10) {
        }
        at = i + 1;
    }
    return taken;
}

// The lanes of the vector at at that end a text (26) or read as its end
// (0xFF).
template <class D, class V>
HWY_INLINE auto text_ends(D d, const unsigned char *bytes, std::size_t at, V sub, V eof) {
    const auto v = hn::LoadU(d, bytes + at);
    return hn::Or(hn::Eq(v, sub), hn::Eq(v, eof));
}

std::size_t FirstEnd(const unsigned char *bytes, std::size_t size) {
    const hn::ScalableTag<unsigned char> d;
    const std::size_t lanes = hn::Lanes(d);
    const auto sub = hn::Set(d, 26), eof = hn::Set(d, 0xFF);
    std::size_t i = 0;
    // Four vectors at a time while none has one.
    for (; i + 4 * lanes <= size; i += 4 * lanes)
        if (!hn::AllFalse(d, hn::Or(hn::Or(text_ends(d, bytes, i, sub, eof),
                                           text_ends(d, bytes, i + lanes, sub, eof)),
                                    hn::Or(text_ends(d, bytes, i + 2 * lanes, sub, eof),
                                           text_ends(d, bytes, i + 3 * lanes, sub, eof)))))
            break;
    for (; i + lanes <= size; i += lanes) {
        const auto found = text_ends(d, bytes, i, sub, eof);
        if (!hn::AllFalse(d, found)) return i + hn::FindKnownFirstTrue(d, found);
    }
    for (; i < size; ++i)
        if (bytes[i] == 26 || bytes[i] == 0xFF) return i;
    return size;
}

} // namespace HWY_NAMESPACE
} // namespace line_scan
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace {

// Each unit compiled here, widest first, with whether the processor has what
// its code is compiled for (the library's own choice lives in its shared
// library, see above).
const LINE_SCAN_UNIT UNITS[] = {
#if HWY_ARCH_X86
#if HWY_TARGETS & HWY_AVX3
    {"AVX-512", &line_scan::N_AVX3::Count, &line_scan::N_AVX3::FirstEnd,
     [] { return processor_units().avx512; }},
#endif
#if HWY_TARGETS & HWY_AVX2
    {"AVX2", &line_scan::N_AVX2::Count, &line_scan::N_AVX2::FirstEnd,
     [] { return processor_units().avx2; }},
#endif
#if HWY_TARGETS & HWY_SSE4
    {"SSE4", &line_scan::N_SSE4::Count, &line_scan::N_SSE4::FirstEnd,
     [] { return processor_units().sse4; }},
#endif
#if HWY_TARGETS & HWY_SSSE3
    {"SSSE3", &line_scan::N_SSSE3::Count, &line_scan::N_SSSE3::FirstEnd,
     [] { return processor_units().ssse3; }},
#endif
#endif
    // What every processor of this kind has.
    {"baseline", &line_scan::HWY_STATIC_DISPATCH(Count), &line_scan::HWY_STATIC_DISPATCH(FirstEnd),
     [] { return true; }},
};

} // namespace

std::size_t line_scan_units(const LINE_SCAN_UNIT **units) {
    *units = UNITS;
    return sizeof UNITS / sizeof UNITS[0];
}

namespace {

const LINE_SCAN_UNIT &widest() {
    static const LINE_SCAN_UNIT *const unit = [] {
        const LINE_SCAN_UNIT *unit = UNITS;
        while (!unit->present())
            ++unit;
        return unit;
    }();
    return *unit;
}

} // namespace

std::size_t count_plain_feeds(const unsigned char *block, std::size_t &at, std::size_t stop,
                              const PLAIN_BITS &bits) {
    return widest().count_plain_feeds(block, at, stop, bits);
}

std::size_t first_end(const unsigned char *bytes, std::size_t size) {
    return widest().first_end(bytes, size);
}
#endif
