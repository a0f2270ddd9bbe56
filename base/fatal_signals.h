#pragma once
// The signals whose default action ends the program (SIGQUIT, SIGSEGV,
// SIGTERM, SIGUSR1, the real-time ones, ...), caught while the program holds
// something of the host's that it must give back first: every host serial
// line gets its original settings back and is let go for the next program,
// and the caller's own part (the terminal, say) is given back. The signal
// then ends the program as it would have, so the exit status still names it.
// A signal ignored when they are caught (nohup) stays ignored.

#include <csignal>

// A few functions that a signal handler calls, each added once; adding is
// done outside handlers, and a handler sees a hook only once it is whole.
struct HANDLER_HOOKS {
    static const int MOST = 4;
    void (*volatile hook[MOST])() = {};
    volatile sig_atomic_t count = 0;
};
void add_handler_hook(HANDLER_HOOKS &hooks, void (*hook)());
void run_handler_hooks(const HANDLER_HOOKS &hooks);

// Catches them until fatal_signals_release(). give_back_first, when not
// null, runs first in the handler and must be safe there. Not nested.
void fatal_signals_catch(void (*give_back_first)());
// What else a fatal signal gives back before the caller's own part, whoever
// catches the signals: the owner of something of the host's adds it once (the
// serial lines do). It must be safe in a signal handler; a few at most.
void fatal_signals_give_back_also(void (*give_back)());
// Puts the signals' previous handling back.
void fatal_signals_release();
// Gives back what a fatal signal gives back and ends the program by sig with
// its default action, even when it was ignored: for an end that is not a
// signal's but should look like one (the terminal hung up).
[[noreturn]] void fatal_signal_end(int sig);
