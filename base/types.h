#pragma once
// Integer widths used throughout the program.
#include <cstdint>

typedef int8_t int8;
typedef uint8_t int8u;
typedef int16_t int16;
typedef uint16_t int16u;
typedef int32_t int32;
typedef uint32_t int32u;
