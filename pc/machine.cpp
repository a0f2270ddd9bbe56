// The PC under the serial driver, from the processor's side: ports, vectors
// and the interrupt flag. The 8259 (pic.cpp), the four 8250 UARTs
// (uart8250.cpp) and the BIOS tick (tick.cpp) all run on the one event queue.
#include "pc/machine.h"
#include "pc/machine_parts.h"
#include "pc/pc_chips.h"

namespace {

struct MACHINE {
    bool started = false;
    bool interrupt_flag = true;
    interrupt_handler vectors[256];
    std::vector<PORT_ACCESS> *trace = nullptr;
};

MACHINE m;

// Without this EOI the in-service bit would stay set and hold back this IRQ and every
// lower-priority one.
void unexpected_irq() {
    outportb(PIC_COMMAND, PIC_EOI);
}

void record(bool write, int16u port, int8u value) {
    if (m.trace) m.trace->push_back(PORT_ACCESS{clock_now(), write, port, value});
}

void power_on() {
    m.started = true;
    for (auto &v : m.vectors)
        v = iret_handler;
    m.vectors[TIMER_VECTOR] = bios_timer;
    for (int v = TIMER_VECTOR + 1; v < PIC_VECTOR_BASE + 8; ++v)
        m.vectors[v] = unexpected_irq;
    m.interrupt_flag = true;
    pic_power_on();
    tick_power_on();
}

} // namespace

void iret_handler() {}

void machine_ensure_started() {
    if (!m.started) power_on();
}

int8u inportb(int16u port) {
    machine_ensure_started();
    int8u value = 0xFF; // nothing answers at this address
    if (port == PIC_COMMAND || port == PIC_MASK)
        value = pic_read(port);
    else if (int com = com_at(port); com >= 0)
        value = com_read(com, port & (UART_REGISTERS - 1));
    record(false, port, value);
    pic_kick();
    return value;
}

void outportb(int16u port, int8u value) {
    machine_ensure_started();
    record(true, port, value);
    if (port == PIC_COMMAND || port == PIC_MASK)
        pic_write(port, value);
    else if (int com = com_at(port); com >= 0)
        com_write(com, port & (UART_REGISTERS - 1), value);
    // The write may have unmasked an IRQ, ended one or raised a UART's line; the kick only queues
    // a dispatch, so no handler runs inside this call.
    pic_kick();
}

void disable() {
    machine_ensure_started();
    m.interrupt_flag = false;
}

void enable() {
    machine_ensure_started();
    m.interrupt_flag = true;
    // Kicks made while the flag was clear did nothing, so waiting requests are looked for again
    // here.
    pic_kick();
}

bool interrupts_enabled() {
    machine_ensure_started();
    return m.interrupt_flag;
}

interrupt_handler getvect(int vector) {
    machine_ensure_started();
    return m.vectors[vector & 0xFF];
}

void setvect(int vector, interrupt_handler handler) {
    machine_ensure_started();
    // A null handler on 0x1C counts as unhooked, since tick.cpp compares that vector with
    // iret_handler.
    m.vectors[vector & 0xFF] = handler ? handler : iret_handler;
    if ((vector & 0xFF) == TIMER_VECTOR || (vector & 0xFF) == USER_TICK_VECTOR) tick_update();
    pic_kick();
}

void call_handler(interrupt_handler handler) {
    bool flag = m.interrupt_flag;
    m.interrupt_flag = false;
    if (handler) handler();
    // Restored, not set: when bios_timer calls the user tick, the flag is already clear and is
    // clear again afterwards, even if that handler called enable().
    m.interrupt_flag = flag;
}

void machine_reset() {
    // Pending events go first: power_on fills the vectors directly, without tick_update, so a
    // running tick would stay queued.
    com_reset_all();
    tick_reset();
    pic_reset();
    power_on();
}

void machine_trace(std::vector<PORT_ACCESS> *log) {
    // The log is borrowed and stays in use across machine_reset, so it must outlive the tracing.
    m.trace = log;
}

void machine_raise_irq(int irq) {
    machine_ensure_started();
    pic_raise(irq);
    pic_kick();
}
