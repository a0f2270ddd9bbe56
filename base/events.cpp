#include "base/events.h"

#include <poll.h>
#include <time.h>

#include <cerrno>
#include <map>
#include <vector>

namespace {

struct Watch {
    int fd;
    std::function<void()> on_readable;
};

bool manual = false;
usec manual_now = 0;
int next_handle = 1;
// Ordered by time, then by handle, so events of one moment run in the order made.
std::map<std::pair<usec, int>, std::function<void()>> queue;
std::map<int, usec> when_of;
std::vector<Watch> watches;
std::vector<std::function<void()>> serve_hooks;
std::vector<std::function<void()>> sleep_hooks;
std::function<void()> starved_hook;
unsigned long served = 0; // events run and descriptors served, to see whether anything happened

usec real_now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return usec(ts.tv_sec) * 1000000u + usec(ts.tv_nsec) / 1000u;
}

void run_due() {
    usec now = clock_now();
    while (!queue.empty() && queue.begin()->first.first <= now) {
        auto node = queue.extract(queue.begin());
        when_of.erase(node.key().second);
        ++served;
        node.mapped()();
    }
}

// Wait for a watched descriptor for at most timeout (null: no limit), then
// run the callbacks of those that became readable.
void poll_watches(const timespec *timeout) {
    std::vector<pollfd> fds;
    for (const Watch &w : watches)
        fds.push_back(pollfd{w.fd, POLLIN, 0});
    int n = ppoll(fds.data(), fds.size(), timeout, nullptr);
    if (n <= 0) return;
    for (const pollfd &p : fds) {
        if (!(p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) continue;
        for (const Watch &w : watches)
            if (w.fd == p.fd) {
                auto callback = w.on_readable; // the callback may unwatch itself
                ++served;
                callback();
                break;
            }
    }
}

void run_serve_hooks() {
    for (auto &hook : serve_hooks)
        hook();
}

} // namespace

usec clock_now() {
    return manual ? manual_now : real_now();
}

void clock_set_manual(bool on) {
    manual = on;
    manual_now = 0;
}

void clock_advance(usec amount) {
    usec target = manual_now + amount;
    while (!queue.empty() && queue.begin()->first.first <= target) {
        manual_now = std::max(manual_now, queue.begin()->first.first);
        run_due();
        run_serve_hooks();
    }
    manual_now = target;
    serve_events();
}

int event_at(usec when, std::function<void()> action) {
    int handle = next_handle++;
    queue.emplace(std::make_pair(when, handle), std::move(action));
    when_of[handle] = when;
    return handle;
}

void event_cancel(int handle) {
    auto it = when_of.find(handle);
    if (it == when_of.end()) return;
    queue.erase(std::make_pair(it->second, handle));
    when_of.erase(it);
}

bool event_pending(int handle) {
    return when_of.count(handle) != 0;
}

void watch_fd(int fd, std::function<void()> on_readable) {
    unwatch_fd(fd);
    watches.push_back(Watch{fd, std::move(on_readable)});
}

void unwatch_fd(int fd) {
    for (auto it = watches.begin(); it != watches.end(); ++it)
        if (it->fd == fd) {
            watches.erase(it);
            return;
        }
}

void add_serve_hook(std::function<void()> hook) {
    serve_hooks.push_back(std::move(hook));
}
void set_starved_hook(std::function<void()> hook) {
    starved_hook = std::move(hook);
}
void add_sleep_hook(std::function<void()> hook) {
    sleep_hooks.push_back(std::move(hook));
}

void run_sleep_hooks() {
    for (auto &hook : sleep_hooks)
        hook();
}

const timespec NO_WAIT{0, 0};

void serve_events() {
    if (!watches.empty()) poll_watches(&NO_WAIT);
    run_due();
    run_serve_hooks();
}

void idle_until(usec deadline) {
    unsigned long before = served;
    serve_events();
    if (served != before) return; // something happened: the caller looks first
    usec now = clock_now();
    usec next = deadline;
    if (!queue.empty() && queue.begin()->first.first < next) next = queue.begin()->first.first;
    if (manual) {
        // Nothing sleeps on the manual clock: time moves to the next moment
        // anything can happen.
        if (watches.size()) poll_watches(&NO_WAIT);
        if (next != UINT64_MAX && next > now) manual_now = next;
        if (next == UINT64_MAX && starved_hook) starved_hook();
        run_due();
        run_serve_hooks();
        return;
    }
    run_sleep_hooks();
    // To the microsecond: a serial line's bytes come every few milliseconds.
    usec wait = next == UINT64_MAX ? 0 : next <= now ? 0 : next - now;
    timespec ts{time_t(wait / 1000000), long(wait % 1000000) * 1000L};
    if (watches.empty()) {
        if (next == UINT64_MAX) return; // nothing could ever wake us
        while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
        }
    } else {
        poll_watches(next == UINT64_MAX ? nullptr : &ts);
    }
    run_due();
    run_serve_hooks();
}

void idle() {
    idle_until(UINT64_MAX);
}

void events_reset() {
    queue.clear();
    when_of.clear();
    watches.clear();
    serve_hooks.clear();
    sleep_hooks.clear();
    starved_hook = nullptr;
}
