#pragma once
// The speaker's alert tones: tone 0 refuses a key, a bad value or a failed
// file operation. A leaf of its own, so that the record readers can sound it
// without knowing about windows.
#include "base/types.h"

struct SOUND {
    int16u frequency; // hertz
    int16u duration;  // in units of 29 milliseconds
};
extern const SOUND SOUNDS[3];

void alert(int8u tone);
