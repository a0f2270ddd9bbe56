// The PC under the serial driver: ports, vectors, the interrupt flag, the first
// 8259, four 8250 UARTs and the BIOS tick, all on the one event queue.
#include "platform/machine.h"
#include "platform/serial.h"

#include <sys/prctl.h>

#include <algorithm>
#include <deque>

namespace {

const int16u UART_BASE[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
const int UART_IRQ[4] = {4, 3, 4, 3};
const int8u POWER_ON_MASK = 0xB8; // IRQ 3, 4, 5 and 7 masked, as the BIOS leaves them

// LSR bits
const int8u LSR_DR = 0x01, LSR_OE = 0x02, LSR_THRE = 0x20, LSR_TEMT = 0x40;

struct UART {
    int8u rbr = 0, thr = 0, tsr = 0;
    bool data_ready = false, thr_full = false, tsr_busy = false;
    bool thre_pending =
        false;             // the transmitter-empty cause, until IIR reports it or THR is written
    int8u line_errors = 0; // an overrun, cleared by reading LSR
    int8u ier = 0, lcr = 0, mcr = 0, dll = 0, dlm = 0, scr = 0;
    SERIAL_LINE *line = nullptr; // open while MCR is not 0
    std::deque<std::pair<int8u, usec>> wire_in;
    usec last_arrival = 0;
    bool any_arrival = false;
    int rx_event = 0, tx_event = 0;
};

struct MACHINE {
    bool started = false;
    bool interrupt_flag = true;
    interrupt_handler vectors[256];
    int8u mask = POWER_ON_MASK;
    int8u in_service = 0;
    int8u raised = 0;             // requests latched from the tick and from foreign devices
    bool read_in_service = false; // OCW3 chose ISR for reads of 0x20, else IRR
    UART uart[4];
    usec tick_epoch = 0;
    int tick_event = 0;
    int kick_event = 0;
    bool dispatching = false;
    std::vector<PORT_ACCESS> *trace = nullptr;
};

MACHINE m;

void iret_handler() {}

void unexpected_irq() {
    outportb(0x20, 0x20);
}

// The BIOS timer interrupt: it runs the user tick vector, then ends the interrupt.
void bios_timer() {
    call_handler(m.vectors[0x1C]);
    outportb(0x20, 0x20);
}

void ensure_started();
void update_tick();

LINE_FORMAT format_of(const UART &u) {
    int divisor = (u.dlm << 8) | u.dll;
    if (divisor == 0) divisor = 65536;
    int8u parity = 0;
    if (u.lcr & 0x08) {
        static const int8u KIND[4] = {1, 2, 3, 4}; // odd, even, mark, space
        parity = KIND[(u.lcr >> 4) & 3];
    }
    return LINE_FORMAT{int32u(115200 / divisor), int8u(5 + (u.lcr & 3)), parity,
                       int8u((u.lcr & 0x04) ? 2 : 1)};
}

// The identification the 8250 reports: the highest pending enabled cause.
int8u iir_of(const UART &u) {
    if ((u.ier & 0x04) && u.line_errors) return 0x06;
    if ((u.ier & 0x01) && u.data_ready) return 0x04;
    if ((u.ier & 0x02) && u.thre_pending) return 0x02;
    return 0x01; // modem-status changes are not modelled: MSR never changes while open
}

bool irq_line(int irq) {
    for (int i = 0; i < 4; ++i)
        if (UART_IRQ[i] == irq && (m.uart[i].mcr & 0x08) && iir_of(m.uart[i]) != 0x01) return true;
    return false;
}

bool requesting(int irq) {
    return (m.raised & (1 << irq)) || irq_line(irq);
}

// The interrupt request register: requests not yet taken. A UART's line that
// stays raised while its interrupt is served is the request already taken.
int8u request_register() {
    int8u irr = m.raised;
    for (int irq = 0; irq < 8; ++irq)
        if (!(m.in_service & (1 << irq)) && irq_line(irq)) irr |= int8u(1 << irq);
    return irr;
}

// The highest-priority request the 8259 would pass to the processor, or -1.
int deliverable() {
    for (int irq = 0; irq < 8; ++irq) {
        if (m.in_service & (1 << irq)) return -1; // it and everything below wait for its EOI
        if (!(m.mask & (1 << irq)) && requesting(irq)) return irq;
    }
    return -1;
}

void dispatch() {
    if (m.dispatching) return;
    m.dispatching = true;
    int irq;
    while (m.interrupt_flag && (irq = deliverable()) >= 0) {
        m.raised &= int8u(~(1 << irq));
        m.in_service |= int8u(1 << irq);
        call_handler(m.vectors[8 + irq]);
    }
    m.dispatching = false;
}

// Something may have become deliverable: take it at the next waiting point.
void kick() {
    if (!m.interrupt_flag || deliverable() < 0 || event_pending(m.kick_event)) return;
    m.kick_event = event_at(clock_now(), dispatch);
}

usec char_time(const UART &u) {
    return character_time(format_of(u));
}

void start_shifting(int com, usec from);

// The machine's events carry the moment they were due. The host may wake a
// little late for them; the emulated PC reacts as if it had woken on time, so
// that a byte written in reply starts from the moment of what it answers.
usec served_due = 0, served_wall = 0;

void note_served(usec due) {
    served_due = due;
    served_wall = clock_now();
}

usec reaction_time() {
    usec now = clock_now();
    usec late = served_wall > served_due ? served_wall - served_due : 0;
    const usec SAME_WAKE_UP = 2000;
    if (now - served_wall < SAME_WAKE_UP && late < SAME_WAKE_UP) return now - late;
    return now;
}

// The byte in the shift register goes to the line at `when`, if this is the
// moment the line takes it; a break swallows it.
void hand_over(UART &u, SERIAL_LINE::HANDOVER moment, usec when) {
    if (u.line && u.line->handover() == moment && !(u.lcr & 0x40)) u.line->send(u.tsr, when);
}

void shift_done(int com, usec when) {
    note_served(when);
    UART &u = m.uart[com];
    u.tsr_busy = false;
    hand_over(u, SERIAL_LINE::AT_LAST_STOP_BIT, when);
    if (u.thr_full) start_shifting(com, when);
    dispatch();
}

// THR moves into the shift register; the holding register is empty again.
void start_shifting(int com, usec from) {
    UART &u = m.uart[com];
    u.tsr = u.thr;
    u.thr_full = false;
    u.tsr_busy = true;
    u.thre_pending = true;
    hand_over(u, SERIAL_LINE::AT_START_BIT, from);
    usec done = from + char_time(u);
    u.tx_event = event_at(done, [com, done] { shift_done(com, done); });
}

void byte_arrived(int com) {
    UART &u = m.uart[com];
    if (u.wire_in.empty()) return;
    note_served(u.wire_in.front().second);
    u.rbr = u.wire_in.front().first;
    u.wire_in.pop_front();
    if (u.data_ready) u.line_errors |= LSR_OE; // the unread byte is overwritten
    u.data_ready = true;
    if (!u.wire_in.empty())
        u.rx_event = event_at(u.wire_in.front().second, [com] { byte_arrived(com); });
    dispatch();
}

void close_line(UART &u) {
    u.line = nullptr;
    event_cancel(u.tx_event);
    event_cancel(u.rx_event);
    u.wire_in.clear();
    u.tsr_busy = u.thr_full = false;
    u.any_arrival = false;
}

void uart_write_register(int com, int offset, int8u value) {
    UART &u = m.uart[com];
    bool dlab = u.lcr & 0x80;
    switch (offset) {
    case 0:
        if (dlab) {
            u.dll = value;
            break;
        }
        u.thr = value; // a byte written while THR is full replaces it, as on the chip
        u.thr_full = true;
        u.thre_pending = false;
        if (!u.tsr_busy) start_shifting(com, reaction_time());
        break;
    case 1:
        if (dlab) {
            u.dlm = value;
            break;
        }
        if ((value & 0x02) && !(u.ier & 0x02) && !u.thr_full) u.thre_pending = true;
        u.ier = value & 0x0F;
        break;
    case 3: {
        int8u old = u.lcr;
        u.lcr = value;
        if (!u.line) break;
        if (!(value & 0x80) && ((old & 0x80) || (old & 0x3F) != (value & 0x3F)))
            u.line->set_format(format_of(u));
        if ((old ^ value) & 0x40) u.line->set_break(value & 0x40);
        break;
    }
    case 4: {
        int8u old = u.mcr;
        u.mcr = value & 0x1F;
        if (!old && u.mcr) {
            u.line = serial_open(com);
            u.line->set_format(format_of(u));
            if (u.lcr & 0x40) u.line->set_break(true);
        }
        if (!u.mcr && old) {
            if (u.line) u.line->set_modem(false, false);
            close_line(u);
            serial_close(com);
            break;
        }
        if (u.line && ((old ^ u.mcr) & 0x03)) u.line->set_modem(u.mcr & 1, u.mcr & 2);
        break;
    }
    case 7: u.scr = value; break;
    default: break; // IIR, LSR and MSR are read-only
    }
}

int8u uart_read_register(int com, int offset) {
    UART &u = m.uart[com];
    bool dlab = u.lcr & 0x80;
    switch (offset) {
    case 0:
        if (dlab) return u.dll;
        u.data_ready = false;
        return u.rbr;
    case 1: return dlab ? u.dlm : u.ier;
    case 2: {
        int8u iir = iir_of(u);
        if (iir == 0x02) u.thre_pending = false;
        return iir;
    }
    case 3: return u.lcr;
    case 4: return u.mcr;
    case 5: {
        int8u lsr = u.line_errors;
        if (u.data_ready) lsr |= LSR_DR;
        if (!u.thr_full) lsr |= LSR_THRE;
        if (!u.thr_full && !u.tsr_busy) lsr |= LSR_TEMT;
        u.line_errors = 0;
        return lsr;
    }
    case 6: return u.line ? int8u(u.line->modem_status() & 0xF0) : 0;
    default: return u.scr;
    }
}

int uart_at(int16u port) {
    for (int i = 0; i < 4; ++i)
        if (port >= UART_BASE[i] && port < UART_BASE[i] + 8) return i;
    return -1;
}

void record(bool write, int16u port, int8u value) {
    if (m.trace) m.trace->push_back(PORT_ACCESS{clock_now(), write, port, value});
}

bool tick_wanted() {
    return m.vectors[0x08] != bios_timer || m.vectors[0x1C] != iret_handler;
}

// Tick k falls at epoch + k * 65536 / 1193182 seconds, the PC timer's rate.
usec tick_time(uint64_t k) {
    return m.tick_epoch + k * 65536ull * 1000000ull / 1193182ull;
}

void tick() {
    m.tick_event = 0;
    m.raised |= 0x01;
    update_tick();
    dispatch();
}

// While an exchange runs (the tick is hooked), sleeps end on time to the
// microsecond rather than within the kernel's default slack of 50 us: every
// echo of a write block waits for one wake-up.
void precise_wake_ups(bool on) {
    static long saved = -1;
    if (on && saved < 0) {
        saved = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
        prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    } else if (!on && saved >= 0) {
        prctl(PR_SET_TIMERSLACK, (unsigned long)saved, 0, 0, 0);
        saved = -1;
    }
}

void update_tick() {
    if (!tick_wanted()) {
        event_cancel(m.tick_event);
        precise_wake_ups(false);
        return;
    }
    if (event_pending(m.tick_event)) return;
    precise_wake_ups(true);
    usec now = clock_now();
    uint64_t k = (now - m.tick_epoch) * 1193182ull / (65536ull * 1000000ull) + 1;
    while (tick_time(k) <= now)
        ++k;
    m.tick_event = event_at(tick_time(k), tick);
}

void power_on() {
    m.started = true;
    for (auto &v : m.vectors)
        v = iret_handler;
    m.vectors[0x08] = bios_timer;
    for (int v = 0x09; v <= 0x0F; ++v)
        m.vectors[v] = unexpected_irq;
    m.interrupt_flag = true;
    m.mask = POWER_ON_MASK;
    m.in_service = m.raised = 0;
    m.read_in_service = false;
    m.tick_epoch = clock_now();
    m.dispatching = false;
}

void ensure_started() {
    if (!m.started) power_on();
}

} // namespace

usec character_time(const LINE_FORMAT &f) {
    int bits = 1 + f.data_bits + (f.parity ? 1 : 0) + f.stop_bits;
    int32u rate = f.bit_rate ? f.bit_rate : 1;
    return (usec(bits) * 1000000u + rate / 2) / rate;
}

int8u inportb(int16u port) {
    ensure_started();
    int8u value = 0xFF; // nothing answers at this address
    if (port == 0x21)
        value = m.mask;
    else if (port == 0x20)
        value = m.read_in_service ? m.in_service : request_register();
    else if (int com = uart_at(port); com >= 0)
        value = uart_read_register(com, port & 7);
    record(false, port, value);
    kick();
    return value;
}

void outportb(int16u port, int8u value) {
    ensure_started();
    record(true, port, value);
    if (port == 0x21)
        m.mask = value;
    else if (port == 0x20 && (value & 0x18) == 0x08) { // OCW3
        if (value & 0x02) m.read_in_service = value & 0x01;
    } else if (port == 0x20 && value == 0x20) {
        for (int irq = 0; irq < 8; ++irq) // non-specific: the highest in service
            if (m.in_service & (1 << irq)) {
                m.in_service &= int8u(~(1 << irq));
                break;
            }
    } else if (int com = uart_at(port); com >= 0)
        uart_write_register(com, port & 7, value);
    kick();
}

void disable() {
    ensure_started();
    m.interrupt_flag = false;
}

void enable() {
    ensure_started();
    m.interrupt_flag = true;
    kick();
}

bool interrupts_enabled() {
    ensure_started();
    return m.interrupt_flag;
}

interrupt_handler getvect(int vector) {
    ensure_started();
    return m.vectors[vector & 0xFF];
}

void setvect(int vector, interrupt_handler handler) {
    ensure_started();
    m.vectors[vector & 0xFF] = handler ? handler : iret_handler;
    if ((vector & 0xFF) == 0x08 || (vector & 0xFF) == 0x1C) update_tick();
    kick();
}

// Puts back the flag it found, so a handler chained from inside another returns with interrupts
// still off.
void call_handler(interrupt_handler handler) {
    bool flag = m.interrupt_flag;
    m.interrupt_flag = false;
    if (handler) handler();
    m.interrupt_flag = flag;
}

void machine_line_receive(int com, int8u byte, usec when) {
    ensure_started();
    UART &u = m.uart[com & 3];
    if (!u.line) return; // the port is closed: nobody listens
    usec at = when;
    if (u.any_arrival) at = std::max(at, u.last_arrival + char_time(u));
    u.any_arrival = true;
    u.last_arrival = at;
    u.wire_in.emplace_back(byte, at);
    if (u.wire_in.size() == 1) u.rx_event = event_at(at, [com] { byte_arrived(com & 3); });
}

void machine_reset() {
    for (int i = 0; i < 4; ++i) {
        if (m.uart[i].line) {
            close_line(m.uart[i]);
            serial_close(i);
        }
        m.uart[i] = UART();
    }
    event_cancel(m.tick_event);
    event_cancel(m.kick_event);
    power_on();
}

void machine_trace(std::vector<PORT_ACCESS> *log) {
    m.trace = log;
}

void machine_raise_irq(int irq) {
    ensure_started();
    m.raised |= int8u(1 << (irq & 7));
    kick();
}

bool machine_tick_running() {
    return event_pending(m.tick_event);
}
