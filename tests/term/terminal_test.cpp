// The terminal layer on a real pseudo-terminal: it must give the terminal
// back however the program ends.
#include "term/conio.h"
#include "term/terminal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// Returns only when the other side is closed or reading fails, so it also serves to wait until the
// child is done writing. errno is looked at only after a negative result, because read does not
// set it at end of file.
std::string read_all(int fd) {
    std::string out;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0)
            out.append(buffer, n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return out; // end of file, or EIO once the program has closed its side
    }
}

TEST(Terminal, RefusesToStartWithoutATerminal) {
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        dup2(err[1], STDERR_FILENO);
        // _exit skips the exit handlers and buffered output that the child inherited from the test
        // program.
        _exit(terminal_start() ? 0 : 1);
    }
    // The parent's copy of the write end must go first; while it is open, read_all would never see
    // end of file.
    close(err[1]);
    std::string message = read_all(err[0]);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(message.find("needs a terminal"), std::string::npos) << message;
}

// Under nohup a hang-up is ignored, and the full-screen program leaves it so:
// it runs on, and gives the signal back ignored.
TEST(TerminalSignals, IgnoredHangUpIsLeftIgnored) {
    winsize size{24, 80, 0, 0};
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Must come before terminal_start, which has to find the signal already ignored.
        signal(SIGHUP, SIG_IGN);
        setenv("TERM", "xterm-256color", 1);
        // The value 99 tells a failed start apart from the results 0 and 1 of the check itself.
        if (!terminal_start()) _exit(99);
        // If the signal were no longer ignored, it could end the child here, and the parent's
        // WIFEXITED check would fail.
        raise(SIGHUP);
        cputs("ready");
        delay(1);
        terminal_end();
        struct sigaction now {};
        // A null new action only reads the current one.
        sigaction(SIGHUP, nullptr, &now);
        _exit(now.sa_handler == SIG_IGN ? 0 : 1);
    }
    // The output is not needed, but draining it keeps the child from blocking on a full terminal
    // buffer.
    read_all(master);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    close(master);
}

// 0 stands for leaving through exit() without calling terminal_end.
class TerminalRestored : public ::testing::TestWithParam<int> {};

TEST_P(TerminalRestored, OnEveryWayOut) {
    int sig = GetParam();
    winsize size{24, 80, 0, 0};
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // SIGSEGV and SIGABRT would otherwise leave core files behind.
        rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        setenv("TERM", "xterm-256color", 1);
        if (!terminal_start()) _exit(99);
        cputs("ready");
        delay(1); // the program waits once, so the screen is drawn
        if (sig) raise(sig);
        // Uses exit and not _exit, because the case for 0 depends on exit handlers running. If a
        // raised signal failed to end the child, this would turn into a normal exit and fail the
        // WIFSIGNALED check.
        std::exit(0);
    }
    std::string output = read_all(master);
    int status = 0;
    waitpid(pid, &status, 0);
    if (sig) {
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), sig);
    } else {
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    termios modes;
    // On Linux the master side reports the modes of the terminal the child used, even after the
    // child is gone.
    ASSERT_EQ(tcgetattr(master, &modes), 0);
    EXPECT_TRUE(modes.c_lflag & ECHO);
    EXPECT_TRUE(modes.c_lflag & ICANON);
    size_t drawn = output.find("ready");
    // This sequence leaves the alternate screen; the last one is taken because it must come after
    // the drawn text.
    size_t shell_screen_back = output.rfind("\x1b[?1049l");
    ASSERT_NE(drawn, std::string::npos);
    ASSERT_NE(shell_screen_back, std::string::npos);
    EXPECT_GT(shell_screen_back, drawn);
    close(master);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalRestored,
                         ::testing::Values(0, SIGINT, SIGTERM, SIGHUP, SIGSEGV, SIGABRT),
                         [](const ::testing::TestParamInfo<int> &info) {
                             // sigabbrev_np gives the name without its prefix, such as INT, and
                             // has no name for 0.
                             return info.param ? std::string(sigabbrev_np(info.param))
                                               : std::string("exit");
                         });

} // namespace
