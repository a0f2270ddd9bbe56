// The first 8259 interrupt controller: the mask, the requests latched from the
// tick and from foreign devices, the UARTs' interrupt lines, the in-service
// register and the end of interrupt.
#include "pc/machine.h"
#include "pc/machine_parts.h"
#include "pc/pc_chips.h"

namespace {

const int8u POWER_ON_MASK = 0xB8; // IRQ 3, 4, 5 and 7 masked, as the BIOS leaves them

struct PIC {
    int8u mask = POWER_ON_MASK;
    int8u in_service = 0;
    int8u raised = 0;             // requests latched from the tick and from foreign devices
    bool read_in_service = false; // OCW3 chose ISR for reads of PIC_COMMAND, else IRR
    int kick_event = 0;
    bool dispatching = false;
};

PIC p;

int8u bit(int irq) {
    return int8u(1 << irq);
}

bool requesting(int irq) {
    return (p.raised & bit(irq)) || com_irq_line(irq);
}

// The interrupt request register: requests not yet taken. A UART's line that
// stays raised while its interrupt is served is the request already taken.
int8u request_register() {
    int8u irr = p.raised;
    for (int irq = 0; irq < 8; ++irq)
        if (!(p.in_service & bit(irq)) && com_irq_line(irq)) irr |= bit(irq);
    return irr;
}

// The highest-priority request the 8259 would pass to the processor, or -1.
int deliverable() {
    for (int irq = 0; irq < 8; ++irq) {
        if (p.in_service & bit(irq)) return -1; // it and everything below wait for its EOI
        if (!(p.mask & bit(irq)) && requesting(irq)) return irq;
    }
    return -1;
}

} // namespace

void pic_power_on() {
    p.mask = POWER_ON_MASK;
    p.in_service = p.raised = 0;
    p.read_in_service = false;
    p.dispatching = false;
}

void pic_reset() {
    event_cancel(p.kick_event);
}

int8u pic_read(int16u port) {
    if (port == PIC_MASK) return p.mask;
    return p.read_in_service ? p.in_service : request_register();
}

void pic_write(int16u port, int8u value) {
    if (port == PIC_MASK)
        p.mask = value;
    else if ((value & OCW3_KIND_BITS) == OCW3_KIND) {
        if (value & OCW3_READ_REGISTER) p.read_in_service = value & OCW3_READ_IN_SERVICE;
    } else if (value == PIC_EOI) {
        for (int irq = 0; irq < 8; ++irq) // non-specific: the highest in service
            if (p.in_service & bit(irq)) {
                p.in_service &= int8u(~bit(irq));
                break;
            }
    }
}

void pic_raise(int irq) {
    p.raised |= bit(irq & 7);
}

void pic_dispatch() {
    if (p.dispatching) return;
    p.dispatching = true;
    int irq;
    while (interrupts_enabled() && (irq = deliverable()) >= 0) {
        p.raised &= int8u(~bit(irq));
        p.in_service |= bit(irq);
        call_handler(getvect(PIC_VECTOR_BASE + irq));
    }
    p.dispatching = false;
}

void pic_kick() {
    if (!interrupts_enabled() || deliverable() < 0 || event_pending(p.kick_event)) return;
    p.kick_event = event_at(clock_now(), pic_dispatch);
}
