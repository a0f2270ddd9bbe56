#pragma once
// The monotonic clock in the test's hand: the library's steady clock reads
// CLOCK_MONOTONIC through the C library's clock_gettime and sleeps through
// its nanosleep, and these stand in for both. While the hand clock is on,
// the monotonic clock stands still but for the sleeps asked of it, which
// pass at once: a wait is then measured in the sleeps taken, whatever the
// machine's load.
//
// A service of the test's own (HAND_SERVED) can stand behind the polls too:
// while the hand clock is on and hand_clock::served is set, a poll serves it
// and looks at its descriptors without waiting; when nothing is ready the
// clock goes on, to the service's next moment or the poll's time-out,
// whichever comes first. A wait on the network is then measured as well,
// and the service answers "20 s late" in microseconds.
//
// Exactly one source file of a test program includes this; its definitions
// then stand in for the C library's.
#include <poll.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>

namespace hand_clock {

// What stands behind the polls: serve does what falls due by the clock's
// now; next tells when something next falls due after now (false: never,
// until it is asked something).
struct HAND_SERVED {
    virtual void serve() = 0;
    virtual bool next(int64_t &when_ns) = 0;
    virtual ~HAND_SERVED() = default;
};

inline bool on = false;
inline timespec now{};
inline HAND_SERVED *served = nullptr;

inline int64_t ns(const timespec &t) {
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}
inline timespec at(int64_t ns) {
    return timespec{time_t(ns / 1000000000), long(ns % 1000000000)};
}
// The monotonic clock: the hand's while it is on, else the system's.
inline int64_t now_ns() {
    if (on) return ns(now);
    timespec t{};
    syscall(SYS_clock_gettime, CLOCK_MONOTONIC, &t);
    return ns(t);
}

inline void start() {
    syscall(SYS_clock_gettime, CLOCK_MONOTONIC, &now);
    on = true;
}
// The seconds the hand clock went on since start.
inline double stop(const timespec &from) {
    on = false;
    return double(ns(now) - ns(from)) / 1e9;
}

inline int real_poll(pollfd *fds, nfds_t count, int timeout_ms) {
    timespec wait = at(int64_t(timeout_ms) * 1000000);
    return int(syscall(SYS_ppoll, fds, count, timeout_ms < 0 ? nullptr : &wait, nullptr, 8));
}

} // namespace hand_clock

extern "C" int clock_gettime(clockid_t clock, timespec *time) noexcept {
    if (hand_clock::on && clock == CLOCK_MONOTONIC) {
        *time = hand_clock::now;
        return 0;
    }
    return int(syscall(SYS_clock_gettime, clock, time));
}

extern "C" int nanosleep(const timespec *asked, timespec *left) {
    if (!hand_clock::on) return int(syscall(SYS_nanosleep, asked, left));
    hand_clock::now = hand_clock::at(hand_clock::ns(hand_clock::now) + hand_clock::ns(*asked));
    if (left) *left = timespec{};
    return 0;
}

extern "C" int poll(pollfd *fds, nfds_t count, int timeout_ms) {
    using namespace hand_clock;
    if (!on || !served) return real_poll(fds, count, timeout_ms);
    const int64_t until = timeout_ms < 0 ? INT64_MAX : ns(now) + int64_t(timeout_ms) * 1000000;
    for (;;) {
        served->serve();
        int ready = real_poll(fds, count, 0);
        if (ready != 0) return ready;
        int64_t next_ns = 0;
        bool has_next = served->next(next_ns) && next_ns > ns(now);
        if (!has_next || next_ns >= until) {
            // Nothing comes before the time-out: it passes. A poll that
            // would wait for ever on nothing fails instead of hanging.
            if (until == INT64_MAX) return -1;
            now = at(until);
            served->serve();
            return real_poll(fds, count, 0);
        }
        now = at(next_ns);
    }
}
