#pragma once
// The registers of the PC's serial chip (the 8250 UART), of its first interrupt
// controller (the 8259) and the vectors of the BIOS tick, named once for the
// hardware model and for the serial driver that programs it.
#include "pc/line_format.h"

#include <cstdint>

// 8250 registers, as offsets from the UART's base address.
constexpr uint16_t UART_RBR = 0; // received byte (read)
constexpr uint16_t UART_THR = 0; // byte to send (write)
constexpr uint16_t UART_DLL = 0; // low byte of the divisor while LCR_DLAB is set
constexpr uint16_t UART_IER = 1; // interrupt enable
constexpr uint16_t UART_DLM = 1; // high byte of the divisor while LCR_DLAB is set
constexpr uint16_t UART_IIR = 2; // interrupt identification (read only)
constexpr uint16_t UART_LCR = 3; // line control
constexpr uint16_t UART_MCR = 4; // modem control
constexpr uint16_t UART_LSR = 5; // line status
constexpr uint16_t UART_MSR = 6; // modem status
constexpr uint16_t UART_SCR = 7; // scratch
constexpr uint16_t UART_REGISTERS = 8;

// The bit rate is this clock over the divisor.
constexpr uint32_t UART_BAUD_BASE = 115200;

// IER: the causes that raise the interrupt line.
constexpr uint8_t IER_RECEIVED_DATA = 0x01;     // ERBFI
constexpr uint8_t IER_TRANSMITTER_EMPTY = 0x02; // ETBEI
constexpr uint8_t IER_LINE_STATUS = 0x04;       // ELSI
constexpr uint8_t IER_MODEM_STATUS = 0x08;      // EDSSI
constexpr uint8_t IER_CAUSES = IER_RECEIVED_DATA | IER_TRANSMITTER_EMPTY | IER_LINE_STATUS |
                               IER_MODEM_STATUS; // the bits an 8250 has

// IIR: the highest-priority cause pending and enabled, in this order.
constexpr uint8_t IIR_NONE_PENDING = 0x01; // bit 0 set: this UART raises nothing
constexpr uint8_t IIR_LINE_STATUS = 0x06;
constexpr uint8_t IIR_RECEIVED_DATA = 0x04;
constexpr uint8_t IIR_TRANSMITTER_EMPTY = 0x02;
constexpr uint8_t IIR_MODEM_STATUS = 0x00;

// LCR
constexpr uint8_t LCR_WORD_LENGTH = 0x03; // data bits - 5; both bits set: 8 data bits
constexpr uint8_t LCR_TWO_STOP_BITS = 0x04;
constexpr uint8_t LCR_PARITY_ENABLE = 0x08;
constexpr uint8_t LCR_EVEN_PARITY = 0x10;
constexpr uint8_t LCR_STICK_PARITY = 0x20; // a fixed parity bit: 1 (mark), or 0 (space) if even
constexpr uint8_t LCR_PARITY_BITS = LCR_PARITY_ENABLE | LCR_EVEN_PARITY | LCR_STICK_PARITY;
constexpr uint8_t LCR_DATA_FORMAT = LCR_WORD_LENGTH | LCR_TWO_STOP_BITS | LCR_PARITY_BITS;
// The parity bits of each parity, in PARITY's order: none, odd, even, mark
// (a fixed 1), space (a fixed 0).
constexpr uint8_t LCR_PARITY_OF[PARITY_KINDS] = {
    0, LCR_PARITY_ENABLE, LCR_PARITY_ENABLE | LCR_EVEN_PARITY, LCR_PARITY_ENABLE | LCR_STICK_PARITY,
    LCR_PARITY_BITS};
inline uint8_t lcr_parity_bits(PARITY parity) {
    return LCR_PARITY_OF[int(parity)];
}
// The parity that LCR's bits choose: none while LCR_PARITY_ENABLE is clear,
// whatever the other two say.
inline PARITY lcr_parity(uint8_t lcr) {
    for (uint8_t p = 1; p < PARITY_KINDS; ++p)
        if ((lcr & LCR_PARITY_BITS) == LCR_PARITY_OF[p]) return PARITY(p);
    return PARITY::NONE;
}
constexpr uint8_t LCR_BREAK = 0x40; // holds the transmit line at space
constexpr uint8_t LCR_DLAB = 0x80;  // offsets 0 and 1 reach the divisor latch

// MCR
constexpr uint8_t MCR_DTR = 0x01;
constexpr uint8_t MCR_RTS = 0x02;
constexpr uint8_t MCR_OUT1 = 0x04;
constexpr uint8_t MCR_OUT2 = 0x08; // on a PC, lets the UART's interrupt reach the 8259
constexpr uint8_t MCR_LOOP = 0x10;
constexpr uint8_t MCR_BITS = MCR_DTR | MCR_RTS | MCR_OUT1 | MCR_OUT2 | MCR_LOOP;

// LSR
constexpr uint8_t LSR_DR = 0x01;   // a received byte waits in RBR
constexpr uint8_t LSR_OE = 0x02;   // overrun: a byte arrived over an unread one
constexpr uint8_t LSR_PE = 0x04;   // parity error
constexpr uint8_t LSR_FE = 0x08;   // framing error
constexpr uint8_t LSR_BI = 0x10;   // break received
constexpr uint8_t LSR_THRE = 0x20; // the holding register is empty
constexpr uint8_t LSR_TEMT = 0x40; // holding and shift register both empty

// MSR: the state of the modem lines in the high four bits.
constexpr uint8_t MSR_CTS = 0x10;
constexpr uint8_t MSR_DSR = 0x20;
constexpr uint8_t MSR_RI = 0x40;
constexpr uint8_t MSR_DCD = 0x80;
constexpr uint8_t MSR_LINES = MSR_CTS | MSR_DSR | MSR_RI | MSR_DCD;

// The first 8259: commands (OCW2, OCW3) at one port, the mask register at the next.
constexpr uint16_t PIC_COMMAND = 0x20;
constexpr uint16_t PIC_MASK = 0x21;
constexpr uint8_t PIC_EOI = 0x20; // OCW2: non-specific end of interrupt
// OCW3 is told by bits 4 and 3 being 0 and 1; with OCW3_READ_REGISTER set it
// chooses what reads of PIC_COMMAND give: the in-service register with
// OCW3_READ_IN_SERVICE, else the interrupt request register.
constexpr uint8_t OCW3_KIND_BITS = 0x18;
constexpr uint8_t OCW3_KIND = 0x08;
constexpr uint8_t OCW3_READ_REGISTER = 0x02;
constexpr uint8_t OCW3_READ_IN_SERVICE = 0x01;
constexpr uint8_t OCW3_READ_IRR = OCW3_KIND | OCW3_READ_REGISTER;
constexpr uint8_t OCW3_READ_ISR = OCW3_KIND | OCW3_READ_REGISTER | OCW3_READ_IN_SERVICE;
constexpr int PIC_VECTOR_BASE = 8; // IRQ n is taken through vector 8 + n

// The BIOS tick: the timer on IRQ 0 reaches vector 0x08, whose BIOS handler
// calls the user tick vector 0x1C. The timer counts 65536 periods of its
// 1193182 Hz clock for each tick.
constexpr int TIMER_IRQ = 0;
constexpr int TIMER_VECTOR = PIC_VECTOR_BASE + TIMER_IRQ;
constexpr int USER_TICK_VECTOR = 0x1C;
constexpr uint64_t TIMER_CLOCK_HZ = 1193182;
constexpr uint64_t TIMER_PERIODS_PER_TICK = 65536;
