// The commands of the program without its screen.
#include "shell/command_line.h"
#include "image/convert.h"
#include "image/vem.h"
#include "link/vem_io.h"
#include "pager/edit.h"
#include "pager/pager_image.h"
#include "platform/conio.h"
#include "platform/host.h"
#include "platform/serial.h"
#include "records/pager_info.h"
#include "records/printer_info.h"
#include "setup/setup.h"
#include "shell/pager.h"
#include "ui/edit.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char USAGE[] =
    "usage: norvak                        the full-screen program\n"
    "       norvak read NAME              read the pager into record NAME\n"
    "       norvak program NAME           program record NAME into the pager\n"
    "       norvak program --image FILE   program a 128-byte pager image (a kept read)\n"
    "       norvak show NAME              print record NAME as a table\n"
    "       norvak decode IMAGE           print the record that a 128-byte image holds\n"
    "       norvak encode NAME            write record NAME's 128-byte image to standard output\n"
    "       norvak ports                  tell what COM1 to COM4 are and whether they can be used\n"
    "       norvak --help | --version\n"
    "\n"
    "options:\n"
    "  --port N   talk to the programmer on COMN (1 to 4), not on the setup's I/O port\n"
    "  --verify   (program) read the pager back and compare what was programmed\n"
    "  --quiet    tell nothing but failures\n"
    "\n"
    "Files, in the current folder: setup.dat (the setup: the operator's security\n"
    "code, the programmer's I/O port), data\\NAME.dat (pager records; the version\n"
    "before the last save is kept as data\\NAME.old) and data\\reads\\ (a copy of the\n"
    "128 bytes of every pager read, named by its date and time). NAME is 1 to 40\n"
    "letters, digits, '_' and '\\', as the file-name prompt takes them.\n"
    "Only a configuration with the setup's security code is programmed.\n"
    "\n"
    "Environment:\n"
    "  NORVAK_COM1 ... NORVAK_COM4  what each port is: a device (default /dev/ttyS0\n"
    "                  to /dev/ttyS3), or sim or sim:FILE for the built-in\n"
    "                  programmer simulator, its pager's 128 bytes kept in FILE\n"
    "  NORVAK_TRACE=FILE  append a trace of every exchange on the line to FILE\n"
    "\n"
    "Exit status: 0 success; 1 Port Not Responding, 2 Read Error, 3 Write Error,\n"
    "4 Verify Error, 5 User Aborted (Ctrl-C); 6 configuration refused (Security\n"
    "Code Mismatch); 7 the pager was read but a file could not be written;\n"
    "2 also for a usage error or a record or image that cannot be used.\n";

const int16 VERIFY_ERROR = 4, USER_ABORTED = 5;

struct OPTIONS {
    std::string command;
    const char *operand = nullptr; // NAME, or IMAGE for decode
    const char *image = nullptr;   // program --image FILE
    int port = 0;                  // --port N; 0: the setup's
    bool verify = false;
    bool quiet = false;
};

FILE *out = nullptr;
FILE *err = nullptr;

int usage_error(const std::string &what) {
    std::fprintf(err, "norvak: %s\n\n%s", what.c_str(), USAGE);
    return EXIT_USAGE;
}

void tell(const OPTIONS &o, const std::string &text) {
    if (!o.quiet) std::fprintf(err, "norvak: %s\n", text.c_str());
}

void fail(const std::string &text) {
    std::fprintf(err, "norvak: %s\n", text.c_str());
}

std::string record_file(const char *name) {
    return std::string("data\\") + name + ".dat";
}

// A text as the table shows it: bytes a terminal would not print as they are
// (control codes, code page 437 beyond ASCII) as \xNN.
std::string shown(const char *text, bool trim = false) {
    std::string s;
    for (const unsigned char *p = (const unsigned char *)text; *p; ++p) {
        if (*p >= 32 && *p < 127) {
            s += char(*p);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", *p);
            s += escape;
        }
    }
    if (trim)
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
    return s;
}

