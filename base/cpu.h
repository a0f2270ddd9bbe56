#pragma once
// What the processor's vector unit can do, as the C library found it when
// the program started: asking the processor again costs a few microseconds
// a question on a virtual machine.

// 32-byte vectors (AVX2).
bool cpu_has_avx2();
// 64-byte vectors that compare bytes and look each up in a table of 128
// (AVX-512 BW and VBMI).
bool cpu_has_byte_tables();
