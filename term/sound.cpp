// The PC speaker and the millisecond delay. In the program the speaker is the
// terminal bell, which has no pitch and no length; the test platform keeps
// every tone with both, and holds it for its length on the manual clock.
#include "base/events.h"
#include "term/conio.h"
#include "term/headless.h"
#include "term/sound_bell.h"

namespace {
std::vector<TONE> tones;
unsigned tone_frequency = 0;
usec tone_start = 0;
bool tone_on = false;
int bells = 0;
void (*bell_output)() = nullptr;
bool speaker_is_bell = true;

// The terminal has no speaker: a tone is one bell, not counted as a printed one.
void ring_for_tone() {
    if (bell_output) bell_output();
}
} // namespace

void bell_ring() {
    ++bells;
    ring_for_tone();
}

void set_bell_output(void (*ring)()) {
    bell_output = ring;
}

void sound(unsigned frequency) {
    if (tone_on) nosound();
    tone_on = true;
    tone_frequency = frequency;
    tone_start = clock_now();
    ring_for_tone();
}

void sound_tone(unsigned frequency, unsigned milliseconds) {
    if (!speaker_is_bell) {
        sound(frequency);
        delay(milliseconds);
        nosound();
        return;
    }
    // A bell sounds as long as the terminal makes it, whatever the tone's
    // length: waiting that out would only hold the program up. Tones closer
    // together than their length are a bell each all the same.
    if (tone_on) nosound();
    ring_for_tone();
    tones.push_back(TONE{frequency, milliseconds});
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

const std::vector<TONE> &headless_tones() {
    return tones;
}
void headless_clear_tones() {
    tones.clear();
}
int headless_bells() {
    return bells;
}

void headless_speaker_is_bell(bool bell) {
    speaker_is_bell = bell;
}

void sound_reset() {
    tones.clear();
    tone_on = false;
    bells = 0;
    speaker_is_bell = false;
}
