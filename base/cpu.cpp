/*
 * Answers both questions from the C library's record of active features; without that header, or
 * off x86-64, both are false.
 */
#include "base/cpu.h"

#if defined(__x86_64__) && __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>

bool cpu_has_avx2() {
    return CPU_FEATURE_ACTIVE(AVX2);
}

bool cpu_has_byte_tables() {
    return CPU_FEATURE_ACTIVE(AVX512BW) && CPU_FEATURE_ACTIVE(AVX512_VBMI);
}
#else
bool cpu_has_avx2() {
    return false;
}

bool cpu_has_byte_tables() {
    return false;
}
#endif
