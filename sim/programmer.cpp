#include "sim/programmer.h"
#include "files/dosfile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

const usec SIM_CHARACTER_TIME = (11 * 1000000 + 1200) / 2400;
const LINE_FORMAT PROGRAMMER_FORMAT{2400, 8, PARITY::NONE, 2};

bool programmer_answers(const LINE_FORMAT &f) {
    return same_format(f, PROGRAMMER_FORMAT);
}

namespace {

const char GREETING[] = "     VEM SERIES ";
const int8u END_MARK = 13;

// A pager fresh from the factory holds what a new record programs: six
// capcodes 0000008 (frame 0), none in use, every function off, the turn-on
// messages NORVAK and the user messages home, security code 58316; beside
// it the pager's own version bytes at 104 and its alpha-numeric code bits
// in 116 to 127. Read with the setup's first code, it is the operator's own
// and can be programmed again.
const int8u FACTORY[128] = {
    0x00, 0x00, 0x02, 0x00, 0x00, 0x02, 0x00, 0x00, 0x02, 0x00, 0x00, 0x02, //
    0x00, 0x00, 0x02, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, //
    0x4E, 0x4F, 0x52, 0x56, 0x41, 0x4B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, //
    0x4E, 0x4F, 0x52, 0x56, 0x41, 0x4B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, //
    0x4E, 0x4F, 0x52, 0x56, 0x41, 0x4B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, //
    0x68, 0x6F, 0x6D, 0x65, 0x00, 0x00, 0x00, 0x00, 0x68, 0x6F, 0x6D, 0x65, //
    0x00, 0x00, 0x00, 0x00, 0x68, 0x6F, 0x6D, 0x65, 0x00, 0x00, 0x00, 0x00, //
    0x68, 0x6F, 0x6D, 0x65, 0x00, 0x00, 0x00, 0x00, 0x68, 0x6F, 0x6D, 0x65, //
    0x00, 0x00, 0x00, 0x00, 0x00, 0xE3, 0xCC, 0x00, 0x56, 0x45, 0x4D, 0x31, //
    0x2E, 0x30, 0x00, 0x00, 0xC6, 0x92, 0x00, 0x00, 0x3A, 0x01, 0x5C, 0x04, //
    0x71, 0x07, 0x0E, 0x02, 0xA3, 0x05, 0x96, 0x00,
};

// A pager that has been in service with another operator's configuration:
// six capcodes 1234567 + 8k, all in frame 7, three turn-on and five user
// messages, security code 12345, and the same pager's own bytes.
const int8u SAMPLE[128] = {
    0x69, 0x2D, 0x1C, 0x69, 0x2D, 0x1E, 0x69, 0x2D, 0x1D, 0x69, 0x2D, 0x1F, //
    0x69, 0xAD, 0x1C, 0x69, 0xAD, 0x1E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, //
    0x4E, 0x4F, 0x52, 0x56, 0x41, 0x4B, 0x20, 0x56, 0x45, 0x4D, 0x20, 0x20, //
    0x53, 0x45, 0x52, 0x49, 0x45, 0x53, 0x20, 0x50, 0x41, 0x47, 0x45, 0x52, //
    0x52, 0x45, 0x41, 0x44, 0x59, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, //
    0x43, 0x41, 0x4C, 0x4C, 0x20, 0x48, 0x4F, 0x4D, 0x43, 0x41, 0x4C, 0x4C, //
    0x20, 0x4F, 0x46, 0x43, 0x55, 0x52, 0x47, 0x45, 0x4E, 0x54, 0x20, 0x20, //
    0x4D, 0x45, 0x45, 0x54, 0x49, 0x4E, 0x47, 0x20, 0x43, 0x41, 0x4C, 0x4C, //
    0x20, 0x4D, 0x45, 0x20, 0x00, 0x30, 0x39, 0x00, 0x56, 0x45, 0x4D, 0x31, //
    0x2E, 0x30, 0x00, 0x00, 0xB6, 0xC2, 0x00, 0x00, 0x3A, 0xC1, 0x5C, 0x84, //
    0x71, 0xC7, 0x0E, 0x82, 0xA3, 0x45, 0x96, 0x00,
};

// Puts bytes on the line one after the other, the first no earlier than `from`.
void send(PROGRAMMER &p, const int8u *bytes, int count, usec from) {
    if (p.faults.silent) return;
    usec start = std::max(from, p.line_free);
    for (int i = 0; i < count; ++i) {
        if (p.faults.stop_after >= 0 && p.sent >= p.faults.stop_after) return;
        ++p.sent;
        usec done = start + SIM_CHARACTER_TIME;
        int8u byte = bytes[i];
        p.events.push_back(event_at(p.emit_at_start ? start : done, [&p, byte, done] {
            if (p.emit) p.emit(byte, done);
            if (p.on_sent) p.on_sent(byte);
        }));
        start = done;
        p.line_free = done;
    }
    if (p.events.size() > 512) // forget the handles of bytes long gone
        p.events.erase(std::remove_if(p.events.begin(), p.events.end(),
                                      [](int h) { return !event_pending(h); }),
                       p.events.end());
}

void answer(PROGRAMMER &p, const int8u *bytes, int count, usec when) {
    send(p, bytes, count, when + p.faults.answer_delay);
}

void answer_end_mark(PROGRAMMER &p, usec when) {
    std::string out = p.faults.noise + char(END_MARK);
    answer(p, reinterpret_cast<const int8u *>(out.data()), int(out.size()), when);
}

void echo(PROGRAMMER &p, int8u byte, usec when) {
    if (p.echoes++ == p.faults.lose_echo) return;
    send(p, &byte, 1, when);
}

void run_command(PROGRAMMER &p, usec when) {
    int start = p.command[1], count = p.command[2];
    p.state = SIM_READY;
    if (count == 0 || 2 * (start + count) > 128) return; // outside the pager: no answer
    answer_end_mark(p, when);
    if (p.command[0] == 'w') {
        p.state = SIM_WRITING;
        p.block_expected = 2 * count;
        p.block_length = 0;
        p.block_sum = 0;
        return;
    }
    int8u out[130];
    int n = 2 * count;
    std::memcpy(out, p.memory + 2 * start, n);
    if (count == 64) { // the whole memory comes with its checksum
        int8u sum = 0;
        for (int i = 0; i < n; ++i)
            sum = int8u(sum + out[i]);
        out[n++] = int8u(256 - sum + (p.faults.bad_read_checksum ? 1 : 0));
    }
    send(p, out, n, p.line_free);
    answer_end_mark(p, p.line_free);
}

void hear_block_byte(PROGRAMMER &p, int8u byte, usec when) {
    echo(p, byte, when);
    if (p.block_length < p.block_expected) {
        p.block[p.block_length++] = byte;
        p.block_sum = int8u(p.block_sum + byte);
        return;
    }
    p.state = SIM_READY;
    if (int8u(p.block_sum + byte) != 0) return; // a spoilt block is not stored nor confirmed
    if (p.write_enabled) {
        int first = 2 * p.command[1];
        std::memcpy(p.memory + first, p.block, p.block_expected);
        int wrong = p.faults.wrong_byte;
        if (wrong >= first && wrong < first + p.block_expected) p.memory[wrong] ^= 0xFF;
        p.written = true;
    }
    answer_end_mark(p, when);
}

} // namespace

