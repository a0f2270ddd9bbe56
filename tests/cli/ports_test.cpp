// What a port check finds, against each kind of thing a port can name.
#include "cli_fixture.h"
#include "serial/serial.h"
#include "sim/far_end.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class Ports : public CommandLine {
  protected:
    FAR_END end;
    void SetUp() override {
        CommandLine::SetUp();
        std::string error;
        ASSERT_TRUE(far_end_open_pty(end, error)) << error;
    }
    void TearDown() override {
        line_end_close(end);
        CommandLine::TearDown();
    }
    PORT_CHECK check(const std::string &choice) {
        setenv("NORVAK_COM3", choice.c_str(), 1);
        return serial_check(2);
    }
};

TEST_F(Ports, EachKindOfDevice) {
    mkdir("folder", 0755);
    put("plain", "not a device");
    struct CASE {
        std::string choice;
        bool ready;
        std::string state;
    };
    const CASE CASES[] = {
        {"/nonexistent/ttyQ", false, "no such device"},
        {(folder / "folder").string(), false, "not a serial device (a folder)"},
        {(folder / "plain").string(), false, "not a serial device (a regular file)"},
        {"/dev/null", false, "not a serial device"},
        {end.path, true, "a pseudo-terminal"},
        {"sim", true, "the built-in programmer, with a pager for this run"},
        {"sim:pager.img", true, "the built-in programmer, with the pager kept in pager.img"},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.choice);
        PORT_CHECK p = check(c.choice);
        EXPECT_EQ(p.choice, c.choice);
        EXPECT_TRUE(p.chosen);
        EXPECT_EQ(p.ready, c.ready);
        EXPECT_EQ(p.state, c.state);
    }
    unsetenv("NORVAK_COM3");
    PORT_CHECK p = serial_check(2);
    EXPECT_EQ(p.choice, "/dev/ttyS2");
    EXPECT_FALSE(p.chosen);
    for (const std::string &problem : serial_problems()) // a check is no exchange
        EXPECT_EQ(problem.find("COM3"), std::string::npos) << problem;
}

// Where sysfs shows the adapter's latency timer (here a file of the test's
// under NORVAK_SYSFS), the check tells it and what it adds to a write, each
// of whose 128 answers it holds back; the file is only read.
TEST_F(Ports, TellTheLatencyTimerAndWhatItCostsAWrite) {
    struct stat st;
    ASSERT_EQ(stat(end.path.c_str(), &st), 0);
    std::string timer = "sys/dev/char/" + std::to_string(major(st.st_rdev)) + ":" +
                        std::to_string(minor(st.st_rdev)) + "/device/latency_timer";
    setenv("NORVAK_SYSFS", (folder / "sys").c_str(), 1);
    setenv("NORVAK_COM3", end.path.c_str(), 1);
    struct CASE {
        std::string timer, told;
    };
    const CASE CASES[] = {
        {"16\n", ", latency timer 16 ms: about 2.0 s added to a write"},
        {"1\n", ", latency timer 1 ms: about 0.1 s added to a write"},
        {"", ""},
    };
    for (const CASE &c : CASES) {
        SCOPED_TRACE(c.timer);
        put(timer, c.timer);
        EXPECT_EQ(run({"ports", "--port", "3"}), 0);
        EXPECT_NE(out.find("  ready: a pseudo-terminal" + c.told + "\n"), std::string::npos) << out;
        EXPECT_EQ(get(timer), c.timer);
    }
    unsetenv("NORVAK_SYSFS");
    unsetenv("NORVAK_COM3");
}

// Another program has the device: locked, as this program locks it, or only
// open. The check names the process.
TEST_F(Ports, DeviceThatAnotherProgramHas) {
    for (bool locked : {true, false}) {
        SCOPED_TRACE(locked ? "locked" : "open");
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = fork();
        if (child == 0) {
            int fd = open(end.path.c_str(), O_RDWR | O_NOCTTY);
            if (fd < 0 || (locked && flock(fd, LOCK_EX) != 0)) _exit(1);
            [[maybe_unused]] ssize_t n = write(ready[1], "", 1);
            pause();
            _exit(0);
        }
        char byte;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        PORT_CHECK p = check(end.path);
        std::string holder = "process " + std::to_string(child) + " cli_tests";
        if (locked) {
            EXPECT_FALSE(p.ready);
            EXPECT_EQ(p.state, "in use by another program (" + holder + ")");
        } else {
            EXPECT_TRUE(p.ready);
            EXPECT_EQ(p.state, "a pseudo-terminal, also open in " + holder);
        }
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        close(ready[0]);
        close(ready[1]);
    }
    EXPECT_TRUE(check(end.path).ready);
}

// A device the user may not open: its group, and that the user is not in
// it. Root opens anything, so the check runs as nobody when the test is root.
TEST_F(Ports, PermissionDeniedNamesTheGroup) {
    put("locked", "");
    ASSERT_EQ(chmod("locked", 0), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    std::string path = (folder / "locked").string();
    setenv("NORVAK_COM3", path.c_str(), 1);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    std::string group = getgrgid(st.st_gid) ? getgrgid(st.st_gid)->gr_name : "?";
    // A user not root made the file, of a group the user is in.
    std::string membership = geteuid() == 0 ? "; you are not in it" : ", and you are in it";
    EXPECT_EXIT(
        {
            if (geteuid() == 0 &&
                (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
                std::exit(3);
            PORT_CHECK p = serial_check(2);
            std::fprintf(stderr, "[%s]", p.state.c_str());
            std::exit(p.ready ? 1 : 0);
        },
        ::testing::ExitedWithCode(0),
        "\\[permission denied \\(the device belongs to group " + group + membership + "\\)\\]");
}

} // namespace
