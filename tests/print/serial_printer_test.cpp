// A pseudo-terminal stands for the label printer on COM2: its slave is the
// host device that NORVAK_COM2 names, its master the printer's end of the
// cable.
//
// What a pseudo-terminal can show of the line settings: it keeps the speed,
// CSTOPB, CRTSCTS and the input and output flags as they are set, but it
// forces CS8 and drops PARENB whatever is asked. So the speed, one stop bit,
// no flow control and raw mode are checked here; a label sent with the wrong
// data bits or with parity would pass on a pseudo-terminal, and only the
// read-back check in serial_print (same_format) stands between those and a
// real device.
#include "print/serial_printer.h"
#include "serial/serial.h"
#include "serial/tty_settings.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>

namespace {

// Every byte value once: a label's graphics and control codes go out as they are.
std::string every_byte() {
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes += char(b);
    return bytes;
}

const char *const PORT_VARIABLES[] = {"NORVAK_COM1", "NORVAK_COM2", "NORVAK_COM3", "NORVAK_COM4"};

class SerialPrinter : public ::testing::Test {
  protected:
    int master = -1, slave = -1;
    std::string device;
    termios before{};
    std::optional<std::string> saved_env[4];
    // Whether serial_print got as far as sending, and what the device held then.
    bool sending = false;
    termios during{};
    int exclusive_during = 0;

    void SetUp() override {
        for (int i = 0; i < 4; ++i) {
            if (const char *v = std::getenv(PORT_VARIABLES[i])) saved_env[i] = v;
            unsetenv(PORT_VARIABLES[i]);
        }
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        device = ttyname(slave);
        // The printer's end takes what comes, byte for byte.
        termios raw;
        ASSERT_EQ(tcgetattr(master, &raw), 0);
        cfmakeraw(&raw);
        ASSERT_EQ(tcsetattr(master, TCSANOW, &raw), 0);
        ASSERT_EQ(fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK), 0);
        // The device as another program left it: a terminal's settings, which
        // turn LF into CRLF, at another speed, with two stop bits and flow
        // control; none of that may reach a label, and all of it comes back.
        ASSERT_EQ(tcgetattr(slave, &before), 0);
        before.c_oflag |= OPOST | ONLCR;
        before.c_cflag |= CSTOPB | CRTSCTS;
        before.c_iflag |= IXON | IXOFF;
        cfsetispeed(&before, B19200);
        cfsetospeed(&before, B19200);
        ASSERT_EQ(tcsetattr(slave, TCSANOW, &before), 0);
        ASSERT_EQ(tcgetattr(slave, &before), 0);
        setenv("NORVAK_COM1", "/nonexistent/ttyQ", 1);
        setenv("NORVAK_COM2", device.c_str(), 1);
        serial_print_on_sending([this] {
            sending = true;
            tcgetattr(slave, &during);
            ioctl(slave, TIOCGEXCL, &exclusive_during);
        });
    }
    void TearDown() override {
        serial_print_on_sending(nullptr);
        if (master >= 0) close(master);
        close(slave);
        for (int i = 0; i < 4; ++i)
            if (saved_env[i])
                setenv(PORT_VARIABLES[i], saved_env[i]->c_str(), 1);
            else
                unsetenv(PORT_VARIABLES[i]);
    }

    // What reaches the printer's end: `count` bytes, or fewer once none come
    // for `wait_ms`.
    std::string received(size_t count, int wait_ms = 5000) {
        std::string bytes;
        char buffer[512];
        while (bytes.size() < count) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, wait_ms) <= 0) break;
            ssize_t n = read(master, buffer, std::min(sizeof buffer, count - bytes.size()));
            if (n <= 0) break;
            bytes.append(buffer, size_t(n));
        }
        return bytes;
    }
    // Nothing has come, nor comes for a moment.
    void expect_nothing_received() { EXPECT_EQ(received(1, 100), ""); }

    void expect_settings_as_before() {
        termios now;
        ASSERT_EQ(tcgetattr(slave, &now), 0);
        EXPECT_EQ(now.c_iflag, before.c_iflag);
        EXPECT_EQ(now.c_oflag, before.c_oflag);
        EXPECT_EQ(now.c_cflag, before.c_cflag);
        EXPECT_EQ(now.c_lflag, before.c_lflag);
        EXPECT_EQ(cfgetospeed(&now), cfgetospeed(&before));
        EXPECT_EQ(cfgetispeed(&now), cfgetispeed(&before));
        EXPECT_EQ(now.c_cc[VMIN], before.c_cc[VMIN]);
        EXPECT_EQ(now.c_cc[VTIME], before.c_cc[VTIME]);
        // Other programs may open it again (TIOCEXCL also binds no root, so
        // it is read rather than tried).
        int exclusive = -1;
        ASSERT_EQ(ioctl(slave, TIOCGEXCL, &exclusive), 0);
        EXPECT_EQ(exclusive, 0);
    }
};

