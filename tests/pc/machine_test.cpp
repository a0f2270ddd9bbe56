// The PC's serial chip and interrupt controller, register by register, as the
// 8250 and 8259 behave: what the serial driver relies on when it talks to a
// programmer, seen at the ports.
#include "pc/machine.h"
#include "pc/pc_chips.h"
#include "serial/serial.h"
#include "term/headless.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

const int16u COM1 = 0x3F8;
const int COM1_VECTOR = PIC_VECTOR_BASE + 4;
const usec BYTE_TIME = 4167; // 10 bits (8N1) at 2400 bit/s
const int8u OPEN = MCR_DTR | MCR_RTS;

// A line that keeps what the UART gives it.
struct KEEPING_LINE : SERIAL_LINE {
    std::string sent;
    std::vector<usec> sent_when;
    LINE_FORMAT format{};
    void set_format(const LINE_FORMAT &f) override { format = f; }
    void send(int8u byte, usec when) override {
        sent += char(byte);
        sent_when.push_back(when);
    }
};

int8u in(int16u reg) {
    return inportb(COM1 + reg);
}
void out(int16u reg, int8u value) {
    outportb(COM1 + reg, value);
}

// Reads of the command port give the in-service register for a moment.
int8u in_service() {
    outportb(PIC_COMMAND, OCW3_READ_ISR);
    int8u isr = inportb(PIC_COMMAND);
    outportb(PIC_COMMAND, OCW3_READ_IRR);
    return isr;
}
int8u requests() {
    return inportb(PIC_COMMAND);
}
void unmask(int8u irqs) {
    outportb(PIC_MASK, int8u(inportb(PIC_MASK) & ~irqs));
}

// An interrupt that never goes away would call its handler for ever: after
// this many calls the handler masks its line, and the test fails on what it saw.
const size_t RUNAWAY = 16;
void stop_runaway(size_t calls, int irq) {
    if (calls > RUNAWAY) outportb(PIC_MASK, int8u(inportb(PIC_MASK) | (1 << irq)));
}

class PcChips : public ::testing::Test {
  protected:
    KEEPING_LINE line;
    void SetUp() override { power_on(); }
    void TearDown() override {
        machine_reset(); // closes the line while it still exists
        serial_reset();
    }
    // A fresh PC with `line` behind COM1.
    void power_on() {
        headless_start();
        machine_reset();
        serial_reset();
        line = KEEPING_LINE();
        serial_use_line(0, &line);
    }
    // COM1 at 2400 bit/s 8N1; any MCR value but 0 connects the line, and
    // without OUT2 nothing reaches the interrupt controller.
    void open_com1(int8u mcr = OPEN) {
        out(UART_LCR, LCR_DLAB | LCR_WORD_LENGTH);
        out(UART_DLL, 48);
        out(UART_DLM, 0);
        out(UART_LCR, LCR_WORD_LENGTH);
        out(UART_MCR, mcr);
    }
    // `count` bytes 'a', 'b', ... arrive back to back; returns once all are in.
    void receive(int count) {
        usec now = clock_now();
        for (int i = 0; i < count; ++i)
            machine_line_receive(0, int8u('a' + i), now);
        clock_advance(usec(count) * BYTE_TIME);
    }
};

// Which cause IIR names when several are pending: line status, then received
// data, then the transmitter empty; one not enabled in IER is passed over.
TEST_F(PcChips, IirNamesTheHighestPendingEnabledCause) {
    const int8u ALL = IER_CAUSES;
    const struct {
        const char *name;
        int8u ier;
        bool overrun, received, transmitter_empty;
        int8u iir;
    } cases[] = {
        {"all three pending", ALL, true, true, true, IIR_LINE_STATUS},
        {"received data over transmitter empty", ALL, false, true, true, IIR_RECEIVED_DATA},
        {"transmitter empty alone", ALL, false, false, true, IIR_TRANSMITTER_EMPTY},
        {"nothing pending", ALL, false, false, false, IIR_NONE_PENDING},
        {"line status not enabled", IER_RECEIVED_DATA | IER_TRANSMITTER_EMPTY, true, true, true,
         IIR_RECEIVED_DATA},
        {"received data not enabled", IER_LINE_STATUS | IER_TRANSMITTER_EMPTY, false, true, true,
         IIR_TRANSMITTER_EMPTY},
        {"only line status enabled", IER_LINE_STATUS, true, true, true, IIR_LINE_STATUS},
        {"only transmitter empty enabled", IER_TRANSMITTER_EMPTY | IER_MODEM_STATUS, true, true,
         true, IIR_TRANSMITTER_EMPTY},
        {"line status enabled, no overrun", IER_LINE_STATUS, false, true, true, IIR_NONE_PENDING},
        {"modem status: the lines never change", IER_MODEM_STATUS, true, true, true,
         IIR_NONE_PENDING},
        {"nothing enabled", 0, true, true, true, IIR_NONE_PENDING},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        power_on();
        open_com1();
        out(UART_IER, c.ier); // enabling the transmitter-empty cause raises it: THR is empty
        if ((c.ier & IER_TRANSMITTER_EMPTY) && !c.transmitter_empty) {
            ASSERT_EQ(in(UART_IIR), IIR_TRANSMITTER_EMPTY); // reported, so gone
        }
        if (c.transmitter_empty) out(UART_THR, 'x'); // straight on into the shift register
        receive(c.overrun ? 2 : c.received ? 1 : 0);
        EXPECT_EQ(in(UART_IIR), c.iir);
    }
}

