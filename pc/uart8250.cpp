// The 8250 UARTs of COM1 to COM4: the divisor latch, the holding and shift
// registers timed at the line's bit rate, the received byte and its overrun,
// the pending causes and the interrupt line that OUT2 lets through.
#include "pc/machine.h"
#include "pc/machine_parts.h"
#include "pc/pc_chips.h"

#include <algorithm>
#include <deque>

namespace {

const int16u UART_BASE[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
const int UART_IRQ[4] = {4, 3, 4, 3};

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

UART uart[4];

// The line of a port opened while no host lines are plugged in: nothing on it.
SERIAL_LINE unplugged;
LINE_SOCKET socket{};

SERIAL_LINE *open_line(int com) {
    return socket.open ? socket.open(com) : &unplugged;
}

void closed_line(int com) {
    if (socket.close) socket.close(com);
}

LINE_FORMAT format_of(const UART &u) {
    int divisor = (u.dlm << 8) | u.dll;
    if (divisor == 0) divisor = 65536;
    return LINE_FORMAT{int32u(UART_BAUD_BASE / divisor), int8u(5 + (u.lcr & LCR_WORD_LENGTH)),
                       lcr_parity(u.lcr), int8u((u.lcr & LCR_TWO_STOP_BITS) ? 2 : 1)};
}

// The identification the 8250 reports: the highest pending enabled cause.
int8u iir_of(const UART &u) {
    if ((u.ier & IER_LINE_STATUS) && u.line_errors) return IIR_LINE_STATUS;
    if ((u.ier & IER_RECEIVED_DATA) && u.data_ready) return IIR_RECEIVED_DATA;
    if ((u.ier & IER_TRANSMITTER_EMPTY) && u.thre_pending) return IIR_TRANSMITTER_EMPTY;
    return IIR_NONE_PENDING; // modem-status changes are not modelled: MSR never changes while open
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
    if (u.line && u.line->handover() == moment && !(u.lcr & LCR_BREAK)) u.line->send(u.tsr, when);
}

void shift_done(int com, usec when) {
    note_served(when);
    UART &u = uart[com];
    u.tsr_busy = false;
    hand_over(u, SERIAL_LINE::AT_LAST_STOP_BIT, when);
    if (u.thr_full) start_shifting(com, when);
    pic_dispatch();
}

// THR moves into the shift register; the holding register is empty again.
void start_shifting(int com, usec from) {
    UART &u = uart[com];
    u.tsr = u.thr;
    u.thr_full = false;
    u.tsr_busy = true;
    u.thre_pending = true;
    hand_over(u, SERIAL_LINE::AT_START_BIT, from);
    usec done = from + char_time(u);
    u.tx_event = event_at(done, [com, done] { shift_done(com, done); });
}

void byte_arrived(int com) {
    UART &u = uart[com];
    if (u.wire_in.empty()) return;
    note_served(u.wire_in.front().second);
    u.rbr = u.wire_in.front().first;
    u.wire_in.pop_front();
    if (u.data_ready) u.line_errors |= LSR_OE; // the unread byte is overwritten
    u.data_ready = true;
    if (!u.wire_in.empty())
        u.rx_event = event_at(u.wire_in.front().second, [com] { byte_arrived(com); });
    pic_dispatch();
}

void close_line(UART &u) {
    u.line = nullptr;
    event_cancel(u.tx_event);
    event_cancel(u.rx_event);
    u.wire_in.clear();
    u.tsr_busy = u.thr_full = false;
    u.any_arrival = false;
}

} // namespace

int com_at(int16u port) {
    for (int i = 0; i < 4; ++i)
        if (port >= UART_BASE[i] && port < UART_BASE[i] + UART_REGISTERS) return i;
    return -1;
}

bool com_irq_line(int irq) {
    for (int i = 0; i < 4; ++i)
        if (UART_IRQ[i] == irq && (uart[i].mcr & MCR_OUT2) && iir_of(uart[i]) != IIR_NONE_PENDING)
            return true;
    return false;
}

void com_write(int com, int offset, int8u value) {
    UART &u = uart[com];
    bool dlab = u.lcr & LCR_DLAB;
    switch (offset) {
    case UART_THR:
        if (dlab) {
            u.dll = value;
            break;
        }
        u.thr = value; // a byte written while THR is full replaces it, as on the chip
        u.thr_full = true;
        u.thre_pending = false;
        if (!u.tsr_busy) start_shifting(com, reaction_time());
        break;
    case UART_IER:
        if (dlab) {
            u.dlm = value;
            break;
        }
        if ((value & IER_TRANSMITTER_EMPTY) && !(u.ier & IER_TRANSMITTER_EMPTY) && !u.thr_full)
            u.thre_pending = true;
        u.ier = value & IER_CAUSES;
        break;
    case UART_LCR: {
        int8u old = u.lcr;
        u.lcr = value;
        if (!u.line) break;
        if (!(value & LCR_DLAB) &&
            ((old & LCR_DLAB) || (old & LCR_DATA_FORMAT) != (value & LCR_DATA_FORMAT)))
            u.line->set_format(format_of(u));
        if ((old ^ value) & LCR_BREAK) u.line->set_break(value & LCR_BREAK);
        break;
    }
    case UART_MCR: {
        int8u old = u.mcr;
        u.mcr = value & MCR_BITS;
        if (!old && u.mcr) {
            u.line = open_line(com);
            u.line->set_format(format_of(u));
            if (u.lcr & LCR_BREAK) u.line->set_break(true);
        }
        if (!u.mcr && old) {
            if (u.line) u.line->set_modem(false, false);
            close_line(u);
            closed_line(com);
            break;
        }
        if (u.line && ((old ^ u.mcr) & (MCR_DTR | MCR_RTS)))
            u.line->set_modem(u.mcr & MCR_DTR, u.mcr & MCR_RTS);
        break;
    }
    case UART_SCR: u.scr = value; break;
    default: break; // IIR, LSR and MSR are read-only
    }
}

int8u com_read(int com, int offset) {
    UART &u = uart[com];
    bool dlab = u.lcr & LCR_DLAB;
    switch (offset) {
    case UART_RBR:
        if (dlab) return u.dll;
        u.data_ready = false;
        return u.rbr;
    case UART_IER: return dlab ? u.dlm : u.ier;
    case UART_IIR: {
        int8u iir = iir_of(u);
        if (iir == IIR_TRANSMITTER_EMPTY) u.thre_pending = false;
        return iir;
    }
    case UART_LCR: return u.lcr;
    case UART_MCR: return u.mcr;
    case UART_LSR: {
        int8u lsr = u.line_errors;
        if (u.data_ready) lsr |= LSR_DR;
        if (!u.thr_full) lsr |= LSR_THRE;
        if (!u.thr_full && !u.tsr_busy) lsr |= LSR_TEMT;
        u.line_errors = 0;
        return lsr;
    }
    case UART_MSR: return u.line ? int8u(u.line->modem_status() & MSR_LINES) : 0;
    default: return u.scr;
    }
}

void com_reset_all() {
    for (int i = 0; i < 4; ++i) {
        if (uart[i].line) {
            close_line(uart[i]);
            closed_line(i);
        }
        uart[i] = UART();
    }
}

void machine_line_receive(int com, int8u byte, usec when) {
    machine_ensure_started();
    UART &u = uart[com & 3];
    if (!u.line) return; // the port is closed: nobody listens
    if (socket.received) socket.received(com & 3, byte, when);
    usec at = when;
    if (u.any_arrival) at = std::max(at, u.last_arrival + char_time(u));
    u.any_arrival = true;
    u.last_arrival = at;
    u.wire_in.emplace_back(byte, at);
    if (u.wire_in.size() == 1) u.rx_event = event_at(at, [com] { byte_arrived(com & 3); });
}

void machine_plug_lines(const LINE_SOCKET &lines) {
    socket = lines;
}