// Options and operands in any order; false after telling what is wrong.
bool parse(int argc, char **argv, OPTIONS &o, int &status) {
    std::vector<const char *> words;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char *option) -> const char * {
            std::string prefix = std::string(option) + "=";
            if (a.rfind(prefix, 0) == 0) return argv[i] + prefix.size();
            if (a == option && i + 1 < argc) return argv[++i];
            return nullptr;
        };
        if (a == "-h" || a == "--help") {
            std::fputs(USAGE, out);
            status = 0;
            return false;
        }
        if (a == "--version") {
            std::fprintf(out, "norvak: %s\n", PROGRAM_TITLE);
            status = 0;
            return false;
        }
        if (a == "--verify") {
            o.verify = true;
        } else if (a == "-q" || a == "--quiet") {
            o.quiet = true;
        } else if (a.rfind("--port", 0) == 0) {
            const char *n = value("--port");
            if (!n || std::strlen(n) != 1 || *n < '1' || *n > '4') {
                status = usage_error("--port takes a port number 1 to 4");
                return false;
            }
            o.port = *n - '0';
        } else if (a.rfind("--image", 0) == 0) {
            o.image = value("--image");
            if (!o.image || !*o.image) {
                status = usage_error("--image takes the image file");
                return false;
            }
        } else if (a.size() > 1 && a[0] == '-') {
            status = usage_error("unknown option " + a);
            return false;
        } else {
            words.push_back(argv[i]);
        }
    }
    if (words.empty()) {
        status = usage_error("no command");
        return false;
    }
    o.command = words[0];
    if (words.size() > 2) {
        status = usage_error(std::string("too many arguments: ") + words[2]);
        return false;
    }
    if (words.size() == 2) o.operand = words[1];
    return true;
}

// Whether the options fit the command; tells what does not.
bool check(const OPTIONS &o, int &status) {
    static const char *const COMMANDS[] = {"read", "program", "show", "decode", "encode", "ports"};
    bool known = false;
    for (const char *c : COMMANDS)
        known |= o.command == c;
    std::string problem;
    bool takes_name = o.command != "decode" && o.command != "ports";
    if (!known)
        problem = "unknown command " + o.command;
    else if (o.verify && o.command != "program")
        problem = "--verify is for program";
    else if (o.image && o.command != "program")
        problem = "--image is for program";
    else if (o.port && o.command != "read" && o.command != "program" && o.command != "ports")
        problem = "--port is for read, program and ports";
    else if (o.command == "ports" && o.operand)
        problem = "ports takes no argument";
    else if (o.command == "program" && o.image && o.operand)
        problem = "program takes a NAME or --image FILE, not both";
    else if (o.command == "decode" && !o.operand)
        problem = "decode needs the IMAGE file";
    else if (takes_name && !o.image && !o.operand)
        problem = o.command + " needs a record NAME";
    else if (takes_name && o.operand && !file_name_typable(o.operand))
        problem = std::string("not a record name: ") + o.operand +
                  " (1 to 40 letters, digits, '_' and '\\'; no folder or extension)";
    if (problem.empty()) return true;
    status = usage_error(problem);
    return false;
}

// The port of the exchanges: --port, or the setup's I/O port.
int16u exchange_port(const OPTIONS &o) {
    if (o.port) return int16u(o.port);
    int8u port = get_com_port();
    char name[8];
    std::snprintf(name, sizeof name, "COM%d", port);
    if (std::strcmp(name, printer_info.io_port) != 0)
        fail(std::string("the setup's I/O port \"") + shown(printer_info.io_port) +
             "\" is none of COM1 to COM4; COM1 is used");
    return port;
}

// Progress on standard error, when that is a terminal.
const char *progress_label = "";
int progress_shown = -1;

void show_progress(int16u moved, int16u total) {
    int percent = total ? int(long(moved) * 100 / total) : 0;
    if (percent == progress_shown) return;
    progress_shown = percent;
    std::fprintf(err, "\r%s ... %3d%%", progress_label, percent);
    std::fflush(err);
}

// For the length of a command that talks to the programmer, Ctrl-C (or
// SIGTERM, SIGHUP) is a key: it ends the exchange in progress as a key ends
// it, keeps the next one from sending anything, and never cuts a save short.
struct SIGNALS_AS_KEYS {
    SIGNALS_AS_KEYS() { host_signals_as_keys(true); }
    ~SIGNALS_AS_KEYS() { host_signals_as_keys(false); }
};

