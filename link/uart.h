#pragma once
// The interrupt-driven driver of one 8250 UART with a ring buffer of 8192
// bytes each way, and the tick counter on the BIOS user tick. Both exist only
// for the length of one exchange with the programmer.
#include "base/types.h"

const int16u UART_BUFFER_SIZE = 8192;

// Tick countdown for time-outs and tick counter, moved by my_timer on every
// BIOS tick while the tick handler is installed.
extern volatile int32u wait_timer;
extern volatile int32u clock_tick;

void inst_timer();
void remove_timer();
void start_timer(int32u time);
void stop_timer();
void my_timer();

void init_uart(int16u port_address, int8u irq, int32u baud_rate, int8u bits_per_character,
               int8u parity, int8u stop_bits);
void remove_uart();
void uart_put(int8u c);
void uart_write(int16u length, const int8u *string);
void uart_puts(const int8u *string);
int16 uart_get();
void flush_rx_uart();
void flush_tx_uart();
void reset_uart();
void uart_break();
void uart_tx();
void uart_handler();

// Module state, visible to the protocol and its tests.
extern int8u uart_rx_buffer[UART_BUFFER_SIZE];
extern int8u uart_tx_buffer[UART_BUFFER_SIZE];
extern volatile int16u uart_rx_tail, uart_rx_head, uart_tx_tail, uart_tx_head;
extern int8u uart_stop_bits, uart_parity, uart_bits_per_character;
extern int32u uart_baud_rate;
extern int8u uart_irq_mask, uart_irq;
extern int16u uart_address;