// Each cause, once dealt with as the chip asks, uncovers the next one down;
// reading IIR removes only the transmitter-empty cause, and only when it names it.
TEST_F(PcChips, EachCauseServedUncoversTheNext) {
    open_com1();
    out(UART_IER, IER_CAUSES);
    receive(2);
    EXPECT_EQ(in(UART_IIR), IIR_LINE_STATUS);
    EXPECT_EQ(in(UART_IIR), IIR_LINE_STATUS);
    EXPECT_EQ(in(UART_LSR), LSR_OE | LSR_DR | LSR_THRE | LSR_TEMT);
    EXPECT_EQ(in(UART_IIR), IIR_RECEIVED_DATA);
    EXPECT_EQ(in(UART_IIR), IIR_RECEIVED_DATA);
    EXPECT_EQ(in(UART_RBR), 'b');
    EXPECT_EQ(in(UART_IIR), IIR_TRANSMITTER_EMPTY);
    EXPECT_EQ(in(UART_IIR), IIR_NONE_PENDING);
}

TEST_F(PcChips, EnablingTheTransmitterEmptyCauseRaisesItOnlyOverAnEmptyHoldingRegister) {
    open_com1();
    EXPECT_EQ(in(UART_IIR), IIR_NONE_PENDING);
    out(UART_IER, IER_TRANSMITTER_EMPTY);
    EXPECT_EQ(in(UART_IIR), IIR_TRANSMITTER_EMPTY);
    EXPECT_EQ(in(UART_IIR), IIR_NONE_PENDING);

    out(UART_IER, 0);
    out(UART_THR, 'a'); // into the shift register
    out(UART_THR, 'b'); // waits in the holding register
    EXPECT_EQ(in(UART_LSR)&LSR_THRE, 0);
    out(UART_IER, IER_TRANSMITTER_EMPTY);
    EXPECT_EQ(in(UART_IIR), IIR_NONE_PENDING);
    clock_advance(BYTE_TIME); // 'b' moves on: the holding register is empty
    EXPECT_EQ(in(UART_IIR), IIR_TRANSMITTER_EMPTY);
}

// THRE comes back each time the holding register hands its byte to the shift
// register, and a THR write takes it away.
TEST_F(PcChips, WritingThrClearsTheTransmitterEmptyCause) {
    open_com1();
    out(UART_IER, IER_TRANSMITTER_EMPTY);
    ASSERT_EQ(in(UART_IIR), IIR_TRANSMITTER_EMPTY);
    usec start = clock_now();
    out(UART_THR, 'a');
    EXPECT_EQ(in(UART_LSR), LSR_THRE); // holding register free, the shift register busy
    out(UART_THR, 'b');
    EXPECT_EQ(in(UART_LSR), 0);
    EXPECT_EQ(in(UART_IIR), IIR_NONE_PENDING);
    clock_advance(BYTE_TIME - 1);
    EXPECT_EQ(in(UART_IIR), IIR_NONE_PENDING);
    clock_advance(1);
    EXPECT_EQ(in(UART_LSR), LSR_THRE);
    clock_advance(BYTE_TIME); // the cause waits to be read though both registers are empty
    EXPECT_EQ(in(UART_LSR), LSR_THRE | LSR_TEMT);
    EXPECT_EQ(in(UART_IIR), IIR_TRANSMITTER_EMPTY);
    EXPECT_EQ(in(UART_IIR), IIR_NONE_PENDING);
    EXPECT_EQ(line.sent, "ab");
    EXPECT_EQ(line.sent_when, (std::vector<usec>{start + BYTE_TIME, start + 2 * BYTE_TIME}));
}

TEST_F(PcChips, OverrunIsSetByAByteOverAnUnreadOneAndClearedByReadingLsr) {
    open_com1();
    receive(1);
    EXPECT_EQ(in(UART_LSR), LSR_DR | LSR_THRE | LSR_TEMT);
    EXPECT_EQ(in(UART_RBR), 'a');
    EXPECT_EQ(in(UART_LSR), LSR_THRE | LSR_TEMT);
    receive(1); // the one before was read: no overrun
    EXPECT_EQ(in(UART_LSR), LSR_DR | LSR_THRE | LSR_TEMT);
    EXPECT_EQ(in(UART_RBR), 'a');

    receive(3);
    EXPECT_EQ(in(UART_RBR), 'c'); // the newest byte is kept; reading it leaves the overrun
    EXPECT_EQ(in(UART_LSR), LSR_OE | LSR_THRE | LSR_TEMT);
    EXPECT_EQ(in(UART_LSR), LSR_THRE | LSR_TEMT);
}

