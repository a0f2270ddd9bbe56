#include "base/fatal_signals.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace {

// Every signal whose default action ends the program; the real-time signals
// (which end it too) are added where they are caught.
const int FATAL_SIGNALS[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
                             SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE,
                             SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
                             SIGPROF, SIGIO,   SIGPWR,    SIGSYS};
struct sigaction old_actions[NSIG];
bool caught[NSIG];
void (*volatile give_back_also)() = nullptr;
HANDLER_HOOKS owners_give_back;

void give_back() {
    if (give_back_also) give_back_also();
    run_handler_hooks(owners_give_back);
}

void on_fatal_signal(int sig) {
    give_back();
    // The handler was reset to the default on entry: raised again, the
    // signal ends the program as it would have without us once the handler
    // returns (it is blocked until then).
    raise(sig);
}

} // namespace

void fatal_signals_catch(void (*give_back_first)()) {
    give_back_also = give_back_first;
    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    auto catch_one = [&](int sig) {
        caught[sig] = false;
        if (sigaction(sig, nullptr, &old_actions[sig]) != 0) return;
        // A signal the shell told us to ignore (nohup) stays ignored.
        if (old_actions[sig].sa_handler == SIG_IGN) return;
        caught[sig] = sigaction(sig, &action, nullptr) == 0;
    };
    for (int sig : FATAL_SIGNALS)
        catch_one(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        catch_one(sig);
}

void add_handler_hook(HANDLER_HOOKS &hooks, void (*hook)()) {
    for (int i = 0; i < hooks.count; ++i)
        if (hooks.hook[i] == hook) return;
    if (hooks.count == HANDLER_HOOKS::MOST) return;
    hooks.hook[hooks.count] = hook;
    hooks.count = hooks.count + 1; // seen by a handler only once it is set
}

void run_handler_hooks(const HANDLER_HOOKS &hooks) {
    for (int i = 0; i < hooks.count; ++i)
        hooks.hook[i]();
}

void fatal_signals_give_back_also(void (*give_back)()) {
    add_handler_hook(owners_give_back, give_back);
}

void fatal_signals_release() {
    for (int sig = 1; sig < NSIG; ++sig)
        if (caught[sig]) sigaction(sig, &old_actions[sig], nullptr);
    std::memset(caught, 0, sizeof caught);
    give_back_also = nullptr;
}

void fatal_signal_end(int sig) {
    give_back();
    signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
    _exit(128 + sig); // a signal whose default does not end the program
}
