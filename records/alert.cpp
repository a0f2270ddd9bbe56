#include "records/alert.h"

#include "term/conio.h"

const SOUND SOUNDS[3] = {
    {1000, 1}, // refusal: a rejected key, a bad value, a failed file operation
    {1500, 1},
    {500, 1}, // the help viewer's page limits and Home
};

void alert(int8u tone) {
    sound_tone(SOUNDS[tone].frequency, int16u(SOUNDS[tone].duration * 29));
}