TEST_F(PcChips, TheDivisorLatchSharesOffsetsZeroAndOneWithRbrThrAndIer) {
    out(UART_MCR, OPEN);
    out(UART_LCR, LCR_DLAB | LCR_WORD_LENGTH);
    out(UART_DLL, 0x34);
    out(UART_DLM, 0x12);
    EXPECT_EQ(in(UART_DLL), 0x34);
    EXPECT_EQ(in(UART_DLM), 0x12);
    out(UART_LCR, LCR_WORD_LENGTH);
    EXPECT_EQ(in(UART_IER), 0);
    out(UART_IER, 0xFF);
    EXPECT_EQ(in(UART_IER), IER_CAUSES); // the 8250 has no more enable bits
    out(UART_IER, IER_RECEIVED_DATA | IER_LINE_STATUS);
    out(UART_THR, 'x');
    out(UART_LCR, LCR_DLAB | LCR_WORD_LENGTH);
    EXPECT_EQ(in(UART_DLL), 0x34);
    EXPECT_EQ(in(UART_DLM), 0x12);
    out(UART_LCR, LCR_WORD_LENGTH);
    EXPECT_EQ(in(UART_IER), IER_RECEIVED_DATA | IER_LINE_STATUS);
    clock_advance(1000000);    // 11 bits at 115200 / 0x1234 bit/s
    EXPECT_EQ(line.sent, "x"); // the divisor writes sent nothing
}

TEST_F(PcChips, TheLineRunsAtTheBaudBaseOverTheDivisor) {
    const struct {
        int8u dll, dlm;
        int32u bit_rate;
    } cases[] = {{0x30, 0x00, 2400}, {0x0C, 0x00, 9600}, {0x01, 0x00, 115200},
                 {0x80, 0x01, 300},  {0x00, 0x01, 450},  {0x00, 0x09, 50}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bit_rate);
        power_on();
        out(UART_MCR, OPEN);
        out(UART_LCR, LCR_DLAB | LCR_WORD_LENGTH);
        out(UART_DLL, c.dll);
        out(UART_DLM, c.dlm);
        out(UART_LCR, LCR_WORD_LENGTH | LCR_TWO_STOP_BITS);
        EXPECT_EQ(line.format.bit_rate, c.bit_rate);
        EXPECT_EQ(line.format.data_bits, 8);
        EXPECT_EQ(line.format.stop_bits, 2);
    }
}

int com1_interrupts = 0;
std::vector<int8u> com1_causes;
void count_com1() {
    ++com1_interrupts;
    com1_causes.push_back(inportb(COM1 + UART_IIR));
    stop_runaway(com1_causes.size(), 4);
    outportb(PIC_COMMAND, PIC_EOI);
}

// On a PC the UART's interrupt output reaches the 8259 only through OUT2.
TEST_F(PcChips, Out2GatesTheInterruptLine) {
    const struct {
        const char *name;
        int8u mcr;
        bool reaches_the_controller;
    } cases[] = {{"DTR and RTS", MCR_DTR | MCR_RTS, false},
                 {"OUT1", MCR_DTR | MCR_RTS | MCR_OUT1, false},
                 {"OUT2 alone", MCR_OUT2, true},
                 {"DTR, RTS, OUT1 and OUT2", MCR_DTR | MCR_RTS | MCR_OUT1 | MCR_OUT2, true}};
    com1_causes.clear();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        power_on();
        setvect(COM1_VECTOR, count_com1);
        com1_interrupts = 0;
        open_com1(c.mcr);
        out(UART_IER, IER_TRANSMITTER_EMPTY);
        EXPECT_EQ(requests(), c.reaches_the_controller ? 0x10 : 0); // masked yet
        unmask(0x10);
        serve_events();
        EXPECT_EQ(com1_interrupts, c.reaches_the_controller ? 1 : 0);
        if (c.reaches_the_controller) continue;
        EXPECT_EQ(in_service(), 0);
        out(UART_MCR, c.mcr | MCR_OUT2); // the cause still waits: now it gets through
        serve_events();
        EXPECT_EQ(com1_interrupts, 1);
    }
    EXPECT_EQ(com1_causes, std::vector<int8u>(4, IIR_TRANSMITTER_EMPTY));
}