void programmer_factory(int8u memory[128]) {
    std::memcpy(memory, FACTORY, 128);
}

void programmer_sample(int8u memory[128]) {
    std::memcpy(memory, SAMPLE, 128);
}

void programmer_power_on(PROGRAMMER &p) {
    programmer_hang_up(p);
    programmer_factory(p.memory);
    p.faults = SIM_FAULTS();
    p.heard.clear();
    p.breaks = 0;
    p.on_heard = nullptr;
    p.on_sent = nullptr;
    programmer_session(p);
}

void programmer_session(PROGRAMMER &p) {
    programmer_hang_up(p);
    p.state = SIM_WAIT_GREETING;
    p.recent.clear();
    p.write_enabled = false;
    p.command_length = 0;
    p.block_length = p.block_expected = 0;
    p.echoes = 0;
    p.sent = 0;
    p.line_free = 0;
    p.last_heard = 0;
    p.written = false;
    p.line_matches = true;
}

void programmer_hear(PROGRAMMER &p, int8u byte, usec when) {
    p.heard.push_back(byte);
    // A command or block left unfinished for a second is given up.
    if ((p.state == SIM_COMMAND || p.state == SIM_WRITING) && when > p.last_heard + 1000000)
        p.state = SIM_WAIT_GREETING;
    p.last_heard = when;
    if (p.line_matches) {
        switch (p.state) {
        case SIM_WRITING: hear_block_byte(p, byte, when); break;
        case SIM_COMMAND:
            p.command[p.command_length++] = byte;
            if (p.command_length == 3) run_command(p, when);
            break;
        case SIM_WAIT_GREETING:
        case SIM_READY:
            p.recent += char(byte);
            if (p.recent.size() > 16) p.recent.erase(0, p.recent.size() - 16);
            if (p.recent == GREETING) {
                p.recent.clear();
                p.state = SIM_READY;
                answer_end_mark(p, when);
            } else if (p.state == SIM_READY && (byte == 'e' || byte == 'd')) {
                p.write_enabled = byte == 'e';
                answer_end_mark(p, when);
            } else if (p.state == SIM_READY && (byte == 'r' || byte == 'w')) {
                p.command[0] = byte;
                p.command_length = 1;
                p.state = SIM_COMMAND;
            }
            break;
        }
    }
    if (p.on_heard) p.on_heard(byte);
}

void programmer_break(PROGRAMMER &p, bool on) {
    if (!on) return;
    ++p.breaks;
    p.state = SIM_WAIT_GREETING;
    p.recent.clear();
    p.write_enabled = false;
}

void programmer_hang_up(PROGRAMMER &p) {
    for (int h : p.events)
        event_cancel(h);
    p.events.clear();
}

bool programmer_load(PROGRAMMER &p, const std::string &path) {
    // Only a regular file: a FIFO in its place would hold the port's opening
    // until something wrote to it.
    FILE *f = host_fopen(path.c_str(), "rb");
    if (!f) return false;
    int8u bytes[128];
    bool ok = std::fread(bytes, 1, 128, f) == 128;
    std::fclose(f);
    if (ok) std::memcpy(p.memory, bytes, 128);
    return ok;
}

bool programmer_save(const PROGRAMMER &p, const std::string &path) {
    std::string temporary = path + ".new";
    FILE *f = std::fopen(temporary.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(p.memory, 1, 128, f) == 128;
    ok = std::fclose(f) == 0 && ok;
    if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(temporary.c_str());
    return ok;
}
