#include "link/vem_io.h"
#include "base/events.h"
#include "link/uart.h"
#include "serial/serial.h"
#include "term/conio.h"

#include <cstring>
#include <string>

const char *error_defs[6] = {"Success",     "Port Not Responding", "Read Error",
                             "Write Error", "Verify Error",        "User Aborted"};

const PORT_ENTRY PORTS[4] = {{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}};
const char GREETING[17] = "     VEM SERIES ";

namespace {

// A step after which a waiting key does not end the exchange.
const int16 NO_CHECK_POINT = -1;

const int8u END_MARK = 13;
const int8u ENABLE_WRITE[1] = {'e'};
const int8u DONE[1] = {'d'};
const int8u READ_ALL[3] = {'r', 0x00, 0x40};
const int8u WRITE_LOW[3] = {'w', 0x00, 0x34};  // words 0 to 51: bytes 0 to 103
const int8u READ_CODES[3] = {'r', 0x3A, 0x06}; // words 58 to 63: bytes 116 to 127
const int8u WRITE_HIGH[3] = {'w', 0x38, 0x08}; // words 56 to 63: bytes 112 to 127

bool spent() {
    return wait_timer == 0;
}

// Every step answered, an exchange moves these bytes, both ways.
// A read: greeting 16 and command 3 out; two end marks, the image 128, its
// checksum and the end mark in.
const int16u READ_BYTES = 16 + 3 + 2 + 128 + 1 + 1;
// A write: greeting 16, e 1, command 3, block 104 + 1, read-back command 3,
// command 3, block 16 + 1 and d 1 out; three end marks, 105 echoes, two end
// marks, the 12 code bytes, two end marks, 17 echoes and two end marks in.
const int16u WRITE_BYTES = (16 + 1 + 3 + 105 + 3 + 3 + 17 + 1) + (3 + 105 + 2 + 12 + 2 + 17 + 2);

// The progress of the exchange that runs: bytes sent and answered, bytes
// sent whose answer has not come yet, bytes taken from the answers, and what
// was last told.
VEM_PROGRESS progress = nullptr;
int16u progress_total = 0;
int16u bytes_sent = 0;
int16u bytes_unanswered = 0;
int16u bytes_taken = 0;
int32 bytes_told = -1;
bool block_sent = false; // of the exchange that runs or last ran

void tell_progress() {
    if (!progress) return;
    int32 moved = int32(bytes_sent) + bytes_taken;
    if (moved > progress_total) moved = progress_total;
    if (moved == bytes_told) return;
    bytes_told = moved;
    progress(int16u(moved), progress_total);
}

void send_bytes(const int8u *bytes, int16u length) {
    bytes_unanswered = int16u(bytes_unanswered + length);
    uart_write(length, bytes);
}

// An answer came: what was sent before it has reached the programmer.
void take_answer() {
    bytes_sent = int16u(bytes_sent + bytes_unanswered);
    bytes_unanswered = 0;
    ++bytes_taken;
}

// Takes bytes until the expected one comes; any other byte is dropped. A
// waiting key or the spent budget ends the wait at once.
bool await_byte(int8u expected) {
    for (;;) {
        if (kbhit() || spent()) return false;
        int16 c = uart_get();
        if (c == expected) {
            take_answer();
            tell_progress();
            return true;
        }
        if (c < 0) idle();
    }
}

// Takes up to `count` bytes into `buffer`, whatever they are; returns how many.
int take_bytes(int8u *buffer, int count) {
    int taken = 0;
    while (taken < count && !kbhit() && !spent()) {
        int16 c = uart_get();
        if (c >= 0) {
            buffer[taken++] = int8u(c);
            take_answer();
            tell_progress();
        } else {
            idle();
        }
    }
    return taken;
}

int8u checksum(const int8u *bytes, int count) {
    int8u sum = 0;
    for (int i = 0; i < count; ++i)
        sum = int8u(sum + bytes[i]);
    return int8u(256 - sum);
}

void send_command(const int8u *bytes, int16u length) {
    if (spent()) return;
    send_bytes(bytes, length);
    await_byte(END_MARK);
}

// Every byte is echoed before the next goes out, then the checksum likewise.
void send_block(const int8u *bytes, int count) {
    for (int i = 0; i < count && !spent(); ++i) {
        block_sent = true;
        send_bytes(&bytes[i], 1);
        await_byte(bytes[i]);
    }
    if (spent()) return;
    int8u check = checksum(bytes, count);
    send_bytes(&check, 1);
    await_byte(check);
    await_byte(END_MARK);
}

// After a step: a spent budget ends the exchange; so does a waiting key at a
// check point, with that step's result.
bool stopped(int16 on_key, int16 &result) {
    if (spent())
        result = VEM_PORT_NOT_RESPONDING;
    else if (on_key != NO_CHECK_POINT && kbhit())
        result = on_key;
    else
        return false;
    return true;
}

int16 read_body(int8u *image) {
    int16 result = VEM_SUCCESS;
    send_command(reinterpret_cast<const int8u *>(GREETING), 16);
    if (stopped(VEM_PORT_NOT_RESPONDING, result)) return result;
    send_command(READ_ALL, 3);
    if (stopped(VEM_PORT_NOT_RESPONDING, result)) return result;
    // Every byte that comes is the image's next byte.
    int taken = take_bytes(image, 128);
    await_byte(checksum(image, taken));
    if (stopped(VEM_READ_ERROR, result)) return result;
    await_byte(END_MARK);
    if (stopped(VEM_READ_ERROR, result)) return result;
    return VEM_SUCCESS;
}

// The write exchange, step by step: what goes out and the result of a key at
// the check point after it.
enum STEP_KIND : int8u { COMMAND, BLOCK, READ_BACK };
struct WRITE_STEP {
    STEP_KIND kind;
    const int8u *bytes; // the command's bytes
    int16u length;      // of the command, or of the block
    int8u first;        // the block's first image byte
    int16 on_key;
};
const WRITE_STEP WRITE_STEPS[] = {
    {COMMAND, reinterpret_cast<const int8u *>(GREETING), 16, 0, VEM_PORT_NOT_RESPONDING},
    {COMMAND, ENABLE_WRITE, 1, 0, VEM_PORT_NOT_RESPONDING},
    {COMMAND, WRITE_LOW, 3, 0, VEM_WRITE_ERROR},
    {BLOCK, nullptr, 104, 0, VEM_WRITE_ERROR},
    {READ_BACK, nullptr, 0, 0, NO_CHECK_POINT},
    {COMMAND, WRITE_HIGH, 3, 0, NO_CHECK_POINT},
    {BLOCK, nullptr, 16, 112, VEM_WRITE_ERROR},
    {COMMAND, DONE, 1, 0, VEM_WRITE_ERROR},
};

int16 write_body(int8u *image) {
    int16 result = VEM_SUCCESS;
    for (const WRITE_STEP &step : WRITE_STEPS) {
        switch (step.kind) {
        case COMMAND: send_command(step.bytes, step.length); break;
        case BLOCK: send_block(image + step.first, step.length); break;
        case READ_BACK:
            if (int16 codes = int16(get_alpha_numeric_codes(image))) return codes;
            break;
        }
        if (stopped(step.on_key, result)) return result;
    }
    return VEM_SUCCESS;
}

// One whole exchange: the driver opened, a fresh budget, the body, and the
// closing that always runs. A port with nothing attached (its device could
// not be had) cannot answer, so its exchange ends at once with Port Not
// Responding; a waiting key still comes first, as nothing was sent. Its
// break and the pause after it are left out: they are for a programmer to
// reset on, and nothing on that line could hear them. The driver and the
// timer are taken out as always.
int16 exchange(const char *name, int16u port, int16 (*body)(int8u *), int8u *image, int16u total) {
    block_sent = false;
    if (port < 1 || port > 4) return VEM_PORT_NOT_RESPONDING; // no such port in the table
    serial_trace(port - 1, name);
    progress_total = total;
    bytes_sent = bytes_unanswered = bytes_taken = 0;
    bytes_told = -1;
    const PORT_ENTRY &entry = PORTS[port - 1];
    inst_timer();
    init_uart(entry.addr, entry.intrpt, 2400, 8, 0, 2);
    start_timer(EXCHANGE_TICKS);
    int16 result = VEM_USER_ABORTED;
    if (!kbhit() && !serial_attached(port - 1)) {
        result = VEM_PORT_NOT_RESPONDING;
    } else if (!kbhit()) {
        tell_progress();
        result = body(image);
    }
    if (wait_timer == 0) result = VEM_PORT_NOT_RESPONDING;
    if (serial_attached(port - 1)) {
        uart_break();
        delay(300);
    }
    remove_uart();
    remove_timer();
    serial_trace(port - 1, "result " + std::to_string(result) + " " + error_defs[result]);
    return result;
}

} // namespace

