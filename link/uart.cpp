#include "link/uart.h"
#include "platform/events.h"
#include "platform/machine.h"

namespace {

// UART registers, as offsets from uart_address.
enum : int16u {
    RBR = 0,
    THR = 0,
    DLL = 0,
    IER = 1,
    DLM = 1,
    IIR = 2,
    LCR = 3,
    MCR = 4,
    LSR = 5,
    MSR = 6
};
const int16u PIC_COMMAND = 0x20, PIC_MASK = 0x21;
const int8u END_OF_INTERRUPT = 0x20;
const int TICK_VECTOR = 0x1C;

interrupt_handler old_timer;
interrupt_handler old_uart_irq;

// LCR parity bits by the parity asked for: none, odd, even, mark, space.
const int8u PARITY_BITS[5] = {0x00, 0x08, 0x18, 0x28, 0x38};

int16u next_index(int16u index) {
    return int16u((index + 1) % UART_BUFFER_SIZE);
}

// Stores at head; a full buffer drops its oldest byte rather than refuse.
void ring_put(int8u *buffer, volatile int16u &head, volatile int16u &tail, int8u c) {
    buffer[head] = c;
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
    old_timer = getvect(TICK_VECTOR);
    setvect(TICK_VECTOR, my_timer);
}

void remove_timer() {
    setvect(TICK_VECTOR, old_timer);
}

void start_timer(int32u time) {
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
    if (wait_timer != 0) wait_timer = wait_timer - 1;
    call_handler(old_timer);
}

void init_uart(int16u port_address, int8u irq, int32u baud_rate, int8u bits_per_character,
               int8u parity, int8u stop_bits) {
    uart_address = port_address;
    uart_irq_mask = int8u(1 << irq);
    uart_irq = irq;
    uart_baud_rate = baud_rate;
    uart_bits_per_character = bits_per_character;
    uart_parity = parity;
    uart_stop_bits = stop_bits;

    disable();
    old_uart_irq = getvect(irq + 8);
    setvect(irq + 8, uart_handler);
    outportb(uart_address + LCR, 0x83);
    int32u divisor = baud_rate ? 115200u / baud_rate : 0;
    outportb(uart_address + DLL, int8u(divisor & 0xFF));
    outportb(uart_address + DLM, int8u((divisor >> 8) & 0xFF));
    int8u format = int8u((bits_per_character - 5) & 0x03);
    if (stop_bits == 2) format |= 0x04;
    if (parity < 5) format |= PARITY_BITS[parity];
    outportb(uart_address + LCR, format);
    outportb(uart_address + MCR, 0x0F);
    outportb(uart_address + IER, 0x03);
    outportb(PIC_MASK, int8u(inportb(PIC_MASK) & ~uart_irq_mask));
    flush_rx_uart();
    flush_tx_uart();
    enable();
}

void remove_uart() {
    disable();
    outportb(uart_address + IER, 0);
    outportb(uart_address + MCR, 0);
    outportb(PIC_MASK, int8u(inportb(PIC_MASK) | uart_irq_mask));
    setvect(uart_irq + 8, old_uart_irq);
    enable();
}

void uart_put(int8u c) {
    disable();
    ring_put(uart_tx_buffer, uart_tx_head, uart_tx_tail, c);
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

void uart_break() {
    disable();
    outportb(uart_address + LCR, inportb(uart_address + LCR) | 0x40);
    enable();
    int32u break_time = clock_tick + 5;
    while (clock_tick < break_time)
        idle();
    disable();
    outportb(uart_address + LCR, inportb(uart_address + LCR) & 0xBF);
    enable();
}

void uart_tx() {
    if (!(inportb(uart_address + LSR) & 0x20)) return; // busy: its empty interrupt calls again
    if (uart_tx_head == uart_tx_tail) return;
    int8u c = uart_tx_buffer[uart_tx_tail];
    uart_tx_tail = next_index(uart_tx_tail);
    outportb(uart_address + THR, c);
}

void uart_handler() {
    int8u status = inportb(uart_address + IIR);
    if (status & 0x01) {
        call_handler(old_uart_irq); // not ours: the line is shared
    } else {
        while (!(status & 0x01)) {
            if (status == 0x02)
                uart_tx();
            else if (status == 0x04)
                ring_put(uart_rx_buffer, uart_rx_head, uart_rx_tail, inportb(uart_address + RBR));
            else {
                inportb(uart_address + MSR);
                inportb(uart_address + LSR);
            }
            status = inportb(uart_address + IIR);
        }
    }
    outportb(PIC_COMMAND, END_OF_INTERRUPT);
}
