/*
 * Moves bytes between the program and one UART through two ring buffers, and counts BIOS ticks for
 * time-outs and for the length of a break. uart_put queues a byte and starts an idle transmitter;
 * uart_handler then sends the rest on transmitter-empty interrupts and fills the receive buffer,
 * which uart_get empties without waiting. init_uart and inst_timer each save the handler they
 * replace in a single variable, so each needs its remove call before it runs again.
 */
#include "link/uart.h"
#include "base/events.h"
#include "pc/machine.h"
#include "pc/pc_chips.h"

volatile int32u wait_timer;
volatile int32u clock_tick;

namespace {

interrupt_handler old_timer;
interrupt_handler old_uart_irq;

int16u next_index(int16u index) {
    return int16u((index + 1) % UART_BUFFER_SIZE);
}

// Stores at head; a full buffer drops its oldest byte rather than refuse.
void ring_put(int8u *buffer, volatile int16u &head, volatile int16u &tail, int8u c) {
    buffer[head] = c;
    // Equal indexes mean empty, so a ring holds at most 8191 bytes. Storing at 8191 with the tail
    // at 0 wraps the head to 0 and pushes the tail to 1.
    head = next_index(head);
    if (head == tail) tail = next_index(tail);
}

} // namespace

int8u uart_rx_buffer[UART_BUFFER_SIZE];
int8u uart_tx_buffer[UART_BUFFER_SIZE];
volatile int16u uart_rx_tail, uart_rx_head, uart_tx_tail, uart_tx_head;
int8u uart_stop_bits, uart_parity, uart_bits_per_character;
int32u uart_baud_rate;
int8u uart_irq_mask, uart_irq;
int16u uart_address;

void inst_timer() {
    clock_tick = 0;
    wait_timer = 0;
    old_timer = getvect(USER_TICK_VECTOR);
    setvect(USER_TICK_VECTOR, my_timer);
}

void remove_timer() {
    setvect(USER_TICK_VECTOR, old_timer);
}

void start_timer(int32u time) {
    // With interrupts off, a tick cannot fall into the store and overwrite the new budget with a
    // decrement of the old.
    disable();
    wait_timer = time;
    enable();
}

void stop_timer() {
    disable();
    wait_timer = 0;
    enable();
}

void my_timer() {
    clock_tick = clock_tick + 1;
    // The countdown stops at 0 instead of wrapping, so a spent budget stays spent until the next
    // start_timer.
    if (wait_timer != 0) wait_timer = wait_timer - 1;
    call_handler(old_timer);
}

void init_uart(int16u port_address, int8u irq, int32u baud_rate, int8u bits_per_character,
               int8u parity, int8u stop_bits) {
    uart_address = port_address;
    // IRQ 4 gives mask 0x10, its bit in the interrupt controller's mask register, where a set bit
    // blocks the line.
    uart_irq_mask = int8u(1 << irq);
    uart_irq = irq;
    uart_baud_rate = baud_rate;
    uart_bits_per_character = bits_per_character;
    uart_parity = parity;
    uart_stop_bits = stop_bits;

    disable();
    old_uart_irq = getvect(irq + PIC_VECTOR_BASE);
    setvect(irq + PIC_VECTOR_BASE, uart_handler);
    // DLAB turns the first two registers into the divisor latch; the later write of format clears
    // it, which the writes to IER and THR depend on.
    outportb(uart_address + UART_LCR, LCR_DLAB | LCR_WORD_LENGTH); // and 8 data bits
    int32u divisor = baud_rate ? UART_BAUD_BASE / baud_rate : 0;
    outportb(uart_address + UART_DLL, int8u(divisor & 0xFF));
    outportb(uart_address + UART_DLM, int8u((divisor >> 8) & 0xFF));
    // 5 to 8 data bits become codes 0 to 3.
    int8u format = int8u((bits_per_character - 5) & LCR_WORD_LENGTH);
    if (stop_bits == 2) format |= LCR_TWO_STOP_BITS;
    // A number past the five kinds asks for no parity bit.
    format |= lcr_parity_bits(parity < PARITY_KINDS ? PARITY(parity) : PARITY::NONE);
    outportb(uart_address + UART_LCR, format);
    // On a PC, OUT2 gates the UART's interrupt onto the bus; without it the handler would not be
    // called.
    outportb(uart_address + UART_MCR, MCR_DTR | MCR_RTS | MCR_OUT1 | MCR_OUT2);
    outportb(uart_address + UART_IER, IER_RECEIVED_DATA | IER_TRANSMITTER_EMPTY);
    outportb(PIC_MASK, int8u(inportb(PIC_MASK) & ~uart_irq_mask));
    flush_rx_uart();
    flush_tx_uart();
    enable();
}

