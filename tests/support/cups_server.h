#pragma once
// A private printing service for the label printing tests: the system's CUPS
// scheduler, run in the foreground from a fresh temporary folder that holds
// its whole configuration, spool and logs, listening only on a local socket
// there. CUPS_SERVER names that socket to the test process and its children
// while it runs.
//
// Its label printers are raw queues (no PPD), or queues with a driver: a PPD
// of the test's own that tells the service the printer takes the documents
// of one format itself, so that a job of that format reaches the device as
// it was sent with no filter to run (nothing beyond cups-daemon is needed). The scheduler copies
// nothing itself for a raw job to a file: device (it only opens the file for the output of filters,
// and a raw job has none), so each queue's device is the "capture" backend of the folder's own
// ServerBin, which writes what the job holds to the file its device URI names,
// capture:///FOLDER/NAME.out, and fails (as a printer out of reach does) when it cannot. The rest
// of ServerBin (cups-exec, which starts every backend) is the system's.
//
// The same configuration serves root and any other user. As root the
// scheduler runs a backend that only its owner may execute (mode 0700) as
// root rather than as its User (lp), so the capture backend writes in the
// folder as the test does, with no User or Group to set and no folder opened
// to others; as any other user the scheduler and all it starts run as that
// user.
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// One queue of the private service: TEST_QUEUE("labels").as_default() and
// so on.
struct TEST_QUEUE {
    std::string name;
    bool is_default = false;
    bool stopped = false;
    bool accepting = true;
    std::string state_message;
    // Where in the folder the device writes, in place of NAME.out.
    std::string device_path;
    // What the queue does when its device fails: abort-job, retry-job,
    // stop-printer; empty for the service's own choice.
    std::string error_policy;
    // A queue with a driver: the document format its printer takes, such
    // as application/pdf; empty for a raw queue.
    std::string driver_format;

    explicit TEST_QUEUE(std::string queue) : name(std::move(queue)) {}
    TEST_QUEUE &as_default() {
        is_default = true;
        return *this;
    }
    // Stopped, with the state message the operator reads (none: empty).
    TEST_QUEUE &stopped_with(std::string message) {
        stopped = true;
        state_message = std::move(message);
        return *this;
    }
    TEST_QUEUE &rejecting_with(std::string message) {
        accepting = false;
        state_message = std::move(message);
        return *this;
    }
    TEST_QUEUE &with_driver_for(std::string format) {
        driver_format = std::move(format);
        return *this;
    }
    TEST_QUEUE &device_at(std::string path, std::string policy) {
        device_path = std::move(path);
        error_policy = std::move(policy);
        return *this;
    }
};

// An environment variable set for a while and given back as it was.
class ENV_SETTING {
    std::string name;
    std::optional<std::string> before;

  public:
    ENV_SETTING(const std::string &variable, const std::string &value) : name(variable) {
        if (const char *old = getenv(name.c_str())) before = old;
        setenv(name.c_str(), value.c_str(), 1);
    }
    ~ENV_SETTING() {
        if (before)
            setenv(name.c_str(), before->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    ENV_SETTING(const ENV_SETTING &) = delete;
    ENV_SETTING &operator=(const ENV_SETTING &) = delete;
};

class CUPS_SERVER {
  public:
    static constexpr const char *CUPSD = "/usr/sbin/cupsd";

    // Writes the configuration and starts the scheduler; fails, with what
    // the scheduler said, unless it answers on its socket within seconds.
    // settings are further lines of cupsd.conf ("LimitRequestBody 65536").
    ::testing::AssertionResult start(const std::vector<TEST_QUEUE> &queues,
                                     const std::vector<std::string> &settings = {}) {
        if (access(CUPSD, X_OK) != 0)
            return ::testing::AssertionFailure()
                   << CUPSD << " is not installed: the label printing tests run a private "
                   << "printing service and need the Debian package cups-daemon "
                   << "(scripts/deps.sh test installs it)";
        // A folder of its own, without entering it: the test keeps its own
        // current folder.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "norvak-cups.XXXXXX").string();
        if (!mkdtemp(pattern.data())) return ::testing::AssertionFailure() << "no temporary folder";
        folder = pattern;
        socket_path = folder + "/cups.sock";
        if (socket_path.size() >= sizeof(sockaddr_un{}.sun_path))
            return ::testing::AssertionFailure()
                   << "the socket path " << socket_path << " is too long for a local socket";
        configure(queues, settings);

        // The scheduler runs from a copy in the folder: a profile that
        // confines the system's one (AppArmor's usr.sbin.cupsd on Debian and
        // Ubuntu) is bound to its path, and lets it run backends only from
        // the system's folders, not the capture backend from this one.
        std::string cupsd = folder + "/bin/cupsd";
        std::error_code failed;
        std::filesystem::copy_file(CUPSD, cupsd, failed);
        if (failed)
            return ::testing::AssertionFailure()
                   << "cannot copy " << CUPSD << " to " << cupsd << ": " << failed.message();
        // Everything the child needs is ready before it is made.
        std::string out = folder + "/log/cupsd.out", conf = folder + "/cupsd.conf",
                    files = folder + "/cups-files.conf";
        pid = fork();
        if (pid == 0) {
            // A test killed at its time-out takes its scheduler with it.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 1);
            dup2(fd, 2);
            execl(cupsd.c_str(), "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(),
                  static_cast<char *>(nullptr));
            _exit(127);
        }
        if (pid < 0) return ::testing::AssertionFailure() << "cannot start " << CUPSD;
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);;) {
            if (answers()) break;
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return ::testing::AssertionFailure() << CUPSD << " ended at once:\n" << log();
            }
            if (std::chrono::steady_clock::now() > until)
                return ::testing::AssertionFailure()
                       << CUPSD << " does not answer on " << socket_path << ":\n"
                       << log();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        server.emplace("CUPS_SERVER", socket_path);
        return ::testing::AssertionSuccess();
    }

