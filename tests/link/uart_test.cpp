#include "link/uart.h"
#include "link_fixture.h"
#include "serial/tty_settings.h"

namespace {

const usec BYTE_TIME = 4583; // 11 bits at 2400 bit/s
const usec TICK = 54925;
const double TICK_EXACT = 65536e6 / 1193182; // the PC timer's tick in microseconds

class Uart : public LinkTest {
  protected:
    RECORDING_LINE line;
    std::vector<PORT_ACCESS> trace;
    void SetUp() override {
        LinkTest::SetUp();
        serial_use_line(0, &line);
    }
    void open_com1() { init_uart(0x3F8, 4, 2400, 8, 0, 2); }
    std::vector<std::pair<int16u, int8u>> writes() const {
        std::vector<std::pair<int16u, int8u>> out;
        for (const PORT_ACCESS &a : trace)
            if (a.write) out.emplace_back(a.port, a.value);
        return out;
    }
    std::string line_text() const {
        std::string s;
        for (auto &b : line.sent)
            s += char(b.first);
        return s;
    }
};

TEST_F(Uart, OpeningAndClosingProgramTheChipAndTheController) {
    machine_trace(&trace);
    open_com1();
    std::vector<std::pair<int16u, int8u>> expected = {
        {0x3FB, 0x83}, {0x3F8, 0x30}, {0x3F9, 0x00},       {0x3FB, 0x07},
        {0x3FC, 0x0F}, {0x3F9, 0x03}, {0x21, 0xB8 & ~0x10}};
    EXPECT_EQ(writes(), expected);
    EXPECT_EQ(getvect(0x0C), uart_handler);
    EXPECT_EQ(line.format.bit_rate, 2400u);
    EXPECT_EQ(line.format.data_bits, 8);
    EXPECT_EQ(line.format.parity, PARITY::NONE);
    EXPECT_EQ(line.format.stop_bits, 2);

    trace.clear();
    remove_uart();
    expected = {{0x3F9, 0x00}, {0x3FC, 0x00}, {0x21, 0xB8}};
    EXPECT_EQ(writes(), expected);
}

// Each format the driver is given: the LCR byte it writes, the format the
// line is set to, its text in traces and messages, and a host device's
// settings for it, which give the same format back.
TEST_F(Uart, EachLineFormatReachesTheLineWithItsText) {
    struct CASE {
        int32u rate;
        int8u bits, parity, stop, lcr;
        PARITY kind;
        const char *text;
        tcflag_t parity_flags;
    };
    const CASE CASES[] = {
        {2400, 8, 0, 2, 0x07, PARITY::NONE, "2400 bit/s 8N2", 0},
        {1200, 7, 1, 1, 0x0A, PARITY::ODD, "1200 bit/s 7O1", PARENB | PARODD},
        {9600, 8, 2, 1, 0x1B, PARITY::EVEN, "9600 bit/s 8E1", PARENB},
        {300, 5, 3, 2, 0x2C, PARITY::MARK, "300 bit/s 5M2", PARENB | CMSPAR | PARODD},
        {19200, 6, 4, 1, 0x39, PARITY::SPACE, "19200 bit/s 6S1", PARENB | CMSPAR},
        {2400, 8, 9, 2, 0x07, PARITY::NONE, "2400 bit/s 8N2", 0}, // a number past the kinds
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.text);
        line = RECORDING_LINE();
        init_uart(0x3F8, 4, c.rate, c.bits, c.parity, c.stop);
        EXPECT_EQ(inportb(0x3FB), c.lcr);
        EXPECT_EQ(line.format.parity, c.kind);
        EXPECT_EQ(line_format_text(line.format), c.text);
        termios t{};
        apply_format(t, line.format);
        EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), c.parity_flags);
        EXPECT_TRUE(same_format(format_of(t), line.format)) << line_format_text(format_of(t));
        remove_uart();
    }
}

TEST_F(Uart, EmptyReceiveBufferGivesMinusOneNot255) {
    open_com1();
    EXPECT_EQ(uart_get(), -1);
    machine_line_receive(0, 0xFF, clock_now());
    clock_advance(BYTE_TIME);
    EXPECT_EQ(uart_get(), 0xFF);
    EXPECT_EQ(uart_get(), -1);
    remove_uart();
}

