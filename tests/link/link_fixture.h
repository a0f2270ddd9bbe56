#pragma once
// The PC as it powers on, every COM port on the built-in programmer, and a
// check after each test that the exchange left vectors and mask as found.
#include "link/uart.h"
#include "pc/machine.h"
#include "serial/serial.h"
#include "sim/line.h"
#include "term/headless.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The programmer's faults the tests switch on.
inline SIM_FAULTS silent() {
    SIM_FAULTS f;
    f.silent = true;
    return f;
}
inline SIM_FAULTS bad_checksum() {
    SIM_FAULTS f;
    f.bad_read_checksum = true;
    return f;
}
inline SIM_FAULTS lost_echo(int n) {
    SIM_FAULTS f;
    f.lose_echo = n;
    return f;
}
inline SIM_FAULTS noisy(const std::string &noise = std::string("\x00\xFF zq\x0a", 6)) {
    SIM_FAULTS f;
    f.noise = noise;
    return f;
}
inline SIM_FAULTS stops_after(long n) {
    SIM_FAULTS f;
    f.stop_after = n;
    return f;
}
inline SIM_FAULTS slow() {
    SIM_FAULTS f;
    f.answer_delay = 400000;
    return f;
}

class LinkTest : public ::testing::Test {
  protected:
    interrupt_handler vectors_before[3];
    int8u mask_before = 0;
    static constexpr int WATCHED_VECTORS[3] = {0x0B, 0x0C, 0x1C};

    void SetUp() override {
        headless_start();
        machine_reset();
        sim_reset();
        for (int n = 1; n <= 4; ++n)
            setenv(("NORVAK_COM" + std::to_string(n)).c_str(), "sim", 1);
        for (int i = 0; i < 3; ++i)
            vectors_before[i] = getvect(WATCHED_VECTORS[i]);
        mask_before = inportb(0x21);
    }

    void TearDown() override {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(getvect(WATCHED_VECTORS[i]), vectors_before[i]) << "vector " << i;
        EXPECT_EQ(inportb(0x21), mask_before);
        EXPECT_TRUE(interrupts_enabled());
        EXPECT_FALSE(machine_tick_running());
        machine_trace(nullptr);
        sim_reset();
    }

    PROGRAMMER &pager(int com = 0) { return sim_programmer(com); }

    int32u key_tick = 0; // clock_tick when the key went down
    // A key goes down and the programmer falls silent: nothing it has not yet
    // begun to send comes, so the PC can only go on without waiting.
    void press_key() {
        headless_keys("x");
        key_tick = clock_tick;
        pager().faults.silent = true;
    }
    // Presses a key once the programmer has heard `count` bytes.
    void key_after_heard(size_t count) {
        pager().on_heard = [this, count](int8u) {
            if (pager().heard.size() == count) press_key();
        };
    }
    // Presses a key once the programmer has sent `count` bytes.
    void key_after_sent(int count) {
        auto sent = std::make_shared<int>(0);
        pager().on_sent = [this, sent, count](int8u) {
            if (++*sent == count) press_key();
        };
    }
};

// A line that only records what the UART puts on it, and when: with
// AT_START_BIT it takes bytes as a host device does.
struct RECORDING_LINE : SERIAL_LINE {
    std::vector<std::pair<int8u, usec>> sent;
    std::vector<usec> sent_at; // the clock when each byte was handed over
    std::vector<std::pair<bool, usec>> breaks;
    LINE_FORMAT format{};
    HANDOVER takes = AT_LAST_STOP_BIT;
    void set_format(const LINE_FORMAT &f) override { format = f; }
    void set_break(bool on) override { breaks.emplace_back(on, clock_now()); }
    HANDOVER handover() const override { return takes; }
    void send(int8u byte, usec when) override {
        sent.emplace_back(byte, when);
        sent_at.push_back(clock_now());
    }
};
