// The BIOS timer tick, about 18.2 times a second on IRQ 0. It runs only while
// a handler hooks the timer's vector or the user tick vector, so that a PC at
// rest leaves the event queue empty.
#include "pc/machine.h"
#include "pc/machine_parts.h"
#include "pc/pc_chips.h"

#include <sys/prctl.h>

namespace {

usec tick_epoch = 0;
int tick_event = 0;

bool tick_wanted() {
    return getvect(TIMER_VECTOR) != bios_timer || getvect(USER_TICK_VECTOR) != iret_handler;
}

// Tick k falls at epoch + k * 65536 / 1193182 seconds, the PC timer's rate.
usec tick_time(uint64_t k) {
    return tick_epoch + k * TIMER_PERIODS_PER_TICK * 1000000ull / TIMER_CLOCK_HZ;
}

void tick() {
    tick_event = 0;
    pic_raise(TIMER_IRQ);
    tick_update();
    pic_dispatch();
}

// While an exchange runs (the tick is hooked), sleeps end on time to the
// microsecond rather than within the kernel's default slack of 50 us: every
// echo of a write block waits for one wake-up.
void precise_wake_ups(bool on) {
    static long saved = -1;
    if (on && saved < 0) {
        saved = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
        prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    } else if (!on && saved >= 0) {
        prctl(PR_SET_TIMERSLACK, (unsigned long)saved, 0, 0, 0);
        saved = -1;
    }
}

} // namespace

// The BIOS timer interrupt: it runs the user tick vector, then ends the interrupt.
void bios_timer() {
    call_handler(getvect(USER_TICK_VECTOR));
    outportb(PIC_COMMAND, PIC_EOI);
}

void tick_power_on() {
    tick_epoch = clock_now();
}

void tick_reset() {
    event_cancel(tick_event);
}

void tick_update() {
    if (!tick_wanted()) {
        event_cancel(tick_event);
        precise_wake_ups(false);
        return;
    }
    if (event_pending(tick_event)) return;
    precise_wake_ups(true);
    usec now = clock_now();
    uint64_t k = (now - tick_epoch) * TIMER_CLOCK_HZ / (TIMER_PERIODS_PER_TICK * 1000000ull) + 1;
    while (tick_time(k) <= now)
        ++k;
    tick_event = event_at(tick_time(k), tick);
}

bool machine_tick_running() {
    return event_pending(tick_event);
}
