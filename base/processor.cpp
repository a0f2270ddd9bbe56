/*
 * Works out the vector units once, on the first call, and hands out the same record afterwards.
 * Each level requires the one below it: with SSE4_2 inactive, sse4, avx2 and avx512 all stay false
 * even if AVX2 is active.
 */
#include "base/processor.h"

#if defined(__x86_64__) && __has_include(<sys/platform/x86.h>)
// The C library's header is written for C, whose _Bool C++ calls bool (GCC
// takes either).
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#define HAS_UNITS 1
#endif

namespace {

PROCESSOR_UNITS asked() {
    PROCESSOR_UNITS units;
#ifdef HAS_UNITS
    units.ssse3 = CPU_FEATURE_ACTIVE(SSSE3);
    units.sse4 = units.ssse3 && CPU_FEATURE_ACTIVE(SSE4_1) && CPU_FEATURE_ACTIVE(SSE4_2);
    units.avx2 = units.sse4 && CPU_FEATURE_ACTIVE(AVX) && CPU_FEATURE_ACTIVE(AVX2) &&
                 CPU_FEATURE_ACTIVE(BMI1) && CPU_FEATURE_ACTIVE(BMI2) && CPU_FEATURE_ACTIVE(FMA);
    units.avx512 = units.avx2 && CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512VL) &&
                   CPU_FEATURE_ACTIVE(AVX512DQ) && CPU_FEATURE_ACTIVE(AVX512BW);
#endif
    // Without HAS_UNITS every member keeps its default, false.
    return units;
}

} // namespace

const PROCESSOR_UNITS &processor_units() {
    static const PROCESSOR_UNITS units = asked();
    return units;
}
