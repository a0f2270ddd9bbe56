// The commands of the program without its screen.
#include "shell/command_line.h"
#include "image/convert.h"
#include "image/vem.h"
#include "link/vem_io.h"
#include "pager/edit.h"
#include "pager/pager_image.h"
#include "platform/conio.h"
#include "platform/fatal_signals.h"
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

const int16 VERIFY_ERROR = VEM_VERIFY_ERROR, USER_ABORTED = VEM_USER_ABORTED;

FILE *out = nullptr;
FILE *err = nullptr;

} // namespace

// What the command line asked for.
struct COMMAND_OPTIONS {
    const COMMAND *command = nullptr;
    const char *operand = nullptr; // NAME, or IMAGE for decode
    const char *image = nullptr;   // program --image FILE
    int port = 0;                  // --port N; 0: the setup's
    bool verify = false;
    bool quiet = false;
};

namespace {

const char USAGE_FILES[] =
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

// The usage: a line for the screen, a line for each use of each command, the
// options, then the files, the environment and the exit statuses.
std::string usage() {
    const int WIDTH = 30; // "norvak " and the widest use, and a gap
    auto line = [](const char *lead, const std::string &use, const char *what) {
        char text[160];
        std::snprintf(text, sizeof text, "%s%-*s%s\n", lead, WIDTH, use.c_str(), what);
        return std::string(text);
    };
    std::string text = line("usage: ", "norvak", "the full-screen program");
    for (int c = 0; c < COMMAND_COUNT; ++c)
        for (int u = 0; u < 2 && COMMANDS[c].usage[u]; ++u)
            text +=
                line("       ", std::string("norvak ") + COMMANDS[c].usage[u], COMMANDS[c].what[u]);
    text += "       norvak";
    for (int o = 0, n = 0; o < OPTION_COUNT; ++o)
        if (OPTIONS[o].flag & (OPTION_HELP | OPTION_VERSION))
            text += std::string(n++ ? " | " : " ") + OPTIONS[o].name;
    text += "\n\noptions:\n";
    for (int o = 0; o < OPTION_COUNT; ++o) {
        const OPTION &option = OPTIONS[o];
        if (!option.what) continue;
        std::string name = std::string(option.name) + (option.value ? " " : "") +
                           (option.value ? option.value : "");
        char row[160];
        std::snprintf(row, sizeof row, "  %-9s  %s\n", name.c_str(), option.what);
        text += row;
    }
    return text + "\n" + USAGE_FILES;
}

int usage_error(const std::string &what) {
    std::fprintf(err, "norvak: %s\n\n%s", what.c_str(), usage().c_str());
    return EXIT_USAGE;
}

void tell(const COMMAND_OPTIONS &o, const std::string &text) {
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

const COMMAND *find_command(const std::string &name) {
    for (int c = 0; c < COMMAND_COUNT; ++c)
        if (name == COMMANDS[c].name) return &COMMANDS[c];
    return nullptr;
}

// The commands that allow an option, as a list: "read, program and ports".
std::string commands_with(unsigned char flag) {
    std::vector<std::string> names;
    for (int c = 0; c < COMMAND_COUNT; ++c)
        if (COMMANDS[c].options & flag) names.push_back(COMMANDS[c].name);
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return list;
}

// Sets what an option gives; false after telling what is wrong.
bool take_option(const OPTION &option, const char *value, COMMAND_OPTIONS &o, int &status) {
    switch (option.flag) {
    case OPTION_PORT:
        if (!value || std::strlen(value) != 1 || *value < '1' || *value > '4') {
            status = usage_error("--port takes a port number 1 to 4");
            return false;
        }
        o.port = *value - '0';
        return true;
    case OPTION_IMAGE:
        if (!value || !*value) {
            status = usage_error("--image takes the image file");
            return false;
        }
        o.image = value;
        return true;
    case OPTION_VERIFY: o.verify = true; return true;
    case OPTION_QUIET: o.quiet = true; return true;
    }
    return true;
}

// Options and operands in any order; false after telling what is wrong, or
// after --help or --version.
bool parse(int argc, char **argv, COMMAND_OPTIONS &o, unsigned char &given, int &status) {
    std::vector<const char *> words;
    given = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        const OPTION *option = nullptr;
        const char *value = nullptr;
        for (int k = 0; k < OPTION_COUNT && !option; ++k) {
            const OPTION &candidate = OPTIONS[k];
            std::string name = candidate.name;
            if (a == name || (candidate.alias && a == candidate.alias)) {
                option = &candidate;
                if (candidate.value) value = i + 1 < argc ? argv[++i] : nullptr;
            } else if (candidate.value && a.rfind(name + "=", 0) == 0) {
                option = &candidate;
                value = argv[i] + name.size() + 1;
            }
        }
        if (option && option->flag == OPTION_HELP) {
            std::fputs(usage().c_str(), out);
            status = 0;
            return false;
        }
        if (option && option->flag == OPTION_VERSION) {
            std::fprintf(out, "norvak: %s\n", PROGRAM_TITLE);
            status = 0;
            return false;
        }
        if (option) {
            given |= option->flag;
            if (!take_option(*option, value, o, status)) return false;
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
    if (words.size() > 2) {
        status = usage_error(std::string("too many arguments: ") + words[2]);
        return false;
    }
    o.command = find_command(words[0]);
    if (!o.command) {
        status = usage_error(std::string("unknown command ") + words[0]);
        return false;
    }
    if (words.size() == 2) o.operand = words[1];
    return true;
}

// Whether the options and the operand fit the command; tells what does not.
bool check(const COMMAND_OPTIONS &o, unsigned char given, int &status) {
    const COMMAND &c = *o.command;
    std::string name = c.name;
    std::string problem;
    for (int k = 0; k < OPTION_COUNT && problem.empty(); ++k)
        if ((given & OPTIONS[k].flag) && !(c.options & OPTIONS[k].flag))
            problem = std::string(OPTIONS[k].name) + " is for " + commands_with(OPTIONS[k].flag);
    if (!problem.empty()) {
    } else if (c.operand == NO_OPERAND && o.operand) {
        problem = name + " takes no argument";
    } else if (o.image && o.operand) {
        problem = name + " takes a NAME or --image FILE, not both";
    } else if (c.operand == IMAGE_FILE && !o.operand) {
        problem = name + " needs the IMAGE file";
    } else if (c.operand == RECORD_NAME && !o.image && !o.operand) {
        problem = name + " needs a record NAME";
    } else if (c.operand == RECORD_NAME && o.operand && !file_name_typable(o.operand)) {
        problem = std::string("not a record name: ") + o.operand +
                  " (1 to 40 letters, digits, '_' and '\\'; no folder or extension)";
    }
    if (problem.empty()) return true;
    status = usage_error(problem);
    return false;
}

// The setup of a command: setup.dat as the program would take it.
PRINTER_INFO setup_record() {
    PRINTER_INFO setup;
    read_printer_record(setup);
    return setup;
}

// The port of the exchanges: --port, or the setup's I/O port.
int16u exchange_port(const COMMAND_OPTIONS &o, const PRINTER_INFO &setup) {
    if (o.port) return int16u(o.port);
    int8u port = io_port_number(setup.io_port);
    if (port == 0) {
        fail(std::string("the setup's I/O port \"") + shown(setup.io_port) +
             "\" is none of COM1 to COM4; COM1 is used");
        port = 1;
    }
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
int16 run_exchange(const COMMAND_OPTIONS &o, const char *label, int16 (*exchange)(int8u *, int16u),
                   int8u *image, int16u port, const char *midway = "", const char *at_start = "") {
    bool progress = !o.quiet && host_is_terminal(err);
    progress_label = label;
    progress_shown = -1;
    if (progress) set_vem_progress(show_progress);
    int16 result = exchange(image, port);
    bool stopped = host_signals_caught() > 0;
    set_vem_progress(nullptr);
    if (progress) std::fprintf(err, "\r%*s\r", int(std::strlen(label)) + 9, "");
    if (stopped && result != VEM_SUCCESS) {
        fail(std::string(error_defs[USER_ABORTED]) + (result == USER_ABORTED ? at_start : midway));
        return USER_ABORTED;
    }
    if (result != VEM_SUCCESS) fail(error_defs[result]);
    return result;
}

// The read-back after a programming, as one exchange of run_exchange's.
int16 verify_difference = -1;
int16 verify_exchange(int8u *programmed, int16u port) {
    return verify_vem(programmed, port, &verify_difference);
}

int run_read(const COMMAND_OPTIONS &o) {
    SIGNALS_AS_KEYS signals;
    PRINTER_INFO setup = setup_record();
    int16u port = exchange_port(o, setup);
    // Members that the image does not hold (the frequency) stay as the
    // record has them, as after a read on the form.
    PAGER_INFO record;
    std::memset(&record, 0, sizeof record);
    read_pager_record(record, o.operand);
    int8u image[128] = {};
    int16 result = run_exchange(o, "Reading pager", read_vem, image, port);
    if (result != VEM_SUCCESS) return result;
    int status = 0;
    char kept[200] = "";
    if (!keep_read_copy(image, kept, sizeof kept)) {
        fail(std::string("the read could not be kept in ") + READS_FOLDER + " (" +
             std::strerror(errno) + ")");
        status = EXIT_NOT_SAVED;
    }
    data_to_pager_info(image, record);
    std::string file = record_file(o.operand);
    if (!write_pager_record(record, o.operand).saved) {
        fail(file + " could not be saved" +
             (*kept ? std::string("; the pager's bytes are in ") + kept : std::string()));
        return EXIT_NOT_SAVED;
    }
    tell(o, "read the pager into " + file + (*kept ? std::string(" (kept ") + kept + ")" : ""));
    return status;
}

// The image file at path into image; else why not, told with `after` added.
bool take_image(const char *path, const char *after, int8u image[128]) {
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
    return true;
}

// Record NAME, when there is one; else why not, told.
bool take_record(const char *name, PAGER_INFO &record) {
    std::memset(&record, 0, sizeof record);
    if (!pager_file_exists(name)) {
        fail("no record " + record_file(name));
        return false;
    }
    read_pager_record(record, name);
    return true;
}

int run_program(const COMMAND_OPTIONS &o) {
    SIGNALS_AS_KEYS signals;
    PRINTER_INFO setup = setup_record();
    int8u own;
    std::string what;
    // As a programming before any read: what no field holds goes as zero.
    int8u image[128] = {};
    if (o.image) {
        if (!take_image(o.image, "; nothing was sent", image)) return EXIT_USAGE;
        char code[sizeof(PAGER_INFO::security_code)];
        data_to_security_code(code, image);
        own = is_my_pager(code, setup);
        what = o.image;
    } else {
        PAGER_INFO record;
        if (!take_record(o.operand, record)) return EXIT_USAGE;
        own = is_my_pager(record.security_code, setup);
        pager_info_to_data(record, image);
        what = record_file(o.operand);
    }
    if (!own) {
        fail("Security Code Mismatch ! (" + what +
             " is not this operator's configuration: its security code is not the setup's); "
             "nothing was sent");
        return EXIT_REFUSED;
    }
    int16u port = exchange_port(o, setup);
    int16 result = run_exchange(o, "Programming pager", write_vem, image, port,
                                ": the pager may hold part of the configuration");
    if (result != VEM_SUCCESS) return result;
    if (o.verify) {
        const char *unverified = ": the pager was programmed, but not verified";
        result = run_exchange(o, "Verifying pager", verify_exchange, image, port, unverified,
                              unverified);
        if (result == VERIFY_ERROR && verify_difference >= 0)
            fail("byte " + std::to_string(verify_difference) +
                 " of the pager is not as programmed");
        if (result != VEM_SUCCESS) return result;
    }
    tell(o, "programmed " + what + " into the pager" + (o.verify ? " and verified it" : ""));
    return 0;
}

void row(const char *label, const std::string &value) {
    std::fprintf(out, "%-17s%s\n", label, value.c_str());
}

int run_show(const COMMAND_OPTIONS &o) {
    PAGER_INFO p;
    if (!take_record(o.operand, p)) return EXIT_USAGE;
    PRINTER_INFO setup = setup_record();
    row("Record", record_file(o.operand));
    // As on the form: another operator's code is not shown.
    if (is_my_pager(p.security_code, setup))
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

int run_decode(const COMMAND_OPTIONS &o) {
    int8u image[128];
    if (!take_image(o.operand, "", image)) return EXIT_USAGE;
    PAGER_INFO record;
    std::memset(&record, 0, sizeof record);
    data_to_pager_info(image, record);
    print_pager(record, out);
    return 0;
}

int run_encode(const COMMAND_OPTIONS &o) {
    PAGER_INFO record;
    if (!take_record(o.operand, record)) return EXIT_USAGE;
    // As a programming before any read: what no field holds is zero.
    int8u image[128] = {};
    pager_info_to_data(record, image);
    if (std::fwrite(image, 1, sizeof image, out) != sizeof image || std::fflush(out) != 0) {
        fail(std::string("the image could not be written: ") + std::strerror(errno));
        return EXIT_NOT_SAVED;
    }
    return 0;
}

int run_ports(const COMMAND_OPTIONS &o) {
    int16u programmer = exchange_port(o, setup_record());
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

const COMMAND COMMANDS[] = {
    {"read",
     RECORD_NAME,
     OPTION_PORT | OPTION_QUIET,
     {"read NAME"},
     {"read the pager into record NAME"},
     run_read},
    {"program",
     RECORD_NAME,
     OPTION_PORT | OPTION_VERIFY | OPTION_IMAGE | OPTION_QUIET,
     {"program NAME", "program --image FILE"},
     {"program record NAME into the pager", "program a 128-byte pager image (a kept read)"},
     run_program},
    {"show", RECORD_NAME, OPTION_QUIET, {"show NAME"}, {"print record NAME as a table"}, run_show},
    {"decode",
     IMAGE_FILE,
     OPTION_QUIET,
     {"decode IMAGE"},
     {"print the record that a 128-byte image holds"},
     run_decode},
    {"encode",
     RECORD_NAME,
     OPTION_QUIET,
     {"encode NAME"},
     {"write record NAME's 128-byte image to standard output"},
     run_encode},
    {"ports",
     NO_OPERAND,
     OPTION_PORT | OPTION_QUIET,
     {"ports"},
     {"tell what COM1 to COM4 are and whether they can be used"},
     run_ports},
};
const int COMMAND_COUNT = sizeof COMMANDS / sizeof COMMANDS[0];

const OPTION OPTIONS[] = {
    {"--port", nullptr, "N", OPTION_PORT,
     "talk to the programmer on COMN (1 to 4), not on the setup's I/O port"},
    {"--verify", nullptr, nullptr, OPTION_VERIFY,
     "(program) read the pager back and compare what was programmed"},
    {"--quiet", "-q", nullptr, OPTION_QUIET, "tell nothing but failures"},
    {"--image", nullptr, "FILE", OPTION_IMAGE, nullptr},
    {"--help", "-h", nullptr, OPTION_HELP, nullptr},
    {"--version", nullptr, nullptr, OPTION_VERSION, nullptr},
};
const int OPTION_COUNT = sizeof OPTIONS / sizeof OPTIONS[0];

int command_line(int argc, char **argv, FILE *out_stream, FILE *err_stream) {
    out = out_stream;
    err = err_stream;
    COMMAND_OPTIONS o;
    unsigned char given = 0;
    int status = 0;
    if (!parse(argc, argv, o, given, status) || !check(o, given, status)) return status;
    // A signal that ends a command (SIGQUIT, say, or SIGTERM outside an
    // exchange) gives the programmer's serial line back first, as the
    // full-screen program does: the next run finds it as this one did.
    fatal_signals_catch(nullptr);
    status = o.command->run(o);
    fatal_signals_release();
    return status;
}
