#include "tests/support/private_postgres.h"

#include <fcntl.h>
#include <glob.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Seconds each PostgreSQL program may take before it is taken as hung.
const int PROGRAM_SECONDS = 60;
// The socket's name is made from the port; nothing listens on TCP.
const char *const PORT = "5432";
const char *const ADMIN = "norvak";

std::mutex guard;
PRIVATE_POSTGRES server;
bool tried = false;
std::string bin; // the server's programs
uid_t user = 0;  // who they run as, when the tests run as root
gid_t group = 0;
bool drop_root = false;
std::atomic<int> databases{0};

std::string read_all(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The last lines a program wrote, for a why.
std::string tail_of(const std::string &path) {
    std::string text = read_all(path);
    if (text.size() > 1500) text = "..." + text.substr(text.size() - 1500);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// The newest installed server's bin folder, or "".
std::string find_bin() {
    glob_t found{};
    std::string best;
    if (glob("/usr/lib/postgresql/*/bin/pg_ctl", 0, nullptr, &found) == 0) {
        std::vector<std::string> all(found.gl_pathv, found.gl_pathv + found.gl_pathc);
        // By version number, so that 9.6 comes before 15.
        std::sort(all.begin(), all.end(), [](const std::string &a, const std::string &b) {
            return std::atof(a.c_str() + 20) < std::atof(b.c_str() + 20);
        });
        for (const std::string &p : all) {
            std::string folder = p.substr(0, p.size() - std::string("/pg_ctl").size());
            if (access((folder + "/initdb").c_str(), X_OK) == 0) best = folder;
        }
    }
    globfree(&found);
    return best;
}

// Runs PROGRAM of the server's bin with ARGS as the unprivileged user, its
// output added to programs.log; false with why when it fails or outlasts
// PROGRAM_SECONDS (then it is killed).
bool run(const std::string &program, const std::vector<std::string> &args, std::string &why) {
    std::string path = bin + "/" + program;
    std::string log = server.folder + "/programs.log";
    std::vector<std::string> words{path};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    const char *env[] = {"LC_ALL=C", "PATH=/usr/bin:/bin", nullptr};
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        why = "cannot start " + program;
        return false;
    }
    if (pid == 0) {
        // Killed with the test; one killed before this line is told by its
        // new parent.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(126);
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        int none = open("/dev/null", O_RDONLY);
        if (none >= 0) dup2(none, 0);
        if (chdir(server.folder.c_str()) != 0) _exit(126);
        if (drop_root && (setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(user) != 0))
            _exit(126);
        execve(path.c_str(), argv.data(), const_cast<char **>(env));
        _exit(127);
    }
    int pidfd = (int)syscall(SYS_pidfd_open, pid, 0);
    bool ended = true;
    if (pidfd >= 0) {
        pollfd p{pidfd, POLLIN, 0};
        ended = poll(&p, 1, PROGRAM_SECONDS * 1000) == 1;
        close(pidfd);
    }
    if (!ended) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    why = program +
          (ended ? " failed" : " did not finish within " + std::to_string(PROGRAM_SECONDS) + " s") +
          ":\n" + tail_of(log) + "\n" + tail_of(server.folder + "/server.log");
    return false;
}

std::string connection_to(const std::string &database) {
    return "host=" + server.folder + " port=" + PORT + " user=" + ADMIN + " dbname=" + database;
}

bool start_server(std::string &why, bool durable = false) {
    // fsync off and small buffers: the tests' data need not outlive a crash
    // of the machine, nor fill its memory. A durable server has the
    // server's own settings for both.
    std::string options = "-c listen_addresses='' -c unix_socket_directories='" + server.folder +
                          "' -c port=" + PORT +
                          (durable ? "" : " -c fsync=off -c shared_buffers=16MB") +
                          " -c max_connections=40";
    return run("pg_ctl",
               {"-D", "data", "-l", "server.log", "-w", "-t", std::to_string(PROGRAM_SECONDS), "-o",
                options, "start"},
               why);
}

void remove_folder() {
    std::error_code ignored;
    if (!server.folder.empty()) std::filesystem::remove_all(server.folder, ignored);
}

// The watchdog: a process of its own session that sleeps on a pipe whose
// only writer is this test program (and what it forks); when the last of
// them is gone, however it ended (a time-out's kill, a crash), the watchdog
// stops the server and removes the folder. Nothing else stops it at the end,
// so a killed test leaves no server behind.
int watchdog_pipe = -1;
pid_t watchdog = -1;
pid_t watchdog_owner = -1; // the process that started it: its forks only let go of the pipe

bool start_watchdog(std::string &why) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        why = "cannot make the watchdog's pipe";
        return false;
    }
    std::string pg_ctl = bin + "/pg_ctl", data = server.folder + "/data";
    const char *argv[] = {"/bin/sh",
                          "-c",
                          "cat >/dev/null; \"$0\" -D \"$1\" -m immediate -w stop >/dev/null 2>&1; "
                          "rm -rf \"$2\"",
                          pg_ctl.c_str(),
                          data.c_str(),
                          server.folder.c_str(),
                          nullptr};
    const char *env[] = {"LC_ALL=C", "PATH=/usr/bin:/bin", nullptr};
    pid_t pid = fork();
    if (pid < 0) {
        why = "cannot start the watchdog";
        close(ends[0]);
        close(ends[1]);
        return false;
    }
    if (pid == 0) {
        // Out of the test's process group, so a kill of the group spares it.
        setsid();
        dup2(ends[0], 0);
        int none = open("/dev/null", O_WRONLY);
        if (none >= 0) {
            dup2(none, 1);
            dup2(none, 2);
        }
        if (drop_root && (setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(user) != 0))
            _exit(126);
        execve(argv[0], const_cast<char **>(argv), const_cast<char **>(env));
        _exit(127);
    }
    close(ends[0]);
    watchdog_pipe = ends[1];
    watchdog = pid;
    watchdog_owner = getpid();
    return true;
}

