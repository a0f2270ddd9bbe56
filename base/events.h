#pragma once
// One event queue for time and input, as in an emulator: timer ticks, bytes
// on a serial line, a device becoming readable. Events are served only at the
// program's waiting points (the key test, delay and the idle call of polling
// loops). On the real clock the idle call sleeps until the next event or input;
// on the manual clock (tests) it jumps straight to the next event.
#include <cstdint>
#include <functional>

typedef uint64_t usec; // microseconds on the program clock

usec clock_now();
void clock_set_manual(bool manual); // also resets the manual clock to 0
void clock_advance(usec amount);    // manual clock only; serves what falls due

int event_at(usec when, std::function<void()> action); // returns a handle for event_cancel
void event_cancel(int handle);
bool event_pending(int handle);

void watch_fd(int fd, std::function<void()> on_readable);
void unwatch_fd(int fd);

// Called after the due events of every waiting point are served (the machine
// dispatches its interrupts here).
void add_serve_hook(std::function<void()> hook);
// Called just before the program goes to sleep (the screen is drawn here).
void add_sleep_hook(std::function<void()> hook);
// The sleep hooks, now: before a call that waits outside the queue (a print
// queue, a device), so that the screen shows what is being waited on.
void run_sleep_hooks();

// Called on the manual clock when the program waits and nothing at all is
// pending, so a test can give it input (the scripted keyboard lives here).
void set_starved_hook(std::function<void()> hook);

void serve_events();            // serve what is due now, without waiting
void idle();                    // wait for the next event or input, then serve
void idle_until(usec deadline); // wait at most until deadline, then serve
void events_reset();            // drop every event, watch and hook (tests)