TEST_F(Uart, A_FullReceiveBufferDropsItsOldestByte) {
    open_com1();
    for (int i = 0; i < 8192; ++i)
        machine_line_receive(0, int8u(i % 251), clock_now());
    clock_advance(8193 * BYTE_TIME);
    int count = 0;
    std::vector<int16> first;
    for (int16 c; (c = uart_get()) >= 0; ++count)
        if (first.size() < 2) first.push_back(c);
    EXPECT_EQ(count, 8191);
    EXPECT_EQ(first, (std::vector<int16>{1, 2})); // the first byte received is gone
    remove_uart();
}

TEST_F(Uart, QueuedBytesGoOutBackToBackAtTheLinesPace) {
    open_com1();
    machine_trace(&trace);
    uart_put('a'); // idle transmitter: straight into THR, on into the shift register
    uart_put('b'); // THR is free again: written at once too
    uart_put('c'); // both busy: waits for the transmitter-empty interrupt
    int thr_writes = 0;
    for (auto &w : writes())
        thr_writes += w.first == 0x3F8;
    EXPECT_EQ(thr_writes, 2);
    EXPECT_EQ((uart_tx_head - uart_tx_tail + UART_BUFFER_SIZE) % UART_BUFFER_SIZE, 1);
    usec start = clock_now();
    clock_advance(4 * BYTE_TIME);
    ASSERT_EQ(line_text(), "abc");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(line.sent[i].second, start + usec(i + 1) * BYTE_TIME);
    remove_uart();
}

// The built-in programmer hears a byte when its last stop bit has left; a host
// device, whose own UART puts the byte on the wire again, is given it as the
// byte starts. The chip's own timing (THRE, TEMT) is the same for both.
TEST_F(Uart, LineTakesEachByteAtItsStartOrAtItsEnd) {
    for (auto takes : {SERIAL_LINE::AT_LAST_STOP_BIT, SERIAL_LINE::AT_START_BIT}) {
        SCOPED_TRACE(takes == SERIAL_LINE::AT_START_BIT ? "at the start bit" : "at the stop bit");
        line = RECORDING_LINE();
        line.takes = takes;
        open_com1();
        usec start = clock_now();
        uart_write(3, reinterpret_cast<const int8u *>("abc"));
        usec offset = takes == SERIAL_LINE::AT_START_BIT ? 0 : BYTE_TIME;
        if (offset == 0) {
            ASSERT_EQ(line_text(), "a"); // given to the device with the THR write
            EXPECT_EQ(line.sent_at[0], start);
        } else {
            EXPECT_EQ(line_text(), "");
        }
        clock_advance(3 * BYTE_TIME - 1);
        EXPECT_EQ(inportb(0x3FD) & 0x40, 0); // the last byte is still shifting
        clock_advance(1);
        EXPECT_EQ(inportb(0x3FD) & 0x60, 0x60);
        ASSERT_EQ(line_text(), "abc");
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(line.sent[i].second, start + usec(i) * BYTE_TIME + offset);
            EXPECT_EQ(line.sent_at[i], line.sent[i].second);
        }
        remove_uart();
    }
}

// A break swallows the bytes on the line: nothing starts or ends while it holds.
// A device given a byte at its start has it already (the host line drops what
// its kernel still holds when the break starts).
TEST_F(Uart, BreakSwallowsBytesInFlight) {
    const struct {
        SERIAL_LINE::HANDOVER takes;
        const char *reaches_the_line;
    } cases[] = {{SERIAL_LINE::AT_LAST_STOP_BIT, "c"}, {SERIAL_LINE::AT_START_BIT, "ac"}};
    for (const auto &c : cases) {
        line = RECORDING_LINE();
        line.takes = c.takes;
        open_com1();
        uart_put('a');
        clock_advance(BYTE_TIME / 2);
        outportb(0x3FB, inportb(0x3FB) | 0x40); // break while 'a' is shifting
        clock_advance(BYTE_TIME);
        uart_put('b'); // starts and ends inside the break
        clock_advance(2 * BYTE_TIME);
        outportb(0x3FB, inportb(0x3FB) & 0xBF);
        uart_put('c');
        clock_advance(2 * BYTE_TIME);
        EXPECT_EQ(line_text(), c.reaches_the_line);
        remove_uart();
    }
}