TEST_F(SerialPrinter, EveryByteGoesOutAsItIsAtEachSpeed) {
    const std::string label = every_byte();
    const struct {
        long rate;
        speed_t speed;
    } SPEEDS[] = {{300, B300}, {1200, B1200}, {2400, B2400}, {9600, B9600}};
    for (const auto &s : SPEEDS) {
        SCOPED_TRACE(s.rate);
        sending = false;
        SERIAL_PRINT_OUTCOME outcome = serial_print(1, s.rate, label, 0);
        EXPECT_TRUE(outcome.printed);
        EXPECT_EQ(outcome.problem, "");
        EXPECT_EQ(outcome.device, device);
        EXPECT_EQ(received(label.size()), label);
        ASSERT_TRUE(sending);
        EXPECT_EQ(cfgetospeed(&during), s.speed);
        EXPECT_EQ(format_of(during).bit_rate, s.rate);
        EXPECT_EQ(during.c_cflag & CSIZE, tcflag_t(CS8));
        EXPECT_EQ(during.c_cflag & (CSTOPB | CRTSCTS), 0u);
        EXPECT_EQ(during.c_iflag & (IXON | IXOFF), 0u);
        EXPECT_EQ(during.c_oflag & OPOST, 0u);
        EXPECT_EQ(exclusive_during, 1);
        expect_settings_as_before();
    }
}

// The programmer's port with no device that could be the printer's keeps
// nothing from it: unset (its default device), missing, the built-in
// programmer, another device.
TEST_F(SerialPrinter, AProgrammerOnAnotherDevicePrints) {
    int other_master, other_slave;
    ASSERT_EQ(openpty(&other_master, &other_slave, nullptr, nullptr, nullptr), 0);
    const std::string label = "^XA^FDlabel^FS^XZ\n";
    const std::string other = ttyname(other_slave);
    for (const char *programmer :
         {(const char *)nullptr, "/nonexistent/ttyQ", "sim", "sim:pager.bin", other.c_str()}) {
        SCOPED_TRACE(programmer ? programmer : "unset");
        if (programmer)
            setenv("NORVAK_COM1", programmer, 1);
        else
            unsetenv("NORVAK_COM1");
        SERIAL_PRINT_OUTCOME outcome = serial_print(1, 9600, label, 0);
        EXPECT_TRUE(outcome.printed) << outcome.problem;
        EXPECT_EQ(received(label.size()), label);
    }
    close(other_master);
    close(other_slave);
}

