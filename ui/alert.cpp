#include "ui/alert.h"

#include "term/conio.h"

const SOUND SOUNDS[3] = {
    {1000, 1}, // refusal: a rejected key, a bad value, a failed file operation
    {1500, 1},
    {500, 1}, // the help viewer's page limits and Home
};

void alert(int8u tone) {
    sound_tone(SOUNDS[tone].frequency, int16u(SOUNDS[tone].duration * 29));
}

void sound_read(const RECORD_READ &read) {
    if (read.open_failed) alert(0);
    for (int32u i = 0; i < read.refusals && i < SOUNDED_REFUSALS; ++i)
        alert(0);
}

void sound_save(const RECORD_SAVE &save) {
    if (!save.backup_kept) alert(0);
}