    ~CUPS_SERVER() {
        server.reset();
        if (pid > 0) {
            kill(pid, SIGTERM);
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (waitpid(pid, nullptr, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > until) {
                    kill(pid, SIGKILL);
                    waitpid(pid, nullptr, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (!folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }

    const std::string &path() const { return folder; }
    std::string device_file(const std::string &queue) const {
        return folder + "/" + queue + ".out";
    }

    // The bytes that queue's device received for its last job, once the job
    // is through (the backend puts the file in place when all is written),
    // and the file removed for the next one; nullopt when none came within
    // seconds.
    std::optional<std::string> take(const std::string &queue, int seconds = 10) const {
        std::string file = device_file(queue);
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
             !std::filesystem::exists(file);) {
            if (std::chrono::steady_clock::now() > until) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::string bytes = get(file);
        std::filesystem::remove(file);
        return bytes;
    }

    // Makes queue's printer one that does not finish a job until the test
    // reads it: the device writes into a FIFO (the file it writes aside)
    // that nobody reads yet.
    bool stall(const std::string &queue) const {
        return mkfifo((device_file(queue) + ".part").c_str(), 0600) == 0;
    }
    // What the stalled printer of queue is sent, read until the device
    // closes it; what came within seconds when it does not. The job then
    // goes through.
    std::string read_stalled(const std::string &queue, int seconds = 10) const {
        // Opened without waiting for a writer; poll then waits for the first
        // bytes or the hang-up, which Linux tells only once a writer has been.
        int fd = open((device_file(queue) + ".part").c_str(), O_RDONLY | O_NONBLOCK);
        std::string bytes;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (fd >= 0 && std::chrono::steady_clock::now() < until) {
            pollfd look{fd, POLLIN, 0};
            if (poll(&look, 1, 100) != 1) continue;
            char piece[4096];
            ssize_t n = read(fd, piece, sizeof piece);
            if (n > 0)
                bytes.append(piece, size_t(n));
            else if (n == 0 || errno != EAGAIN)
                break;
        }
        if (fd >= 0) close(fd);
        return bytes;
    }

    // What the scheduler wrote, for a failure's message.
    std::string log() const {
        return get(folder + "/log/cupsd.out") + get(folder + "/log/error_log");
    }

  private:
    std::string folder, socket_path;
    pid_t pid = -1;
    std::optional<ENV_SETTING> server;

    void configure(const std::vector<TEST_QUEUE> &queues,
                   const std::vector<std::string> &settings) {
        for (const char *sub : {"log", "spool/temp", "cache", "state", "bin/backend", "ppd"})
            std::filesystem::create_directories(folder + "/" + sub);
        std::filesystem::create_directory_symlink("/usr/lib/cups/daemon", folder + "/bin/daemon");
        // The local socket only, no port: the service is the test's alone.
        std::string conf =
            "Listen " + socket_path + "\nLogLevel info\nBrowsing No\nWebInterface No\n";
        for (const std::string &line : settings)
            conf += line + "\n";
        put(folder + "/cupsd.conf", conf);
        // Every file and folder of the scheduler's own is in the folder;
        // the system's are only read (the MIME types, cups-exec).
        std::string files;
        for (auto [directive, where] : {std::pair{"ServerRoot", ""},
                                        {"RequestRoot", "/spool"},
                                        {"TempDir", "/spool/temp"},
                                        {"CacheDir", "/cache"},
                                        {"StateDir", "/state"},
                                        {"ErrorLog", "/log/error_log"},
                                        {"AccessLog", "/log/access_log"},
                                        {"PageLog", "/log/page_log"},
                                        {"Printcap", "/printcap"},
                                        {"ServerBin", "/bin"}})
            files += std::string(directive) + " " + folder + where + "\n";
        put(folder + "/cups-files.conf", files);
        // The job is written aside and put in place whole, so that a file
        // that is there is a label that is through.
        std::string backend = folder + "/bin/backend/capture";
        put(backend,
            "#!/bin/sh\n"
            "[ $# -eq 0 ] && { echo 'direct capture \"Unknown\" \"Label capture\"'; exit 0; }\n"
            "out=${DEVICE_URI#capture://}\n"
            "if [ -n \"$6\" ]; then cat -- \"$6\"; else cat; fi >\"$out.part\" &&\n"
            "    mv -f -- \"$out.part\" \"$out\" && exit 0\n"
            "echo \"ERROR: cannot write $out\" >&2\n"
            "exit 1\n");
        chmod(backend.c_str(), 0700);
        std::string printers;
        for (const TEST_QUEUE &q : queues) {
            std::string tag = q.is_default ? "DefaultPrinter" : "Printer";
            printers +=
                "<" + tag + " " + q.name + ">\nDeviceURI capture://" +
                (q.device_path.empty() ? device_file(q.name) : folder + "/" + q.device_path) +
                "\nState " + (q.stopped ? "Stopped" : "Idle") + "\nAccepting " +
                (q.accepting ? "Yes" : "No") + "\n";
            if (!q.state_message.empty()) printers += "StateMessage " + q.state_message + "\n";
            if (!q.error_policy.empty()) printers += "ErrorPolicy " + q.error_policy + "\n";
            printers += "</" + tag + ">\n";
            if (!q.driver_format.empty()) put(folder + "/ppd/" + q.name + ".ppd", ppd(q));
        }
        put(folder + "/printers.conf", printers);
    }

    // A desktop label printer's description, 4 x 3 inch labels, whose
    // printer takes the queue's driver format itself.
    static std::string ppd(const TEST_QUEUE &q) {
        return "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
               "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n"
               "*PCFileName: \"LABEL.PPD\"\n*Manufacturer: \"Test\"\n"
               "*Product: \"(Label Printer)\"\n*ModelName: \"Test Label Printer\"\n"
               "*ShortNickName: \"Test Label Printer\"\n*NickName: \"Test Label Printer\"\n"
               "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: False\n"
               "*DefaultColorSpace: Gray\n*FileSystem: False\n*Throughput: \"1\"\n"
               "*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n"
               "*cupsFilter2: \"" +
               q.driver_format + " " + q.driver_format +
               " 0 -\"\n"
               "*OpenUI *PageSize/Media Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n"
               "*DefaultPageSize: w288h216\n"
               "*PageSize w288h216/4 x 3 in: \"<</PageSize[288 216]>>setpagedevice\"\n"
               "*CloseUI: *PageSize\n"
               "*OpenUI *PageRegion/Media Size: PickOne\n"
               "*OrderDependency: 10 AnySetup *PageRegion\n*DefaultPageRegion: w288h216\n"
               "*PageRegion w288h216/4 x 3 in: \"<</PageSize[288 216]>>setpagedevice\"\n"
               "*CloseUI: *PageRegion\n*DefaultImageableArea: w288h216\n"
               "*ImageableArea w288h216/4 x 3 in: \"0 0 288 216\"\n"
               "*DefaultPaperDimension: w288h216\n"
               "*PaperDimension w288h216/4 x 3 in: \"288 216\"\n";
    }

    // Whether the scheduler takes a connection on its socket yet.
    bool answers() const {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        socket_path.copy(address.sun_path, sizeof address.sun_path - 1);
        bool ok = connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        close(fd);
        return ok;
    }
};