void remove_uart() {
    disable();
    // The UART and its line are silenced before the old handler returns to the vector.
    outportb(uart_address + UART_IER, 0);
    outportb(uart_address + UART_MCR, 0);
    outportb(PIC_MASK, int8u(inportb(PIC_MASK) | uart_irq_mask));
    setvect(uart_irq + PIC_VECTOR_BASE, old_uart_irq);
    enable();
}

void uart_put(int8u c) {
    disable();
    ring_put(uart_tx_buffer, uart_tx_head, uart_tx_tail, c);
    // An idle transmitter raises no further empty interrupt, so the first byte has to be started
    // here.
    uart_tx();
    enable();
}

void uart_write(int16u length, const int8u *string) {
    for (int16u i = 0; i < length; ++i)
        uart_put(string[i]);
}

void uart_puts(const int8u *string) {
    while (*string)
        uart_put(*string++);
}

// Returns -1 when nothing waits; a received 0xFF comes back as 255, so the two stay distinct.
int16 uart_get() {
    if (uart_rx_head == uart_rx_tail) return -1;
    disable();
    int8u c = uart_rx_buffer[uart_rx_tail];
    uart_rx_tail = next_index(uart_rx_tail);
    enable();
    return c;
}

void flush_rx_uart() {
    uart_rx_head = 0;
    uart_rx_tail = 0;
}

void flush_tx_uart() {
    uart_tx_head = 0;
    uart_tx_tail = 0;
}

void reset_uart() {
    flush_rx_uart();
    flush_tx_uart();
}

// The break ends the exchange on the line: what is still queued is dropped
// first, or it would go out after the break, where a programmer that reset on
// it takes it for commands.
void uart_break() {
    disable();
    uart_tx_tail = uart_tx_head;
    outportb(uart_address + UART_LCR, inportb(uart_address + UART_LCR) | LCR_BREAK);
    enable();
    // The loop ends on the fifth tick, a little over 0.2 seconds. It needs my_timer installed, or
    // clock_tick stands still and the wait does not end.
    int32u break_time = clock_tick + 5;
    while (clock_tick < break_time)
        idle();
    disable();
    outportb(uart_address + UART_LCR, int8u(inportb(uart_address + UART_LCR) & ~LCR_BREAK));
    enable();
}

void uart_tx() {
    // Busy: its empty interrupt calls again.
    if (!(inportb(uart_address + UART_LSR) & LSR_THRE)) return;
    if (uart_tx_head == uart_tx_tail) return;
    int8u c = uart_tx_buffer[uart_tx_tail];
    uart_tx_tail = next_index(uart_tx_tail);
    outportb(uart_address + UART_THR, c);
}

void uart_handler() {
    int8u status = inportb(uart_address + UART_IIR);
    if (status & IIR_NONE_PENDING) {
        call_handler(old_uart_irq); // not ours: the line is shared
    } else {
        // Loops until nothing is pending, since several causes can share one interrupt.
        while (!(status & IIR_NONE_PENDING)) {
            if (status == IIR_TRANSMITTER_EMPTY)
                uart_tx();
            else if (status == IIR_RECEIVED_DATA)
                ring_put(uart_rx_buffer, uart_rx_head, uart_rx_tail,
                         inportb(uart_address + UART_RBR));
            else {
                // Reading the modem and line status registers clears those causes; otherwise they
                // would stay pending and hold the loop.
                inportb(uart_address + UART_MSR);
                inportb(uart_address + UART_LSR);
            }
            status = inportb(uart_address + UART_IIR);
        }
    }
    outportb(PIC_COMMAND, PIC_EOI);
}
