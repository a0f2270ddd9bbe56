#include "link/vem_io.h"
#include "link/uart.h"
#include "platform/conio.h"
#include "platform/events.h"

const PORT_ENTRY PORTS[4] = {{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}};
const char GREETING[17] = "     VEM SERIES ";

namespace {

enum : int16 {
    SUCCESS = 0,
    PORT_NOT_RESPONDING = 1,
    READ_ERROR = 2,
    WRITE_ERROR = 3,
    USER_ABORTED = 5,
    NO_CHECK_POINT = -1,
};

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

// Takes bytes until the expected one comes; any other byte is dropped. A
// waiting key or the spent budget ends the wait at once.
bool await_byte(int8u expected) {
    for (;;) {
        if (kbhit() || spent()) return false;
        int16 c = uart_get();
        if (c == expected) return true;
        if (c < 0) idle();
    }
}

// Takes up to `count` bytes into `buffer`, whatever they are; returns how many.
int take_bytes(int8u *buffer, int count) {
    int taken = 0;
    while (taken < count && !kbhit() && !spent()) {
        int16 c = uart_get();
        if (c >= 0)
            buffer[taken++] = int8u(c);
        else
            idle();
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
    uart_write(length, bytes);
    await_byte(END_MARK);
}

// Every byte is echoed before the next goes out, then the checksum likewise.
void send_block(const int8u *bytes, int count) {
    for (int i = 0; i < count && !spent(); ++i) {
        uart_put(bytes[i]);
        await_byte(bytes[i]);
    }
    if (spent()) return;
    int8u check = checksum(bytes, count);
    uart_put(check);
    await_byte(check);
    await_byte(END_MARK);
}

// After a step: a spent budget ends the exchange; so does a waiting key at a
// check point, with that step's result.
bool stopped(int16 on_key, int16 &result) {
    if (spent())
        result = PORT_NOT_RESPONDING;
    else if (on_key != NO_CHECK_POINT && kbhit())
        result = on_key;
    else
        return false;
    return true;
}

int16 read_body(int8u *image) {
    int16 result = SUCCESS;
    send_command(reinterpret_cast<const int8u *>(GREETING), 16);
    if (stopped(PORT_NOT_RESPONDING, result)) return result;
    send_command(READ_ALL, 3);
    if (stopped(PORT_NOT_RESPONDING, result)) return result;
    // Every byte that comes is the image's next byte.
    int taken = take_bytes(image, 128);
    await_byte(checksum(image, taken));
    if (stopped(READ_ERROR, result)) return result;
    await_byte(END_MARK);
    if (stopped(READ_ERROR, result)) return result;
    return SUCCESS;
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
    {COMMAND, reinterpret_cast<const int8u *>(GREETING), 16, 0, PORT_NOT_RESPONDING},
    {COMMAND, ENABLE_WRITE, 1, 0, PORT_NOT_RESPONDING},
    {COMMAND, WRITE_LOW, 3, 0, WRITE_ERROR},
    {BLOCK, nullptr, 104, 0, WRITE_ERROR},
    {READ_BACK, nullptr, 0, 0, NO_CHECK_POINT},
    {COMMAND, WRITE_HIGH, 3, 0, NO_CHECK_POINT},
    {BLOCK, nullptr, 16, 112, WRITE_ERROR},
    {COMMAND, DONE, 1, 0, WRITE_ERROR},
};

// The image of the exchange in progress: the one the read-back merges into.
// The form passes the global image, so it is the one it sends.
int8u *exchange_image = nullptr;

int16 write_body(int8u *image) {
    int16 result = SUCCESS;
    for (const WRITE_STEP &step : WRITE_STEPS) {
        switch (step.kind) {
        case COMMAND: send_command(step.bytes, step.length); break;
        case BLOCK: send_block(image + step.first, step.length); break;
        case READ_BACK:
            if (int16 codes = int16(get_alpha_numeric_codes())) return codes;
            break;
        }
        if (stopped(step.on_key, result)) return result;
    }
    return SUCCESS;
}

// One whole exchange: the driver opened, a fresh budget, the body, and the
// closing that always runs.
int16 exchange(int16u port, int16 (*body)(int8u *), int8u *image) {
    if (port < 1 || port > 4) return PORT_NOT_RESPONDING; // no such port in the table
    exchange_image = image;
    const PORT_ENTRY &entry = PORTS[port - 1];
    inst_timer();
    init_uart(entry.addr, entry.intrpt, 2400, 8, 0, 2);
    start_timer(EXCHANGE_TICKS);
    int16 result = kbhit() ? int16(USER_ABORTED) : body(image);
    if (wait_timer == 0) result = PORT_NOT_RESPONDING;
    uart_break();
    delay(300);
    remove_uart();
    remove_timer();
    return result;
}

} // namespace

int16 read_vem(int8u *data, int16u port) {
    return exchange(port, read_body, data);
}

int16 write_vem(int8u *data, int16u port) {
    return exchange(port, write_body, data);
}

int16u get_alpha_numeric_codes() {
    send_command(READ_CODES, 3);
    if (kbhit() || spent()) return PORT_NOT_RESPONDING;
    int8u codes[12];
    take_bytes(codes, 12);
    if (kbhit()) return READ_ERROR;
    if (spent()) return PORT_NOT_RESPONDING;
    await_byte(END_MARK);
    if (kbhit()) return READ_ERROR;
    if (spent()) return PORT_NOT_RESPONDING;
    int8u *image = exchange_image;
    for (int i = 0; i < 6; ++i) {
        image[116 + 2 * i] = codes[2 * i];
        image[117 + 2 * i] = int8u((image[117 + 2 * i] & 0xF8) | (codes[2 * i + 1] & 0x07));
    }
    return SUCCESS;
}
