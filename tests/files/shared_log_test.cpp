// A log that many programs append to: a line waits for another program's
// lock on the log, and a line that did not all go in is no success.
#include "files/shared_log.h"
#include "tests/support/lock_holder.h"
#include "tests/support/temp_folder.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>

namespace {

class SharedLog : public TempFolder {};

const std::string HEADER = "time,operation\r\n";

// While another program holds the log's lock (writing its own line), a
// line waits for it in the kernel and goes in only once it is let go.
TEST_F(SharedLog, ALineWaitsForTheLockOfAnotherProgram) {
    put("log.csv", HEADER + "earlier,read\r\n");
    const std::string before = get("log.csv");
    LOCK_HOLDER other;
    ASSERT_TRUE(other.start("log.csv"));
    std::atomic<bool> done{false};
    int result = -1;
    std::thread append([&] {
        result = host_append_line("log.csv", HEADER, "now,program\r\n");
        done = true;
    });
    // Either the line waits for the lock, or it went in past it.
    bool waited = comes_true([&] { return lock_waited_for("log.csv") || done; }) && !done;
    std::string while_held = get("log.csv");
    other.release();
    append.join();
    EXPECT_TRUE(waited) << "the line did not wait for the other program's lock";
    EXPECT_EQ(while_held, before) << "a line went in while another program held the log";
    EXPECT_EQ(result, 0) << std::strerror(result);
    EXPECT_EQ(get("log.csv"), before + "now,program\r\n");
}

// A disk that takes only part of the line (a file size limit here, as a
// full disk does) fails the append with the reason: the line is not in the
// log, and whatever part of it was written is taken back.
TEST_F(SharedLog, ALinePartlyWrittenIsAFailure) {
    put("log.csv", HEADER);
    const std::string line = "2024-05-01T14:23:05+00:00,program,unit7,0,Success\r\n";
    for (std::size_t room : {std::size_t(0), line.size() / 2, line.size() - 1}) {
        SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{HEADER.size() + room, HEADER.size() + room};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(100);
            _exit(host_append_line("log.csv", HEADER, line));
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 100) << "no file size limit here";
        int error = WEXITSTATUS(status);
        EXPECT_TRUE(error == ENOSPC || error == EFBIG)
            << (error ? std::strerror(error) : "the append counted a part of the line as all");
        EXPECT_EQ(get("log.csv"), HEADER) << "the part written stayed in the log";
        put("log.csv", HEADER);
    }
}

} // namespace