// The watchdog let go; in the program that started it, also waited for, so
// that the next test program finds the server gone.
void let_watchdog_go() {
    if (watchdog_pipe < 0) return;
    close(watchdog_pipe);
    watchdog_pipe = -1;
    if (getpid() != watchdog_owner) return;
    int pidfd = (int)syscall(SYS_pidfd_open, watchdog, 0);
    bool ended = true;
    if (pidfd >= 0) {
        pollfd p{pidfd, POLLIN, 0};
        ended = poll(&p, 1, (PROGRAM_SECONDS + 10) * 1000) == 1;
        close(pidfd);
    }
    if (ended) waitpid(watchdog, nullptr, 0);
}

void stop_at_exit() {
    std::lock_guard<std::mutex> lock(guard);
    let_watchdog_go();
    server.running = false;
}

void start_first() {
    bin = find_bin();
    if (bin.empty()) {
        server.why = "no PostgreSQL server is installed (no /usr/lib/postgresql/*/bin/pg_ctl): "
                     "scripts/deps.sh test installs the postgresql package";
        return;
    }
    server.installed = true;
    if (geteuid() == 0) {
        const passwd *pw = getpwnam("nobody");
        if (!pw) pw = getpwnam("postgres");
        if (!pw) {
            server.why =
                "the tests run as root and there is no unprivileged user (nobody, postgres) "
                "to run PostgreSQL as";
            return;
        }
        user = pw->pw_uid;
        group = pw->pw_gid;
        drop_root = true;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "norvak-pg.XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        server.why = "cannot make a temporary folder for PostgreSQL";
        return;
    }
    server.folder = pattern;
    // Others may pass through to the socket; the data folder initdb makes
    // is the server's alone.
    if ((drop_root && chown(server.folder.c_str(), user, group) != 0) ||
        chmod(server.folder.c_str(), 0711) != 0) {
        server.why = "cannot hand " + server.folder + " to the user PostgreSQL runs as";
        remove_folder();
        return;
    }
    std::string why;
    if (!run("initdb",
             {"-D", "data", "-A", "trust", "-U", ADMIN, "-E", "UTF8", "--locale=C", "--no-sync"},
             why) ||
        !start_watchdog(why) || !start_server(why)) {
        server.why = why;
        let_watchdog_go();
        remove_folder();
        return;
    }
    server.running = true;
    std::atexit(stop_at_exit);
    if (!run("createdb", {"-h", server.folder, "-p", PORT, "-U", ADMIN, "norvak"}, why)) {
        server.why = why;
        return;
    }
    server.connection = connection_to("norvak");
}

} // namespace

const PRIVATE_POSTGRES &private_postgres() {
    std::lock_guard<std::mutex> lock(guard);
    if (!tried) {
        tried = true;
        start_first();
    }
    return server;
}

std::string private_postgres_database(std::string &why) {
    if (!private_postgres().running) {
        why = server.why;
        return "";
    }
    std::lock_guard<std::mutex> lock(guard);
    std::string name = "test" + std::to_string(++databases);
    if (!run("createdb", {"-h", server.folder, "-p", PORT, "-U", ADMIN, name}, why)) return "";
    return connection_to(name);
}

bool private_postgres_stop(std::string &why) {
    std::lock_guard<std::mutex> lock(guard);
    if (!server.running) {
        why = "the private PostgreSQL is not running";
        return false;
    }
    if (!run("pg_ctl", {"-D", "data", "-m", "immediate", "-w", "stop"}, why)) return false;
    server.running = false;
    return true;
}

bool private_postgres_start(std::string &why, bool durable) {
    std::lock_guard<std::mutex> lock(guard);
    if (server.running) return true;
    if (!server.installed || server.folder.empty()) {
        why = server.why;
        return false;
    }
    if (!start_server(why, durable)) return false;
    server.running = true;
    return true;
}
