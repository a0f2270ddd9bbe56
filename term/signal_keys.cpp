#include "term/signal_keys.h"
#include "base/events.h"
#include "term/keyboard_queue.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace {

const int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
const int SIGNAL_COUNT = sizeof SIGNALS / sizeof SIGNALS[0];
struct sigaction previous[SIGNAL_COUNT];
bool on_now = false;
// The handler only writes to this pipe; the event queue reads it at the next
// waiting point and makes the key there, outside the handler.
int wake[2] = {-1, -1};
volatile sig_atomic_t caught = 0;

const unsigned char CTRL_C = 3;

void on_signal(int) {
    int saved = errno;
    caught = caught + 1;
    [[maybe_unused]] ssize_t n = write(wake[1], "", 1);
    errno = saved;
}

void make_keys() {
    char drain[64];
    ssize_t n;
    while ((n = read(wake[0], drain, sizeof drain)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            key_queue_push(CTRL_C);
}

} // namespace

void host_signals_as_keys(bool on) {
    if (on == on_now) return;
    if (on) {
        if (wake[0] < 0 && pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) return;
        caught = 0;
        watch_fd(wake[0], make_keys);
        struct sigaction action {};
        action.sa_handler = on_signal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        for (int i = 0; i < SIGNAL_COUNT; ++i) {
            sigaction(SIGNALS[i], nullptr, &previous[i]);
            // A signal the shell told us to ignore (nohup) stays ignored.
            if (previous[i].sa_handler != SIG_IGN) sigaction(SIGNALS[i], &action, nullptr);
        }
    } else {
        for (int i = 0; i < SIGNAL_COUNT; ++i)
            sigaction(SIGNALS[i], &previous[i], nullptr);
        unwatch_fd(wake[0]);
    }
    on_now = on;
}

int host_signals_caught() {
    return int(caught);
}