// One exchange. One that Ctrl-C ended ends the command as the user asked:
// User Aborted, with what that leaves in the pager when it matters: `midway`
// when the exchange had begun, `at_start` when it sent nothing.
int16 run_exchange(const OPTIONS &o, const char *label, int16 (*exchange)(int8u *, int16u),
                   int8u *image, int16u port, const char *midway = "", const char *at_start = "") {
    bool progress = !o.quiet && host_is_terminal(err);
    progress_label = label;
    progress_shown = -1;
    if (progress) set_vem_progress(show_progress);
    int16 result = exchange(image, port);
    bool stopped = host_signals_caught() > 0;
    set_vem_progress(nullptr);
    if (progress) std::fprintf(err, "\r%*s\r", int(std::strlen(label)) + 9, "");
    if (stopped && result != 0) {
        fail(std::string(error_defs[USER_ABORTED]) + (result == USER_ABORTED ? at_start : midway));
        return USER_ABORTED;
    }
    if (result != 0) fail(error_defs[result]);
    return result;
}

// The read-back after a programming, as one exchange of run_exchange's.
int16 verify_difference = -1;
int16 verify_exchange(int8u *programmed, int16u port) {
    return verify_vem(programmed, port, &verify_difference);
}

int run_read(const OPTIONS &o) {
    SIGNALS_AS_KEYS signals;
    read_printer();
    int16u port = exchange_port(o);
    // Members that the image does not hold (the frequency) stay as the
    // record has them, as after a read on the form.
    read_pager(o.operand);
    int16 result = run_exchange(o, "Reading pager", read_vem, data, port);
    if (result != 0) return result;
    int status = 0;
    char kept[200] = "";
    if (!keep_read_copy(kept, sizeof kept)) {
        fail(std::string("the read could not be kept in ") + READS_FOLDER + " (" +
             std::strerror(errno) + ")");
        status = EXIT_NOT_SAVED;
    }
    data_to_pager_info();
    std::string file = record_file(o.operand);
    if (!write_pager(o.operand)) {
        fail(file + " could not be saved" +
             (*kept ? std::string("; the pager's bytes are in ") + kept : std::string()));
        return EXIT_NOT_SAVED;
    }
    tell(o, "read the pager into " + file + (*kept ? std::string(" (kept ") + kept + ")" : ""));
    return status;
}

// The image file at path into data; else why not, told with `after` added.
bool take_image(const char *path, const char *after) {
    int8u image[128];
    long length = load_image(path, image);
    if (length < 0) {
        fail(std::string("cannot read ") + path + ": " + std::strerror(errno));
        return false;
    }
    if (length != 128) {
        fail(std::string(path) + " is no pager image: it holds " + std::to_string(length) +
             " bytes, an image 128" + after);
        return false;
    }
    std::memcpy(data, image, sizeof data);
    return true;
}

int run_program(const OPTIONS &o) {
    SIGNALS_AS_KEYS signals;
    read_printer();
    int8u own;
    std::string what;
    if (o.image) {
        if (!take_image(o.image, "; nothing was sent")) return EXIT_USAGE;
        char code[sizeof pager_info.security_code];
        data_to_security_code(code);
        own = is_my_pager(code);
        what = o.image;
    } else {
        if (!pager_file_exists(o.operand)) {
            fail("no record " + record_file(o.operand));
            return EXIT_USAGE;
        }
        read_pager(o.operand);
        own = is_my_pager(pager_info.security_code);
        // As a programming before any read: what no field holds goes as zero.
        std::memset(data, 0, sizeof data);
        pager_info_to_data();
        what = record_file(o.operand);
    }
    if (!own) {
        fail("Security Code Mismatch ! (" + what +
             " is not this operator's configuration: its security code is not the setup's); "
             "nothing was sent");
        return EXIT_REFUSED;
    }
    int16u port = exchange_port(o);
    int16 result = run_exchange(o, "Programming pager", write_vem, data, port,
                                ": the pager may hold part of the configuration");
    if (result != 0) return result;
    if (o.verify) {
        const char *unverified = ": the pager was programmed, but not verified";
        result =
            run_exchange(o, "Verifying pager", verify_exchange, data, port, unverified, unverified);
        if (result == VERIFY_ERROR && verify_difference >= 0)
            fail("byte " + std::to_string(verify_difference) +
                 " of the pager is not as programmed");
        if (result != 0) return result;
    }
    tell(o, "programmed " + what + " into the pager" + (o.verify ? " and verified it" : ""));
    return 0;
}

void row(const char *label, const std::string &value) {
    std::fprintf(out, "%-17s%s\n", label, value.c_str());
}

