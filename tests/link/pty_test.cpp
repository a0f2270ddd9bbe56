// The real serial path: the link on the real clock over a pseudo-terminal to
// the standalone programmer, and host devices that vanish or are taken.
#include "base/fatal_signals.h"
#include "image/vem.h"
#include "link/uart.h"
#include "link/vem_io.h"
#include "link_fixture.h"
#include "sim/far_end.h"
#include "term/conio.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_folder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace {

const usec BYTE_TIME = 4583; // 11 bits at 2400 bit/s

bool exclusive(int fd) {
    int on = -1;
    return ioctl(fd, TIOCGEXCL, &on) == 0 && on != 0;
}

class RealLine : public LinkTest {
  protected:
    SIMULATOR sim;
    int8u factory[128];
    void SetUp() override {
        LinkTest::SetUp();
        clock_set_manual(false);
        machine_reset();
        programmer_factory(factory);
    }
    void start(const std::vector<std::string> &options = {}) {
        ASSERT_TRUE(sim.start(options));
        setenv("NORVAK_COM1", sim.path.c_str(), 1);
    }
};

TEST_F(RealLine, ReadsAndProgramsThroughThePseudoTerminal) {
    start();
    termios before = settings_of(sim.path);
    EXPECT_EQ(read_vem(data, 1), VEM_SUCCESS);
    EXPECT_EQ(0, std::memcmp(data, factory, 128));

    for (int i = 0; i < 128; ++i)
        data[i] = int8u(i * 3 + 1);
    EXPECT_EQ(write_vem(data, 1), VEM_SUCCESS);
    int8u programmed[128];
    std::memcpy(programmed, data, 128);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(programmed[116 + 2 * i], factory[116 + 2 * i]); // the pager's own bits

    std::memset(data, 0, 128);
    EXPECT_EQ(read_vem(data, 1), VEM_SUCCESS);
    EXPECT_EQ(0, std::memcmp(data, programmed, 104));
    EXPECT_EQ(0, std::memcmp(data + 104, factory + 104, 8));
    EXPECT_EQ(0, std::memcmp(data + 112, programmed + 112, 16));

    // The device is as it was found: settings back, lock and exclusive use
    // gone (asked of the device itself, since root may open it either way).
    EXPECT_TRUE(same_settings(settings_of(sim.path), before));
    int fd = open(sim.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(exclusive(fd));
    close(fd);

    std::string seen = sim.stop();
    EXPECT_NE(seen.find("line 2400 8N2"), std::string::npos) << seen;
}

TEST_F(RealLine, KeyAtTheStartAndDuringTheFirstBlock) {
    start();
    headless_keys("q");
    EXPECT_EQ(write_vem(data, 1), VEM_USER_ABORTED);
    getch();

    // A key once the PC has sent part of the first block.
    std::function<void()> watch;
    int handle = 0;
    watch = [&] {
        if (uart_tx_tail >= 60)
            headless_keys("x");
        else
            handle = event_at(clock_now() + 1000, watch);
    };
    handle = event_at(clock_now() + 1000, watch);
    usec start_time = clock_now();
    EXPECT_EQ(write_vem(data, 1), VEM_WRITE_ERROR);
    EXPECT_LT(clock_now() - start_time, usec(5000000));
    EXPECT_EQ(uart_tx_head, 125);
    event_cancel(handle);
    getch();

    // The programmer was left inside the block; closing the line ends its
    // session, so a read straight after is served from its greeting on.
    EXPECT_EQ(read_vem(data, 1), VEM_SUCCESS);
}

// A pseudo-terminal passes bytes on at once: the programmer behind it hears a
// byte one character time after it came, and answers at the line's pace, so a
// greeting written all at once is answered no sooner than its 16 bytes and
// the end mark take on a 2400 bit/s line.
TEST_F(RealLine, ProgrammerOnAPseudoTerminalKeepsTheLinesTime) {
    start();
    int fd = open(sim.path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios t{};
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    cfmakeraw(&t);
    t.c_cflag |= CSTOPB | CLOCAL | CREAD;
    cfsetispeed(&t, B2400);
    cfsetospeed(&t, B2400);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
    const char greeting[] = "     VEM SERIES ";
    usec written = clock_now();
    ASSERT_EQ(write(fd, greeting, 16), 16);
    char answer = 0;
    ASSERT_EQ(read(fd, &answer, 1), 1);
    usec answered = clock_now();
    close(fd);
    EXPECT_EQ(answer, '\r');
    EXPECT_GE(answered - written + 2, 17 * BYTE_TIME); // to the microsecond the clocks show
}

TEST_F(RealLine, WrongReadChecksumRunsOutTheBudget) {
    start({"--bad-checksum"});
    usec start_time = clock_now();
    EXPECT_EQ(read_vem(data, 1), VEM_PORT_NOT_RESPONDING);
    EXPECT_GE(clock_now() - start_time, usec(15000000));
}

TEST_F(RealLine, NoisyProgrammerStillServes) {
    start({"--noise", "zz\x01"});
    EXPECT_EQ(read_vem(data, 1), VEM_SUCCESS);
    EXPECT_EQ(0, std::memcmp(data, factory, 128));
    EXPECT_EQ(write_vem(data, 1), VEM_SUCCESS);
}

// On the manual clock, with the test itself at the far end of a pseudo-terminal.
class HostDevice : public LinkTest {
  protected:
    FAR_END end;
    void SetUp() override {
        LinkTest::SetUp();
        std::string error;
        ASSERT_TRUE(far_end_open_pty(end, error)) << error;
        setenv("NORVAK_COM1", end.path.c_str(), 1);
    }
    void TearDown() override {
        line_end_close(end);
        LinkTest::TearDown();
    }
    bool told(const std::string &text) {
        std::string start = "COM1 (" + end.path + "): " + text;
        for (const std::string &p : serial_problems())
            if (p.rfind(start, 0) == 0) return true;
        return false;
    }
    // Writes bytes at the far end and waits on the real clock (at most five
    // seconds) until the device holds them for the PC side to read: a
    // pseudo-terminal passes them on a moment later.
    bool far_end_sends(const std::string &bytes) {
        int held_before = 0;
        ioctl(end.settings, FIONREAD, &held_before);
        if (write(end.fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) return false;
        for (int waited = 0; waited < 5000; waited += 5) {
            int held = 0;
            if (ioctl(end.settings, FIONREAD, &held) == 0 &&
                size_t(held) >= held_before + bytes.size())
                return true;
            poll(nullptr, 0, 5);
        }
        return false;
    }
};

// Waits on the real clock (the manual one stands still) for what the PC side
// wrote: `count` bytes, or at most `patience` milliseconds.
std::string far_end_take(FAR_END &end, size_t count, int patience = 5000) {
    std::string got;
    for (int waited = 0; got.size() < count && waited < patience; waited += 25) {
        pollfd p{end.fd, POLLIN, 0};
        poll(&p, 1, 25);
        int8u buffer[64];
        int n = line_end_read(end, buffer, sizeof buffer);
        if (n > 0) got.append(reinterpret_cast<char *>(buffer), n);
    }
    return got;
}

// The device's own UART puts each byte on the wire, so it is given the byte
// when THR moves into the shift register, not one character time later: the
// far end has it while the manual clock still stands at the write.
TEST_F(HostDevice, BytesGoToTheDeviceAsTheyStart) {
    EXPECT_FALSE(exclusive(end.settings));
    init_uart(0x3F8, 4, 2400, 8, 0, 2);
    EXPECT_TRUE(exclusive(end.settings)); // the device is the exchange's alone
    usec start = clock_now();
    uart_put('a');
    EXPECT_EQ(far_end_take(end, 1), "a");
    clock_advance(BYTE_TIME / 2);
    uart_put('b'); // waits in THR for the shift register
    EXPECT_EQ(far_end_take(end, 1, 100), "");
    clock_advance(BYTE_TIME - BYTE_TIME / 2);
    EXPECT_EQ(far_end_take(end, 1), "b");
    EXPECT_EQ(clock_now(), start + BYTE_TIME);
    remove_uart();
    EXPECT_FALSE(exclusive(end.settings));
}

// The device runs at the programmer's format only while the exchange has it,
// and gets its own settings back after it, and when the program ends in the
// middle of one.
TEST_F(HostDevice, SettingsAreTheExchangesOnly) {
    const LINE_FORMAT before = line_end_format(end);
    const LINE_FORMAT programmer{2400, 8, PARITY::NONE, 2};
    ASSERT_FALSE(same_format(before, programmer));
    init_uart(0x3F8, 4, 2400, 8, 0, 2);
    EXPECT_TRUE(same_format(line_end_format(end), programmer));
    remove_uart();
    EXPECT_TRUE(same_format(line_end_format(end), before));
    EXPECT_FALSE(told("the device cannot take the line settings"));

    EXPECT_EXIT(
        {
            init_uart(0x3F8, 4, 2400, 8, 0, 2);
            std::exit(same_format(line_end_format(end), programmer) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(same_format(line_end_format(end), before));
}

// A pseudo-terminal carries 8 data bits without parity whatever it is set to,
// and runs only at the speeds termios names: a format it cannot run is told,
// as the UART runs it.
TEST_F(HostDevice, SettingsTheDeviceCannotTakeAreTold) {
    struct CASE {
        int32u rate;
        int8u bits, parity, stop;
        const char *text;
    };
    const CASE CASES[] = {
        {2400, 7, 2, 1, "2400 bit/s 7E1"},
        {2400, 8, 3, 2, "2400 bit/s 8M2"},
        {1000, 8, 0, 2, "1001 bit/s 8N2"}, // the divisor 115 gives 1001 bit/s
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.text);
        init_uart(0x3F8, 4, c.rate, c.bits, c.parity, c.stop);
        remove_uart();
        EXPECT_TRUE(told(std::string("the device cannot take the line settings ") + c.text));
    }
}

// What the device held before the port opened (a programmer's answer to an
// exchange long over, noise on the line) is not for this exchange: the driver
// hears only what comes after.
TEST_F(HostDevice, BytesFromBeforeTheOpeningAreDropped) {
    ASSERT_TRUE(far_end_sends("stale"));
    init_uart(0x3F8, 4, 2400, 8, 0, 2);
    ASSERT_TRUE(far_end_sends("fresh"));
    serve_events(); // the device is read
    clock_advance(20 * BYTE_TIME);
    std::string heard;
    for (int16 c; (c = uart_get()) >= 0;)
        heard += char(c);
    EXPECT_EQ(heard, "fresh");
    remove_uart();
}

TEST_F(HostDevice, VanishingMidExchangeEndsByTheBudget) {
    event_at(clock_now() + 50000, [this] { line_end_close(end); });
    EXPECT_EQ(read_vem(data, 1), VEM_PORT_NOT_RESPONDING);
    EXPECT_TRUE(told("the device went away"));
}

TEST_F(HostDevice, DeviceInUseIsNothingAttached) {
    int fd = open(end.path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    EXPECT_EQ(read_vem(data, 1), VEM_PORT_NOT_RESPONDING);
    EXPECT_TRUE(told("in use by another program"));
    int8u ignored[16];
    EXPECT_EQ(line_end_read(end, ignored, sizeof ignored), 0); // nothing was sent
    close(fd);
}

// A pseudo-terminal refuses the request for low latency, which does no harm;
// a latency timer that sysfs shows (here a file of the test's under
// NORVAK_SYSFS, where an adapter's would be) is set to 1 ms while the port is
// open and given back on each way out: the port closing, the program ending,
// a fatal signal. A timer of 1 ms already, or one that cannot be read, is
// left as it is.
TEST_F(HostDevice, LatencyTimerIsOneMillisecondOnlyWhileThePortIsOpen) {
    WORK_FOLDER sysfs;
    sysfs.enter();
    struct stat st;
    ASSERT_EQ(fstat(end.settings, &st), 0);
    std::string timer =
        (sysfs.folder / "dev" / "char" /
         (std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev))) / "device" /
         "latency_timer")
            .string();
    put(timer, "");
    setenv("NORVAK_SYSFS", sysfs.folder.c_str(), 1);
    std::string trace = (sysfs.folder / "line.trace").string();
    setenv("NORVAK_TRACE", trace.c_str(), 1);
    struct CASE {
        std::string before, while_open, traced;
    };
    const CASE CASES[] = {
        {"16\n", "1\n", " latency timer 16 ms, set to 1 ms\n"},
        {"255\n", "1\n", " latency timer 255 ms, set to 1 ms\n"},
        {"1\n", "1\n", " latency timer 1 ms\n"},
        {"none\n", "none\n", ""},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.before);
        put(timer, c.before);
        std::filesystem::remove(trace);
        const LINE_FORMAT format = line_end_format(end);
        init_uart(0x3F8, 4, 2400, 8, 0, 2);
        EXPECT_EQ(get(timer), c.while_open);
        remove_uart();
        EXPECT_EQ(get(timer), c.before);
        EXPECT_TRUE(same_format(line_end_format(end), format));
        std::string traced = get(trace);
        EXPECT_EQ(traced.find("latency") == std::string::npos, c.traced.empty()) << traced;
        EXPECT_NE(traced.find(c.traced), std::string::npos) << traced;
    }
    unsetenv("NORVAK_TRACE");
    put(timer, "16\n");
    EXPECT_EXIT(
        {
            init_uart(0x3F8, 4, 2400, 8, 0, 2);
            std::exit(get(timer) == "1\n" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(get(timer), "16\n");
    EXPECT_EXIT(
        {
            fatal_signals_catch(nullptr);
            init_uart(0x3F8, 4, 2400, 8, 0, 2);
            if (get(timer) != "1\n") std::exit(1);
            raise(SIGTERM);
        },
        ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(get(timer), "16\n");
    EXPECT_TRUE(serial_problems().empty());
    unsetenv("NORVAK_SYSFS");
    sysfs.leave();
}

} // namespace
