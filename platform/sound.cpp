// The PC speaker and the millisecond delay.
#include "platform/conio.h"
#include "platform/events.h"
#include "platform/headless.h"
#include "platform/sound_bell.h"

namespace {
std::vector<TONE> tones;
unsigned tone_frequency = 0;
usec tone_start = 0;
bool tone_on = false;
int bells = 0;
void (*bell_output)() = nullptr;
} // namespace

void bell_ring() {
    ++bells;
    if (bell_output) bell_output();
}

void set_bell_output(void (*ring)()) { bell_output = ring; }

void sound(unsigned frequency) {
    if (tone_on) nosound();
    tone_on = true;
    tone_frequency = frequency;
    tone_start = clock_now();
    bell_ring(); // the terminal has no speaker: a tone is one bell
    --bells;     // counted as a tone, not as a printed bell
}

void nosound() {
    if (!tone_on) return;
    tone_on = false;
    tones.push_back(TONE{tone_frequency, unsigned((clock_now() - tone_start) / 1000)});
}

void delay(unsigned milliseconds) {
    usec deadline = clock_now() + usec(milliseconds) * 1000;
    while (clock_now() < deadline)
        idle_until(deadline);
}

const std::vector<TONE> &headless_tones() { return tones; }
void headless_clear_tones() { tones.clear(); }
int headless_bells() { return bells; }

void sound_reset() {
    tones.clear();
    tone_on = false;
    bells = 0;
}