// What each interrupt saw in service, by the order they ran in.
std::vector<std::pair<int, int8u>> served;
void irq3_ended() {
    served.emplace_back(3, in_service());
    stop_runaway(served.size(), 3);
    outportb(PIC_COMMAND, PIC_EOI);
}
void irq4_left_in_service() {
    served.emplace_back(4, in_service());
    stop_runaway(served.size(), 4);
}
void irq5_ended() {
    served.emplace_back(5, in_service());
    stop_runaway(served.size(), 5);
    outportb(PIC_COMMAND, PIC_EOI);
}

// An interrupt stays in service until its end of interrupt; meanwhile only a
// higher-priority one gets through, and a non-specific EOI ends the highest.
TEST_F(PcChips, InServiceBitsHoldLowerPrioritiesAndEoiEndsTheHighest) {
    served.clear();
    setvect(PIC_VECTOR_BASE + 3, irq3_ended);
    setvect(PIC_VECTOR_BASE + 4, irq4_left_in_service);
    setvect(PIC_VECTOR_BASE + 5, irq5_ended);
    unmask(0x38);
    EXPECT_EQ(inportb(PIC_MASK), 0x80);

    machine_raise_irq(7); // masked: requested, never taken
    serve_events();
    EXPECT_EQ(requests(), 0x80);
    EXPECT_EQ(in_service(), 0);

    machine_raise_irq(4);
    serve_events();
    EXPECT_EQ(in_service(), 0x10);
    machine_raise_irq(5); // lower priority: waits behind IRQ 4
    serve_events();
    EXPECT_EQ(requests(), 0xA0);
    machine_raise_irq(3); // higher priority: gets through
    serve_events();
    EXPECT_EQ(in_service(), 0x10); // IRQ 3's EOI ended IRQ 3, not IRQ 4
    EXPECT_EQ(requests(), 0xA0);

    outportb(PIC_COMMAND, PIC_EOI); // IRQ 4 ends: IRQ 5 is taken
    serve_events();
    EXPECT_EQ(in_service(), 0);
    EXPECT_EQ(requests(), 0x80);
    std::vector<std::pair<int, int8u>> expected = {{4, 0x10}, {3, 0x18}, {5, 0x20}};
    EXPECT_EQ(served, expected);
}

std::vector<std::pair<int8u, usec>> arrivals;
void take_received() {
    for (int8u iir; (iir = inportb(COM1 + UART_IIR)) != IIR_NONE_PENDING;) {
        if (iir == IIR_RECEIVED_DATA) arrivals.emplace_back(inportb(COM1 + UART_RBR), clock_now());
        if (arrivals.size() > RUNAWAY) break;
    }
    stop_runaway(arrivals.size(), 4);
    outportb(PIC_COMMAND, PIC_EOI);
}

// Bytes handed to the UART faster than its line could carry them arrive one
// character time apart; slower ones arrive when they come.
TEST_F(PcChips, ReceivedBytesArriveAtTheLinesPace) {
    const struct {
        const char *name;
        int8u dll;
        std::vector<usec> given, arrived;
    } cases[] = {
        {"back to back at 2400", 48, {0, 0, 0}, {0, 4167, 8334}},
        {"back to back at 9600", 12, {0, 0, 0}, {0, 1042, 2084}},
        {"slower than the line", 48, {0, 5000, 20000}, {0, 5000, 20000}},
        {"a burst after a pause", 48, {0, 100, 20000, 20000}, {0, 4167, 20000, 24167}},
        {"late by less than a byte", 48, {0, 0, 6000}, {0, 4167, 8334}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        power_on();
        setvect(COM1_VECTOR, take_received);
        arrivals.clear();
        out(UART_LCR, LCR_DLAB | LCR_WORD_LENGTH);
        out(UART_DLL, c.dll);
        out(UART_DLM, 0);
        out(UART_LCR, LCR_WORD_LENGTH);
        out(UART_MCR, OPEN | MCR_OUT2);
        out(UART_IER, IER_RECEIVED_DATA);
        unmask(0x10);
        usec start = clock_now() + 1000;
        for (size_t i = 0; i < c.given.size(); ++i)
            machine_line_receive(0, int8u('a' + i), start + c.given[i]);
        clock_advance(1000 + 30000);
        std::vector<std::pair<int8u, usec>> expected;
        for (size_t i = 0; i < c.arrived.size(); ++i)
            expected.emplace_back(int8u('a' + i), start + c.arrived[i]);
        EXPECT_EQ(arrivals, expected);
    }
}

TEST_F(PcChips, AnAddressWithNoDeviceReadsFF) {
    for (int16u port : {0x22, 0x2F7, 0x3F0, 0x400})
        EXPECT_EQ(inportb(port), 0xFF) << std::hex << port;
    out(UART_SCR, 0x5A); // COM1's scratch register answers
    EXPECT_EQ(in(UART_SCR), 0x5A);
}

} // namespace
