#pragma once
// How the pieces of the PC model meet. machine.cpp is the processor's side
// (ports, the interrupt flag, the vectors), pic.cpp the first 8259,
// uart8250.cpp the four UARTs and tick.cpp the BIOS timer tick. Nothing
// outside these files uses what is declared here.
#include "base/types.h"

// The processor's side -------------------------------------------------------
void machine_ensure_started(); // powers the PC on at its first use
void iret_handler();           // what an unclaimed vector points at: a bare return

// The 8259 -------------------------------------------------------------------
void pic_power_on();
void pic_reset(); // also drops a pending dispatch
int8u pic_read(int16u port);
void pic_write(int16u port, int8u value);
void pic_raise(int irq); // latches a request from the tick or a foreign device
// Takes every request the 8259 passes on, while the interrupt flag allows.
void pic_dispatch();
// Something may have become deliverable: take it at the next waiting point.
void pic_kick();

// The UARTs --------------------------------------------------------------------
int com_at(int16u port); // which UART answers at port, or -1
int8u com_read(int com, int offset);
void com_write(int com, int offset, int8u value);
bool com_irq_line(int irq); // whether a UART on irq raises its interrupt line
void com_reset_all();       // every line closed, every UART as at power-on

// The BIOS tick ------------------------------------------------------------
void bios_timer(); // the BIOS handler on the timer's vector
void tick_power_on();
void tick_reset();
void tick_update(); // runs the tick while a handler hooks it, stops it otherwise
