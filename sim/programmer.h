#pragma once
// The programmer with a VEM pager in it, as a device on the far end of a serial
// line: it answers the greeting and the commands with the end mark, echoes
// every byte of a write block, sends read data with its checksum, and keeps
// the pager's 128-byte memory. Its own bytes go out at 2400 bit/s 8N2 on the
// event queue; faults can be switched on to test the PC side.
#include "base/events.h"
#include "base/types.h"
#include "pc/machine.h"

#include <functional>
#include <string>
#include <vector>

struct SIM_FAULTS {
    bool silent = false;            // answers nothing at all
    int lose_echo = -1;             // the echo with this number (from 0, per session) is not sent
    bool bad_read_checksum = false; // the checksum after a whole-memory read is off by one
    std::string noise;              // sent before every end mark
    long stop_after = -1;           // sends nothing more after this many bytes (per session)
    usec answer_delay = 0;          // a slow programmer: pause before each answer
    int wrong_byte = -1; // the pager stores this memory byte (0 to 127) inverted when written
};

enum SIM_STATE : int8u { SIM_WAIT_GREETING, SIM_READY, SIM_COMMAND, SIM_WRITING };

struct PROGRAMMER {
    int8u memory[128];
    SIM_FAULTS faults;
    // Emits a byte whose last stop bit leaves the programmer at `when`. The
    // call comes at that moment, or as the byte starts where the line paces
    // bytes itself (a tty, whose kernel puts each byte on the wire).
    std::function<void(int8u byte, usec when)> emit;
    bool emit_at_start = false;
    // Tests: called with every byte the programmer hears.
    std::function<void(int8u byte)> on_heard;
    // Tests: called with every byte the programmer sends, as it is emitted.
    std::function<void(int8u byte)> on_sent;
    std::vector<int8u> heard; // every byte heard since power on
    int breaks = 0;           // breaks seen since power on
    bool line_matches = true; // the PC's side runs at 2400 bit/s 8N2
    bool written = false;     // a write block went into the memory this session

    // session state
    SIM_STATE state = SIM_WAIT_GREETING;
    std::string recent; // the last bytes heard, to find the greeting
    bool write_enabled = false;
    int8u command[3] = {0, 0, 0};
    int command_length = 0;
    int8u block[256];
    int block_length = 0, block_expected = 0;
    int8u block_sum = 0;
    int echoes = 0;
    long sent = 0;
    usec line_free = 0;
    usec last_heard = 0;
    std::vector<int> events;
};

extern const usec SIM_CHARACTER_TIME; // 11 bits at 2400 bit/s

// The only line settings the programmer makes sense of: 2400 bit/s 8N2.
extern const LINE_FORMAT PROGRAMMER_FORMAT;
bool programmer_answers(const LINE_FORMAT &format);

// The pager as it leaves the factory: the image of a new record's
// configuration, security code 58316.
void programmer_factory(int8u memory[128]);
// Tests: a pager that another operator has set up, security code 12345,
// capcodes 1234567 + 8k in frame 7, its own messages.
void programmer_sample(int8u memory[128]);
// Power on: factory memory, no faults, logs cleared.
void programmer_power_on(PROGRAMMER &p);
// A new session (the port was opened): protocol state and pacing reset,
// memory and faults kept.
void programmer_session(PROGRAMMER &p);
// A byte from the PC whose last stop bit arrived at `when`.
void programmer_hear(PROGRAMMER &p, int8u byte, usec when);
void programmer_break(PROGRAMMER &p, bool on);
// Drops whatever the programmer had still to send (the line was closed).
void programmer_hang_up(PROGRAMMER &p);

// The pager memory file: the 128 bytes as they are.
bool programmer_load(PROGRAMMER &p, const std::string &path);
bool programmer_save(const PROGRAMMER &p, const std::string &path);