TEST_F(Uart, WriteSendsZeroBytesAndPutsStopsAtTheFirst) {
    const int8u command[] = {'w', 0x00, 0x34};
    open_com1();
    uart_write(3, command);
    clock_advance(10 * BYTE_TIME);
    EXPECT_EQ(line_text(), std::string("w\0\x34", 3));
    line.sent.clear();
    uart_puts(command);
    clock_advance(10 * BYTE_TIME);
    EXPECT_EQ(line_text(), "w");
    remove_uart();
}

int foreign_calls = 0;
int8u foreign_in_service = 0;
void foreign_handler() {
    ++foreign_calls;
    outportb(0x20, 0x0B); // OCW3: reads of 0x20 give the in-service register
    foreign_in_service = inportb(0x20);
    outportb(0x20, 0x0A); // and the request register again
}

TEST_F(Uart, A_ForeignInterruptIsPassedOnAndStillEnded) {
    setvect(0x0C, foreign_handler);
    foreign_calls = 0;
    open_com1();
    serve_events(); // the transmitter-empty interrupt of the opening is the UART's own
    EXPECT_EQ(foreign_calls, 0);
    machine_trace(&trace);
    machine_raise_irq(4);
    EXPECT_EQ(inportb(0x20), 0x10); // the controller's request register: IRQ 4 waits
    serve_events();
    EXPECT_EQ(foreign_calls, 1);
    EXPECT_EQ(foreign_in_service, 0x10);
    auto w = writes();
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(w.back(), (std::pair<int16u, int8u>{0x20, 0x20}));
    EXPECT_EQ(inportb(0x20), 0); // no request left
    outportb(0x20, 0x0B);        // OCW3: read the in-service register
    EXPECT_EQ(inportb(0x20), 0); // nothing left in service
    remove_uart();
    EXPECT_EQ(getvect(0x0C), foreign_handler);
    setvect(0x0C, vectors_before[1]);
}

TEST_F(Uart, HandlerRunsOnlyOutsideCriticalSections) {
    open_com1();
    disable();
    machine_line_receive(0, 'x', clock_now());
    clock_advance(2 * BYTE_TIME);
    EXPECT_EQ(uart_rx_head, uart_rx_tail); // interrupt held while the flag is clear
    enable();
    serve_events();
    EXPECT_EQ(uart_get(), 'x');
    remove_uart();
}

TEST_F(Uart, CountdownReachesZeroAfter285TicksAndStays) {
    inst_timer();
    EXPECT_TRUE(machine_tick_running());
    start_timer(285);
    usec start = clock_now();
    while (wait_timer > 1)
        idle();
    usec at_one = clock_now();
    idle();
    EXPECT_EQ(wait_timer, 0u);
    usec elapsed = clock_now() - start;
    EXPECT_GT(double(elapsed), 284 * TICK_EXACT);
    EXPECT_LE(double(elapsed), 285 * TICK_EXACT);
    EXPECT_GT(clock_now(), at_one);
    clock_advance(10 * TICK);
    EXPECT_EQ(wait_timer, 0u);
    EXPECT_GE(clock_tick, 294u);
    remove_timer();
    EXPECT_FALSE(machine_tick_running());
    int32u frozen = clock_tick;
    clock_advance(10 * TICK);
    EXPECT_EQ(clock_tick, frozen);
}

TEST_F(Uart, BreakHoldsTheLineFourToFiveTicks) {
    inst_timer();
    open_com1();
    clock_advance(TICK / 3); // somewhere inside a tick
    uart_break();
    ASSERT_EQ(line.breaks.size(), 2u);
    EXPECT_TRUE(line.breaks[0].first);
    EXPECT_FALSE(line.breaks[1].first);
    usec held = line.breaks[1].second - line.breaks[0].second;
    EXPECT_GE(held, 4 * TICK);
    EXPECT_LE(held, 5 * TICK + 1);
    EXPECT_EQ(inportb(0x3FB) & 0x40, 0);
    remove_uart();
    remove_timer();
}

} // namespace
