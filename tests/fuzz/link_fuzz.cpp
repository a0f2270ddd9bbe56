// Arbitrary programmer answers against the read and the write exchange, on
// the manual clock. Whatever comes back, the exchange ends within the budget
// and its closing with a result code, and leaves the PC as it found it.
#include "image/vem.h"
#include "link/uart.h"
#include "link/vem_io.h"
#include "pc/machine.h"
#include "serial/serial.h"
#include "sim/line.h"
#include "term/headless.h"

#include <cstdlib>
#include <cstring>

namespace {

// The programmer's side, played from the input: for every byte the PC sends,
// one control byte (bit 7: a key is pressed now; bits 6..0: how many of the
// following input bytes go back, 127 meaning all that are left).
struct SCRIPTED_LINE : SERIAL_LINE {
    const uint8_t *input = nullptr;
    size_t size = 0, at = 0;
    int com = 0;
    usec free_at = 0;
    int heard = 0;
    int breaks_on = 0, breaks_off = 0;
    bool in_break = false;
    void set_break(bool on) override {
        ++(on ? breaks_on : breaks_off);
        in_break = on;
    }
    void send(int8u, usec when) override {
        ++heard;
        if (at >= size) return;
        int8u control = input[at++];
        if (control & 0x80) headless_keys("k");
        size_t count = control & 0x7F;
        if (count == 0x7F || count > size - at) count = size - at;
        usec t = std::max(when, free_at);
        for (size_t i = 0; i < count; ++i) {
            t += 4583;
            machine_line_receive(com, input[at++], t);
        }
        free_at = t;
    }
};

const usec LONGEST = 291 * 54926 + 300000 + 10000; // budget, break and pause

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    if (size == 0) return 0;
    headless_start();
    machine_reset();
    sim_reset();
    // The first byte: bit 0 a write, bit 1 a key already waiting, bits 2 and 3
    // the port less one.
    int16u port = int16u(1 + ((bytes[0] >> 2) & 3));
    SCRIPTED_LINE line;
    line.input = bytes + 1;
    line.size = size - 1;
    line.com = port - 1;
    serial_use_line(line.com, &line);
    interrupt_handler before[3] = {getvect(0x0B), getvect(0x0C), getvect(0x1C)};
    int8u mask = inportb(0x21);
    std::memset(data, 0, sizeof data);

    bool write = bytes[0] & 1;
    if (bytes[0] & 2) headless_keys("k"); // a key already waiting
    int16 result = write ? write_vem(data, port) : read_vem(data, port);

    bool sound = result >= 0 && result <= 5 && result != 4;
    sound = sound && clock_now() <= LONGEST && uart_tx_head <= 149;
    sound = sound && getvect(0x0B) == before[0] && getvect(0x0C) == before[1] &&
            getvect(0x1C) == before[2] && inportb(0x21) == mask && interrupts_enabled() &&
            !machine_tick_running();
    // Every exchange ends with one break, over by the time the port closes;
    // one stopped by a key at the start has sent nothing before it.
    sound = sound && line.breaks_on == 1 && line.breaks_off == 1 && !line.in_break;
    sound = sound && (result != 5 || line.heard == 0);
    serial_use_line(line.com, nullptr);
    if (!sound) std::abort();
    return 0;
}
