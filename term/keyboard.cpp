// The keyboard as getch and kbhit see it: a queue of PC keyboard bytes.
#include "base/events.h"
#include "term/conio.h"
#include "term/headless.h"
#include "term/keyboard_queue.h"

#include <cstdio>
#include <cstdlib>
#include <deque>

namespace {
std::deque<unsigned char> keys;
std::function<void()> idle_key_hook;
int escapes_given = 0;
} // namespace

void script_ran_out();

void key_queue_push(unsigned char byte) {
    keys.push_back(byte);
}

int kbhit() {
    serve_events();
    return !keys.empty();
}

// A test's program waits for a key and nothing else can happen: ask the
// script for more, else give Esc so every screen unwinds.
void script_ran_out() {
    if (idle_key_hook) idle_key_hook();
    if (!keys.empty()) return;
    if (++escapes_given > 1000) {
        std::fprintf(stderr, "program still waits for a key after 1000 Esc\n");
        std::abort();
    }
    keys.push_back(27);
}

int getch() {
    while (keys.empty())
        idle();
    unsigned char byte = keys.front();
    keys.pop_front();
    return byte;
}

void headless_keys_reset() {
    set_starved_hook(script_ran_out);
    keys.clear();
    idle_key_hook = nullptr;
    escapes_given = 0;
}

void headless_keys(const std::string &bytes) {
    for (unsigned char b : bytes)
        keys.push_back(b);
}

void headless_on_idle_key(std::function<void()> hook) {
    idle_key_hook = std::move(hook);
}