void set_vem_progress(VEM_PROGRESS report) {
    progress = report;
}

int16 read_vem(int8u *data, int16u port) {
    return exchange("read", port, read_body, data, READ_BYTES);
}

int16 write_vem(int8u *data, int16u port) {
    return exchange("write", port, write_body, data, WRITE_BYTES);
}

bool vem_block_sent() {
    return block_sent;
}

int16u get_alpha_numeric_codes(int8u *image) {
    send_command(READ_CODES, 3);
    if (kbhit() || spent()) return VEM_PORT_NOT_RESPONDING;
    int8u codes[12];
    take_bytes(codes, 12);
    if (kbhit()) return VEM_READ_ERROR;
    if (spent()) return VEM_PORT_NOT_RESPONDING;
    await_byte(END_MARK);
    if (kbhit()) return VEM_READ_ERROR;
    if (spent()) return VEM_PORT_NOT_RESPONDING;
    for (int i = 0; i < 6; ++i) {
        image[116 + 2 * i] = codes[2 * i];
        image[117 + 2 * i] = int8u((image[117 + 2 * i] & 0xF8) | (codes[2 * i + 1] & 0x07));
    }
    return VEM_SUCCESS;
}

int8u programmed_bits(int16 byte) {
    if (byte >= 104 && byte < 112) return 0;    // never written
    if (byte >= 116 && byte % 2 == 0) return 0; // the alpha-numeric code byte: the pager's
    if (byte >= 117) return 0xF8;               // its low three bits are the pager's too
    return 0xFF;
}

int16 verify_vem(const int8u *programmed, int16u port, int16 *first_difference, int8u *read_back) {
    if (first_difference) *first_difference = -1;
    int8u pager[128];
    int16 result = read_vem(pager, port);
    if (result != VEM_SUCCESS) return result;
    if (read_back) std::memcpy(read_back, pager, sizeof pager);
    for (int16 i = 0; i < 128; ++i)
        if ((pager[i] ^ programmed[i]) & programmed_bits(i)) {
            if (first_difference) *first_difference = i;
            serial_trace(port - 1, "verify: byte " + std::to_string(i) + " differs");
            return VEM_VERIFY_ERROR;
        }
    return VEM_SUCCESS;
}