int run_show(const OPTIONS &o) {
    if (!pager_file_exists(o.operand)) {
        fail("no record " + record_file(o.operand));
        return EXIT_USAGE;
    }
    read_printer();
    read_pager(o.operand);
    const PAGER_INFO &p = pager_info;
    row("Record", record_file(o.operand));
    // As on the form: another operator's code is not shown.
    if (is_my_pager(p.security_code))
        row("Security Code", shown(p.security_code));
    else
        row("Security Code", "*****  (not the setup's code: this record is not programmed)");
    row("Frequency", *p.frequency ? shown(p.frequency) + " mhz" : "");
    for (int i = 0; i < 3; ++i)
        row(i == 0 ? "Turn on message" : "",
            std::to_string(i + 1) + ": [" + shown(p.message[i]) + "]");
    for (int i = 0; i < 5; ++i)
        row(i == 0 ? "User message" : "",
            std::to_string(i + 1) + ": [" + shown(p.user_message[i]) + "]");
    std::fprintf(out, "%-17s%-9s%-4s%-4s%-4s%-4s%s\n", "Capcode", "", "ON", "A", "B", "C", "D");
    for (int i = 0; i < 6; ++i) {
        const CAPCODE_INFO &c = p.capcode_info[i];
        std::string on = std::strcmp(c.capcode_on, "\xFB") == 0 ? "yes"
                         : std::strcmp(c.capcode_on, " ") == 0  ? "no"
                                                                : shown(c.capcode_on);
        std::fprintf(out, "  %-15d%-9s%-4s%-4s%-4s%-4s%s\n", i + 1, shown(c.capcode).c_str(),
                     on.c_str(), shown(c.capcode_a, true).c_str(), shown(c.capcode_b, true).c_str(),
                     shown(c.capcode_c, true).c_str(), shown(c.capcode_d, true).c_str());
    }
    row("Out of range", shown(p.out_of_range, true));
    row("Error indicator", shown(p.error_indicator, true));
    row("Baud rate", shown(p.baud_rate, true));
    row("Beep mode", shown(p.number_of_beep, true));
    row("POCSAG logic", shown(p.pocsag_logic, true));
    row("Alarm time", shown(p.alarm_time, true) + " sec");
    row("User msg.code", "[" + shown(p.user_msg_code) + "]");
    return 0;
}

int run_decode(const OPTIONS &o) {
    if (!take_image(o.operand, "")) return EXIT_USAGE;
    std::memset(&pager_info, 0, sizeof pager_info);
    data_to_pager_info();
    print_pager(out);
    return 0;
}

int run_encode(const OPTIONS &o) {
    if (!pager_file_exists(o.operand)) {
        fail("no record " + record_file(o.operand));
        return EXIT_USAGE;
    }
    read_pager(o.operand);
    // As a programming before any read: what no field holds is zero.
    std::memset(data, 0, sizeof data);
    pager_info_to_data();
    if (std::fwrite(data, 1, sizeof data, out) != sizeof data || std::fflush(out) != 0) {
        fail(std::string("the image could not be written: ") + std::strerror(errno));
        return EXIT_NOT_SAVED;
    }
    return 0;
}

int run_ports(const OPTIONS &o) {
    read_printer();
    int16u programmer = exchange_port(o);
    PORT_CHECK checks[4];
    std::size_t width = 0;
    for (int com = 0; com < 4; ++com) {
        checks[com] = serial_check(com);
        if (!checks[com].chosen) checks[com].choice += " (default)";
        width = std::max(width, checks[com].choice.size());
    }
    for (int com = 0; com < 4; ++com) {
        const PORT_CHECK &c = checks[com];
        std::fprintf(out, "COM%d  %-*s  %s%s\n", com + 1, int(width), c.choice.c_str(),
                     c.ready ? "ready: " : "not ready: ", c.state.c_str());
    }
    std::fprintf(out, "The programmer is on COM%d (%s).\n", programmer,
                 o.port ? "--port" : "the setup's I/O port");
    return checks[programmer - 1].ready ? 0 : 1;
}

} // namespace

int command_line(int argc, char **argv, FILE *out_stream, FILE *err_stream) {
    out = out_stream;
    err = err_stream;
    OPTIONS o;
    int status = 0;
    if (!parse(argc, argv, o, status) || !check(o, status)) return status;
    if (o.command == "read") return run_read(o);
    if (o.command == "program") return run_program(o);
    if (o.command == "show") return run_show(o);
    if (o.command == "decode") return run_decode(o);
    if (o.command == "encode") return run_encode(o);
    return run_ports(o);
}
