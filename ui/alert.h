#pragma once
// The speaker's alert tones: tone 0 refuses a key, a bad value or a failed
// file operation. The record files only report what happened; the screens
// that read and save them sound the tones here.
#include "base/types.h"
#include "records/records.h"

struct SOUND {
    int16u frequency; // hertz
    int16u duration;  // in units of 29 milliseconds
};
extern const SOUND SOUNDS[3];

void alert(int8u tone);

// Tone 0 for a bad line of a file being read. Only the first few of one
// reading sound: a damaged or foreign file of thousands of bad lines would
// otherwise hold the program for as many tones.
const int16u SOUNDED_REFUSALS = 3;
// The tones of a reading: tone 0 when the file could not be opened, and one
// for each of its first SOUNDED_REFUSALS refused lines.
void sound_read(const RECORD_READ &read);
// Tone 0 whenever the version before is not kept as the backup: the save
// failed, or it stands but kept nothing (a first save has no version before;
// a backup that cannot be made loses it).
void sound_save(const RECORD_SAVE &save);
