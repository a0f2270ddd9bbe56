#pragma once
// The PC hardware that the serial driver programs, in DOS terms: byte I/O at
// ports, the interrupt flag, the interrupt vector table, the first 8259, an
// 8250 UART at each of 0x3F8, 0x2F8, 0x3E8 and 0x2E8, and the BIOS timer tick
// reaching vector 0x1C. Everything is driven by the one event queue
// (base/events.h): interrupts are taken only at the program's waiting
// points and only while the interrupt flag is set.
#include "base/events.h"
#include "base/types.h"
#include "pc/line_format.h"

#include <vector>

// An interrupt handler. The machine calls it with the interrupt flag clear and
// sets the flag again when it returns, as an interrupt and its return would.
typedef void (*interrupt_handler)();

int8u inportb(int16u port);
void outportb(int16u port, int8u value);
void disable(); // clear the interrupt flag
void enable();  // set it; pending interrupts are taken at the next waiting point
bool interrupts_enabled();
interrupt_handler getvect(int vector);
void setvect(int vector, interrupt_handler handler);
// Calls a saved handler as an interrupt would (flag clear inside, restored after).
void call_handler(interrupt_handler handler);

// What stands on the wire behind one UART. The UART calls these as the driver
// programs it; bytes coming back are handed to machine_line_receive.
struct SERIAL_LINE {
    virtual ~SERIAL_LINE() = default;
    virtual void set_format(const LINE_FORMAT &) {}
    virtual void set_modem(bool /*dtr*/, bool /*rts*/) {}
    virtual void set_break(bool /*on*/) {}
    // When the line takes each byte. A modelled line (the built-in programmer)
    // hears a byte once its last stop bit has left the UART. A host serial
    // device has a UART of its own that puts the byte on the wire again, so it
    // is given the byte as the byte starts, when THR moves into the shift
    // register; the UART model keeps its own timing of the byte either way.
    enum HANDOVER : int8u { AT_LAST_STOP_BIT, AT_START_BIT };
    virtual HANDOVER handover() const { return AT_LAST_STOP_BIT; }
    // The UART hands the byte over at `when` (a moment on the clock): the
    // moment its start bit or its last stop bit leaves, as handover() asks.
    // A break swallows a byte: none is handed over while LCR bit 6 is set.
    virtual void send(int8u /*byte*/, usec /*when*/) {}
    virtual int8u modem_status() { return 0; } // MSR bits 7..4 (DCD, RI, DSR, CTS)
    // The port was closed behind the line.
    virtual void hang_up() {}
};

// What stands behind the UARTs: the host's serial lines plug in here, and
// do so as soon as they are part of the program (serial/serial.h). Until
// then a port that the driver opens has nothing on its line.
struct LINE_SOCKET {
    SERIAL_LINE *(*open)(int com);                    // MCR raised; never null
    void (*close)(int com);                           // MCR back to 0
    void (*received)(int com, int8u byte, usec when); // a byte reached the UART
};
void machine_plug_lines(const LINE_SOCKET &socket);

// A byte whose last stop bit reached the UART of COM(com + 1) at `when`. Bytes
// that come faster than the line's format allows are spread at its pace.
void machine_line_receive(int com, int8u byte, usec when);

// Test side -----------------------------------------------------------------
// Power-on state: default vectors, mask 0xB8, interrupt flag set, every UART
// reset and its line closed, no tick running. Call after headless_start().
void machine_reset();
struct PORT_ACCESS {
    usec when;
    bool write;
    int16u port;
    int8u value;
};
// Records every port access in *log while log is not null.
void machine_trace(std::vector<PORT_ACCESS> *log);
// Another device raises the interrupt request line irq once.
void machine_raise_irq(int irq);
// Whether the BIOS tick is running (only while a handler hooks vector 0x08 or 0x1C).
bool machine_tick_running();