// Each of these ends before a byte goes out, with the device's settings
// untouched and the reason in the outcome.
TEST_F(SerialPrinter, RefusedOrFailedBeforeAByteGoesOut) {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("norvak-printer-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string link = (folder / "printer").string();
    std::filesystem::create_symlink(device, link);
    // A device that another program has locked, as an exchange locks it.
    int held = open(device.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(held, 0);
    // A pseudo-terminal whose other end has closed, reached through this
    // process's hold on its slave.
    int gone_master, gone_slave;
    ASSERT_EQ(openpty(&gone_master, &gone_slave, nullptr, nullptr, nullptr), 0);
    close(gone_master);
    const std::string gone = "/proc/self/fd/" + std::to_string(gone_slave);

    const std::string label = every_byte();
    struct CASE {
        const char *what;
        const char *com1; // NORVAK_COM1 (null: unset)
        std::string com2; // NORVAK_COM2
        int programmer;
        long rate;
        bool lock;
        std::string problem;
        std::string bytes = "";
    };
    const CASE CASES[] = {
        {"the programmer's port", "sim", device, 1, 9600, false, "COM2 is the programmer's port",
         label},
        {"the programmer's device by the same name", device.c_str(), device, 0, 9600, false,
         "COM2 (" + device + ") is the programmer's device too (NORVAK_COM1 names it)", label},
        {"the programmer's device by a link", link.c_str(), device, 0, 9600, false,
         "COM2 (" + device + ") is the programmer's device too (NORVAK_COM1 names it as " + link +
             ")",
         label},
        {"the programmer's default device", nullptr, "/dev/ttyS0", 0, 9600, false,
         "COM2 (/dev/ttyS0) is the programmer's device too (it is COM1's default device)"},
        {"the built-in programmer", "/nonexistent/ttyQ", "sim", 0, 9600, false,
         "COM2 is the built-in programmer (NORVAK_COM2=sim), not a printer"},
        {"the built-in programmer with a file", "/nonexistent/ttyQ", "sim:pager.bin", 0, 9600,
         false, "COM2 is the built-in programmer (NORVAK_COM2=sim:pager.bin), not a printer"},
        {"no device", "sim", "/nonexistent/ttyP", 0, 9600, false,
         "COM2 (/nonexistent/ttyP): no such device"},
        {"a device whose other end hung up", "sim", gone, 0, 9600, false,
         "COM2 (" + gone + "): hung up"},
        {"a device in use", "sim", device, 0, 9600, true,
         "COM2 (" + device + "): in use by another program", label},
        {"a speed with no termios speed", "sim", device, 0, 4000, false,
         "COM2 (" + device + "): the device cannot take 4000 bit/s 8N1", label},
        {"no speed", "sim", device, 0, 0, false, "COM2 (" + device + "): no line runs at 0 bit/s",
         label},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.what);
        if (c.com1)
            setenv("NORVAK_COM1", c.com1, 1);
        else
            unsetenv("NORVAK_COM1");
        setenv("NORVAK_COM2", c.com2.c_str(), 1);
        if (c.lock) {
            ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
        }
        sending = false;
        SERIAL_PRINT_OUTCOME outcome = serial_print(1, c.rate, c.bytes, c.programmer);
        if (c.lock) flock(held, LOCK_UN);
        EXPECT_FALSE(outcome.printed);
        EXPECT_EQ(outcome.problem, c.problem);
        EXPECT_EQ(outcome.device, c.com2);
        EXPECT_FALSE(sending);
        expect_settings_as_before();
    }
    expect_nothing_received();
    close(gone_slave);
    close(held);
    std::filesystem::remove_all(folder);
}

TEST_F(SerialPrinter, APortThatIsNoneOfTheFourIsRefused) {
    for (int com : {-1, 4}) {
        SCOPED_TRACE(com);
        SERIAL_PRINT_OUTCOME outcome = serial_print(com, 9600, "label", 0);
        EXPECT_FALSE(outcome.printed);
        EXPECT_EQ(outcome.problem, "COM" + std::to_string(com + 1) + " is none of COM1 to COM4");
    }
}

// The device goes away under the label (the cable is pulled): told, the call
// ends, and the device is let go.
TEST_F(SerialPrinter, ADeviceThatGoesAwayMidLabelIsTold) {
    serial_print_on_sending([this] {
        close(master);
        master = -1;
    });
    SERIAL_PRINT_OUTCOME outcome = serial_print(1, 9600, every_byte(), 0);
    EXPECT_FALSE(outcome.printed);
    EXPECT_EQ(outcome.problem, "COM2 (" + device + "): the device went away (" +
                                   std::strerror(EIO) + ") after 0 of 256 bytes");
}

// A fatal signal while the label goes out: its handler gives the device back
// as an exchange's would.
TEST_F(SerialPrinter, ASignalsHandlerGivesTheDeviceBackMidLabel) {
    bool given_back = false;
    serial_print_on_sending([&] {
        serial_restore_in_handler();
        given_back = true;
        expect_settings_as_before();
    });
    serial_print(1, 9600, "label", 0);
    EXPECT_TRUE(given_back);
}

// Nobody takes the bytes at the printer's end: the call ends when they would
// have gone out with a few seconds more and says how far the label got. A
// pseudo-terminal counts as gone out all that its master's end holds unread
// and drops only part of it when the rest is dropped, so no more than that
// reaches the master. This one waits those seconds on the real clock.
TEST_F(SerialPrinter, StalledPrinterEndsInTimeAndSaysHowFarItGot) {
    const std::string label(40000, 'x');
    SERIAL_PRINT_OUTCOME outcome = serial_print(1, 230400, label, 0);
    EXPECT_FALSE(outcome.printed);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(
        outcome.problem, m,
        std::regex("COM2 \\(" + device + "\\): only ([0-9]+) of 40000 bytes went out in 5 s")))
        << outcome.problem;
    size_t out = std::stoul(m[1]);
    EXPECT_LT(out, label.size());
    EXPECT_LE(received(label.size(), 100).size(), out);
    expect_settings_as_before();
}

} // namespace
