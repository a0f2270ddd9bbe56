// Arbitrary programmer answers against the read and the write exchange, on
// the manual clock. Whatever comes back, the exchange ends within the budget
// and its closing with a result code, and leaves the PC as it found it.
#include "link/uart.h"
#include "link/vem_io.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/serial.h"
#include "shell/pager.h"

#include <cstdlib>
#include <cstring>

namespace {

// The programmer's side, played from the input: for every byte the PC sends,
// one control byte (bit 7: a key is pressed now; bits 6..0: how many of the
// following input bytes go back, 127 meaning all that are left).
struct SCRIPTED_LINE : SERIAL_LINE {
    const uint8_t *input = nullptr;
    size_t size = 0, at = 0;
    usec free_at = 0;
    int heard = 0;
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
            machine_line_receive(0, input[at++], t);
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
    serial_reset();
    SCRIPTED_LINE line;
    line.input = bytes + 1;
    line.size = size - 1;
    serial_use_line(0, &line);
    interrupt_handler before[3] = {getvect(0x0B), getvect(0x0C), getvect(0x1C)};
    int8u mask = inportb(0x21);
    std::memset(data, 0, sizeof data);

    bool write = bytes[0] & 1;
    if (bytes[0] & 2) headless_keys("k"); // a key already waiting
    int16 result = write ? write_vem(data, 1) : read_vem(data, 1);

    bool sound = result >= 0 && result <= 5 && result != 4;
    sound = sound && clock_now() <= LONGEST && uart_tx_head <= 149;
    sound = sound && getvect(0x0B) == before[0] && getvect(0x0C) == before[1] &&
            getvect(0x1C) == before[2] && inportb(0x21) == mask && interrupts_enabled() &&
            !machine_tick_running();
    serial_use_line(0, nullptr);
    if (!sound) std::abort();
    return 0;
}
