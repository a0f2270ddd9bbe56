#pragma once
// Which vector units of its kind the processor has, and the system lets the
// program use, for the work that goes a vector of bytes at a time. Asked of
// what the C library found at start, so asking costs no question to the
// processor (each one some microseconds on a virtual machine). Where the C
// library does not tell, none.
struct PROCESSOR_UNITS {
    // x86-64: SSSE3; SSE4.1 and SSE4.2; AVX and AVX2 with BMI1, BMI2 and FMA;
    // AVX-512 F, VL, DQ and BW. None on other kinds, whose units are their
    // baseline.
    bool ssse3 = false, sse4 = false, avx2 = false, avx512 = false;
};
const PROCESSOR_UNITS &processor_units();
