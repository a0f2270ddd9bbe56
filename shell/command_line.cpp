// The commands of the program without its screen.
#include "shell/command_line.h"
#include "base/fatal_signals.h"
#include "base/host.h"
#include "files/dosfile.h"
#include "image/convert.h"
#include "image/vem.h"
#include "labels/label.h"
#include "link/vem_io.h"
#include "log/programming_log.h"
#include "pager/edit.h"
#include "pager/pager_image.h"
#include "records/fixed_text.h"
#include "records/pager_info.h"
#include "records/printer_info.h"
#include "runs/production_run.h"
#include "runs/run_file.h"
#include "serial/serial.h"
#include "setup/setup.h"
#include "shell/pager.h"
#include "term/conio.h"
#include "term/signal_keys.h"
#include "ui/edit.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int16 VERIFY_ERROR = VEM_VERIFY_ERROR, USER_ABORTED = VEM_USER_ABORTED;

FILE *out = nullptr;
FILE *err = nullptr;
FILE *in = nullptr;

} // namespace

// What the command line asked for.
struct COMMAND_OPTIONS {
    const COMMAND *command = nullptr;
    const char *operand = nullptr; // NAME, or IMAGE for decode
    std::string name;              // the record that NAME names
    const char *image = nullptr;   // program --image FILE
    int port = 0;                  // --port N; 0: the setup's
    bool verify = false;
    bool quiet = false;
    long capcode = -1;      // log --capcode N
    std::string record;     // log --record NAME, as the record's name
    std::string since;      // log --since DATE
    unsigned given = 0;     // the options given
    long count = 0;         // run --count N; 0: until the operator ends it
    long step = 8;          // run --step S
    int8u advance[6] = {1}; // run --advance LIST
    std::string serial;     // run --serial FIRST
    long serial_step = 1;   // run --serial-step K
    bool reuse_unknown = false;
    const char *out_file = nullptr; // label --out FILE
};

namespace {

const char USAGE_FILES[] =
    "Files, in the current folder: setup.dat (the setup: the operator's security\n"
    "code, the programmer's I/O port), data/NAME.dat (pager records; the version\n"
    "before the last save is kept as data/NAME.old) and data/reads/ (a copy of the\n"
    "128 bytes of every pager read, named by its date and time), data/log.csv (the\n"
    "programming log: a line for every read and programming) and data/NAME.run (a\n"
    "run's settings and progress). With the setup's print labels at YES, every\n"
    "pager programmed gets a label on the setup's printer 1. NAME is 1 to 40\n"
    "letters, digits, '_' and '\\', as the file-name prompt takes them ('\\' for a\n"
    "folder below data/); data/NAME.dat, NAME.dat and data/NAME name it too.\n"
    "Only a configuration with the setup's security code is programmed.\n"
    "\n"
    "Environment:\n"
    "  NORVAK_COM1 ... NORVAK_COM4  what each port is: a device (default /dev/ttyS0\n"
    "                  to /dev/ttyS3), or sim or sim:FILE for the built-in\n"
    "                  programmer simulator, its pager's 128 bytes kept in FILE\n"
    "  NORVAK_LPT1, NORVAK_LPT2  the print queue of each printer port (default:\n"
    "                  the printing service's default queue); a label printer on\n"
    "                  COM1 or COM2 is the device NORVAK_COM1 or NORVAK_COM2 names\n"
    "  NORVAK_TRACE=FILE  append a trace of every exchange on the line to FILE\n"
    "\n"
    "Exit status: 0 success; 1 Port Not Responding, 2 Read Error, 3 Write Error,\n"
    "4 Verify Error, 5 User Aborted (Ctrl-C); 6 configuration refused (Security\n"
    "Code Mismatch); 64 usage error; 65 a record or image that holds nothing\n"
    "usable; 66 no such record or image; 69 the label was not printed; 73 a record\n"
    "or kept copy could not be written; 74 the output could not be written; 77 a\n"
    "record, image or the setup is there but cannot be read; 78 printer 1 of the\n"
    "setup is neither STANDARD nor INTERMEC.\n";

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
    auto named = [](const OPTION &option) {
        return std::string(option.name) + (option.value ? " " : "") +
               (option.value ? option.value : "");
    };
    int width = 9;
    for (int o = 0; o < OPTION_COUNT; ++o)
        if (OPTIONS[o].what) width = std::max(width, int(named(OPTIONS[o]).size()));
    for (int o = 0; o < OPTION_COUNT; ++o) {
        const OPTION &option = OPTIONS[o];
        if (!option.what) continue;
        char row[200];
        std::snprintf(row, sizeof row, "  %-*s  %s\n", width, named(option).c_str(), option.what);
        text += row;
    }
    return text + "\n" + USAGE_FILES;
}

// Bytes a terminal would not print as they are (control codes, code page
// 437 beyond ASCII) as \xNN; line feeds and tabs too unless they lay out.
std::string escaped(const std::string &text, bool layout) {
    std::string s;
    for (unsigned char c : text) {
        if ((c >= 32 && c < 127) || (layout && (c == '\n' || c == '\t'))) {
            s += char(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            s += escape;
        }
    }
    return s;
}

// Text from outside (pager bytes, record values, file and process names)
// goes to a terminal with its control bytes made visible, so that none of
// it can take the terminal over; to a file or a pipe it goes as it is.
void put_text(FILE *stream, const std::string &text) {
    std::fputs(host_is_terminal(stream) ? escaped(text, true).c_str() : text.c_str(), stream);
}

int usage_error(const std::string &what) {
    put_text(err, "norvak: " + what + "\n");
    std::fputs("Try 'norvak --help'.\n", err);
    return EXIT_USAGE;
}

// How many letters must change to make one word the other.
std::size_t distance(const std::string &a, const std::string &b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

void tell(const COMMAND_OPTIONS &o, const std::string &text) {
    if (!o.quiet) put_text(err, "norvak: " + text + "\n");
}

void fail(const std::string &text) {
    put_text(err, "norvak: " + text + "\n");
}

// Why a file could not be used, as a user says it: a FIFO, a device or a
// socket in a record's or an image's place is refused as no regular file.
std::string reason(int error) {
    return error == EINVAL ? "not a regular file" : std::strerror(error);
}

// A DOS path as the output shows it, with '/'.
std::string shown_path(const std::string &path) {
    std::string shown = path;
    std::replace(shown.begin(), shown.end(), '\\', '/');
    return shown;
}

std::string record_file(const char *name) {
    return shown_path(std::string("data\\") + name + ".dat");
}

bool starts_without_case(const std::string &text, const std::string &start) {
    if (text.size() < start.size()) return false;
    for (std::size_t i = 0; i < start.size(); ++i)
        if (std::tolower((unsigned char)text[i]) != start[i]) return false;
    return true;
}

// A NAME as the shell may give it: the record's path (data/unit7.dat,
// data/unit7) or file name (unit7.dat) name record unit7; '/' between the
// folders below data/ is taken as '\\'. False when it names nothing below
// data/ that the file-name prompt could have typed.
bool record_name_of(const char *given, std::string &name) {
    name = given;
    if (name.rfind('/', 0) == 0) return false; // a path from the root is no name below data/
    if (name.rfind("./", 0) == 0) name.erase(0, 2);
    if (starts_without_case(name, "data/") || starts_without_case(name, "data\\")) name.erase(0, 5);
    std::replace(name.begin(), name.end(), '/', '\\');
    if (name.size() > 4 && starts_without_case(name.substr(name.size() - 4), ".dat"))
        name.erase(name.size() - 4);
    return file_name_typable(name.c_str());
}

// A text as the table shows it: bytes a terminal would not print as they are
// (control codes, code page 437 beyond ASCII) as \xNN.
std::string shown(const char *text, bool trim = false) {
    std::string s = escaped(text, false);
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
std::string commands_with(unsigned flag) {
    std::vector<std::string> names;
    for (int c = 0; c < COMMAND_COUNT; ++c)
        if (COMMANDS[c].options & flag) names.push_back(COMMANDS[c].name);
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return list;
}

// A decimal number from lowest to highest, all of the text.
bool whole_number(const char *text, long lowest, long highest, long &number) {
    if (!text || !*text || std::strlen(text) > 9) return false;
    for (const char *p = text; *p; ++p)
        if (*p < '0' || *p > '9') return false;
    number = std::atol(text);
    return number >= lowest && number <= highest;
}

// A date as the log's times begin, YYYY-MM-DD, perhaps with more of the
// time after it.
bool iso_date(const char *text) {
    if (!text) return false;
    const char *FORM = "dddd-dd-dd";
    std::size_t length = std::strlen(text);
    if (length < 10) return false;
    for (int i = 0; i < 10; ++i)
        if (FORM[i] == 'd' ? !std::isdigit((unsigned char)text[i]) : text[i] != FORM[i])
            return false;
    return length == 10 || text[10] == 'T';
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
    case OPTION_CAPCODE:
        if (!whole_number(value, 0, 2097151, o.capcode)) {
            status = usage_error("--capcode takes a capcode 0 to 2097151");
            return false;
        }
        return true;
    case OPTION_RECORD:
        if (!value || !record_name_of(value, o.record)) {
            status = usage_error(std::string("--record takes a record NAME") +
                                 (value ? std::string(", not ") + value : ""));
            return false;
        }
        return true;
    case OPTION_SINCE:
        if (!iso_date(value)) {
            status = usage_error("--since takes a date, 2026-12-25, or a time, 2026-12-25T11:50");
            return false;
        }
        o.since = value;
        return true;
    case OPTION_PAGERS:
        if (!whole_number(value, 1, 999999999, o.count)) {
            status = usage_error("--count takes a number of pagers, 1 or more");
            return false;
        }
        return true;
    case OPTION_STEP:
        if (!whole_number(value, 8, LAST_CAPCODE, o.step) || o.step % 8 != 0) {
            status = usage_error("--step takes a multiple of 8 (8, 16, 24, ...), so that the "
                                 "capcodes keep their frame");
            return false;
        }
        return true;
    case OPTION_ADVANCE: {
        std::string list = value ? value : "";
        int8u advance[6] = {};
        bool good = !list.empty() && list.back() != ',';
        for (std::size_t at = 0; good && at < list.size(); at += 2) {
            good = list[at] >= '1' && list[at] <= '6' &&
                   (at + 1 == list.size() || list[at + 1] == ',');
            if (good) advance[list[at] - '1'] = 1;
        }
        if (!good) {
            status = usage_error("--advance takes a list of capcodes 1 to 6, 1,2 say");
            return false;
        }
        std::memcpy(o.advance, advance, sizeof advance);
        return true;
    }
    case OPTION_SERIAL: {
        long first;
        if (!value || std::strlen(value) > 6 || !whole_number(value, 0, 999999, first)) {
            status = usage_error("--serial takes the first serial number, 1 to 6 digits");
            return false;
        }
        o.serial = value;
        return true;
    }
    case OPTION_SERIAL_STEP:
        if (!whole_number(value, 1, 999999, o.serial_step)) {
            status = usage_error("--serial-step takes a number 1 to 999999");
            return false;
        }
        return true;
    case OPTION_OUT:
        if (!value || !*value) {
            status =
                usage_error("--out takes the file for the label's bytes, - for standard output");
            return false;
        }
        o.out_file = value;
        return true;
    case OPTION_REUSE_UNKNOWN: o.reuse_unknown = true; return true;
    case OPTION_VERIFY: o.verify = true; return true;
    case OPTION_QUIET: o.quiet = true; return true;
    }
    return true;
}

// Options and operands in any order; false after telling what is wrong, or
// after --help or --version.
bool parse(int argc, char **argv, COMMAND_OPTIONS &o, unsigned &given, int &status) {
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
            std::fprintf(out, "norvak %s, %s\n", NORVAK_VERSION, PROGRAM_TITLE);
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
        // A typing slip names the command it was meant to be.
        const char *nearest = nullptr;
        std::size_t best = 3;
        for (int c = 0; c < COMMAND_COUNT; ++c)
            if (std::size_t d = distance(words[0], COMMANDS[c].name); d < best) {
                best = d;
                nearest = COMMANDS[c].name;
            }
        status = usage_error(std::string("unknown command ") + words[0] +
                             (nearest ? std::string(" (did you mean '") + nearest + "'?)" : ""));
        return false;
    }
    if (words.size() == 2) o.operand = words[1];
    return true;
}

// Whether the options and the operand fit the command; tells what does not.
bool check(COMMAND_OPTIONS &o, unsigned given, int &status) {
    const COMMAND &c = *o.command;
    std::string name = c.name;
    std::string problem;
    o.given = given;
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
    } else if (c.operand == RECORD_NAME && o.operand && !record_name_of(o.operand, o.name)) {
        problem = std::string("not a record name: ") + o.operand +
                  " (1 to 40 letters, digits, '_' and '\\', or such a name's file below data/)";
    }
    if (problem.empty() && (given & OPTION_RESUME) && (given & RUN_SETTINGS))
        problem = "--resume goes on with the run's own settings: give none of --count, --step, "
                  "--advance, --verify, --serial and --serial-step with it";
    else if (problem.empty() && (given & OPTION_REUSE_UNKNOWN) && !(given & OPTION_RESUME))
        problem = "--reuse-unknown goes with --resume";
    else if (problem.empty() && (given & OPTION_SERIAL_STEP) && !(given & OPTION_SERIAL))
        problem = "--serial-step goes with --serial";
    if (problem.empty()) return true;
    status = usage_error(problem);
    return false;
}

// The setup of a command: setup.dat as the program would take it.
// The lines of a record file that were not taken, by number, on standard
// error.
void tell_refused(const std::string &file, const RECORD_READ &read) {
    for (const REFUSED_LINE &line : read.refused)
        fail(file + " line " + std::to_string(line.number) +
             " not taken: " + escaped(line.text, false));
    if (read.refusals > read.refused.size())
        fail(file + ": " + std::to_string(read.refusals - read.refused.size()) +
             " more lines not taken");
}

// The setup of a command, setup.dat as the program would take it; false
// after telling why not when the file is there but cannot be read: the
// operator's security code is then unknown, and nothing is done.
bool take_setup(PRINTER_INFO &setup, int &status) {
    RECORD_READ read = read_printer_record(setup);
    tell_refused("setup.dat", read);
    if (read.file != RECORD_UNREADABLE) return true;
    fail(std::string("cannot read setup.dat: ") + std::strerror(read.error) +
         "; without the operator's security code nothing is done");
    status = EXIT_CANNOT_READ;
    return false;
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
    // A port that could not be had says why at once, beside the result.
    std::string problem = serial_open_problem(port - 1);
    if (result == VEM_PORT_NOT_RESPONDING && !problem.empty()) {
        fail(std::string(error_defs[result]) + ": " + problem);
        serial_open_problem_told(port - 1);
    } else if (result != VEM_SUCCESS) {
        fail(error_defs[result]);
    }
    return result;
}

// The read-back after a programming, as one exchange of run_exchange's.
// The pager's bytes as it read them back go into verify_read.
int16 verify_difference = -1;
int8u verify_read[128];
bool verify_read_taken = false;
int16 verify_exchange(int8u *programmed, int16u port) {
    int16 result = verify_vem(programmed, port, &verify_difference, verify_read);
    verify_read_taken = result == VEM_SUCCESS || result == VEM_VERIFY_ERROR;
    return result;
}

// A log that cannot be written is told and stops nothing: the exit status
// stays the command's.
void tell_unlogged(int error, const std::string &operation) {
    fail("warning: " + shown_path(LOG_FILE) + " could not be written (" + reason(error) +
         "); this " + operation + " is not in the programming log");
}

// The exchange's line in the programming log.
void log_exchange(const LOG_ENTRY &entry) {
    if (int error = append_log(entry)) tell_unlogged(error, entry.operation);
}

// The day a label gives.
std::string today() {
    return host_time_text("%Y-%m-%d");
}

// The label of a pager just programmed, when the setup asks for labels. One
// that does not come out is a warning: the pager stays programmed and the
// status stays the exchange's. False when it was asked for and not printed.
bool label_programmed(const COMMAND_OPTIONS &o, const PRINTER_INFO &setup, const char *record,
                      const std::string &what, const PAGER_INFO &pager, const char *serial,
                      int16u port) {
    if (!labels_wanted(setup)) return true;
    LABEL_INFO label{record, &pager, serial, today()};
    LABEL_PRINTED printed = print_and_log_label(label, setup, port);
    if (printed.log_error) tell_unlogged(printed.log_error, "label");
    if (printed.printed) {
        tell(o, "label of " + what + " printed on " + printed.where);
        return true;
    }
    fail("warning: the label of " + what + " was not printed: " + printed.problem +
         "; the pager is programmed");
    return false;
}

// Why a save did not take, or what it could not keep, told; the status.
int tell_save(const std::string &file, const RECORD_SAVE &save, const std::string &after) {
    if (save.changed)
        fail(file +
             " changed on disk since it was read (another program saved it) and is not "
             "written over" +
             after);
    else if (save.unreadable)
        fail(file + " is there but cannot be read (" + std::strerror(save.error) +
             ") and is not written over" + after);
    else if (!save.saved)
        fail(file + " could not be saved: " + std::strerror(save.error) + after);
    else if (!save.backup_kept && save.backup_error != ENOENT)
        fail("the version before " + file + " could not be kept as its backup: " +
             std::strerror(save.backup_error) + "; it is lost");
    else
        return 0;
    return EXIT_NOT_SAVED;
}

int run_read(const COMMAND_OPTIONS &o) {
    SIGNALS_AS_KEYS signals;
    PRINTER_INFO setup;
    int status = 0;
    if (!take_setup(setup, status)) return status;
    int16u port = exchange_port(o, setup);
    // Members that the image does not hold (the frequency) stay as the
    // record has them, as after a read on the form.
    PAGER_INFO record;
    std::memset(&record, 0, sizeof record);
    std::string file = record_file(o.name.c_str());
    RECORD_READ loaded = read_pager_record(record, o.name.c_str());
    tell_refused(file, loaded);
    if (loaded.file == RECORD_UNREADABLE) {
        fail("cannot read " + file + ": " + std::strerror(loaded.error) +
             "; it would not be saved over, so the pager is not read");
        return EXIT_CANNOT_READ;
    }
    int8u image[128] = {};
    int16 result = run_exchange(o, "Reading pager", read_vem, image, port);
    LOG_ENTRY entry;
    entry.operation = "read";
    entry.record = o.name.c_str();
    entry.result = result;
    if (result != VEM_SUCCESS) {
        log_exchange(entry);
        return result;
    }
    data_to_pager_info(image, record);
    entry.image = image;
    entry.config = &record;
    log_exchange(entry);
    char kept[200] = "";
    bool copy_kept = keep_read_copy(image, kept, sizeof kept);
    std::string copy = shown_path(kept);
    if (!copy_kept) {
        fail("the read could not be kept in " + shown_path(READS_FOLDER) + " (" +
             std::strerror(errno) + ")");
        status = EXIT_NOT_SAVED;
    }
    RECORD_SAVE save = write_pager_record(record, o.name.c_str(), &loaded.stamp);
    int saved = tell_save(file, save, *kept ? "; the pager's bytes are in " + copy : "");
    if (!save.saved) return saved;
    tell(o, "read the pager into " + file + (*kept ? " (kept " + copy + ")" : ""));
    return saved ? saved : status;
}

// The image file at path into image; else why not, told with `after` added,
// with the status.
bool take_image(const char *path, const char *after, int8u image[128], int &status) {
    long length = load_image(path, image);
    if (length < 0) {
        int error = errno;
        fail(std::string(error == ENOENT ? "no image " : "cannot read ") + path +
             (error == ENOENT ? std::string(after) : ": " + reason(error)));
        status = error == ENOENT ? EXIT_MISSING : EXIT_CANNOT_READ;
        return false;
    }
    if (length != 128) {
        fail(std::string(path) + " is no pager image: it holds " + std::to_string(length) +
             " bytes, an image 128" + after);
        status = EXIT_NOTHING_USABLE;
        return false;
    }
    return true;
}

// What the form's capcode check changes in a record, a line each: the six
// capcodes share one POCSAG frame on the form and in the pager.
std::vector<std::string> frame_changes(const PAGER_INFO &before, const PAGER_INFO &after) {
    std::vector<std::string> changes;
    for (int i = 0; i < 6; ++i)
        if (std::strcmp(before.capcode_info[i].capcode, after.capcode_info[i].capcode) != 0)
            changes.push_back("capcode " + std::to_string(i + 1) + " " +
                              shown(before.capcode_info[i].capcode) + " becomes " +
                              shown(after.capcode_info[i].capcode));
    return changes;
}

// Record NAME, when there is one that holds something; else why not, told,
// with the status. Its lines that were not taken are told in any case.
bool take_record(const char *name, PAGER_INFO &record, int &status) {
    std::memset(&record, 0, sizeof record);
    std::string file = record_file(name);
    RECORD_READ read = read_pager_record(record, name);
    tell_refused(file, read);
    if (read.file == RECORD_MISSING) {
        fail("no record " + file);
        status = EXIT_MISSING;
    } else if (read.file == RECORD_UNREADABLE) {
        fail("cannot read " + file + ": " + reason(read.error));
        status = EXIT_CANNOT_READ;
    } else if (read.keys == 0) {
        // The defaults it would leave are no configuration anyone made.
        fail(file + " holds nothing usable: no line of it was taken");
        status = EXIT_NOTHING_USABLE;
    } else {
        return true;
    }
    return false;
}

// Programs image into the pager on port, reads it back to compare when
// asked, and logs it as entry names it, with what the image configures; the
// exchange's result.
int16 program_pager(const COMMAND_OPTIONS &o, int8u *image, int16u port, LOG_ENTRY entry) {
    PAGER_INFO config;
    std::memset(&config, 0, sizeof config);
    data_to_pager_info(image, config);
    entry.config = &config;
    int16 result = run_exchange(o, "Programming pager", write_vem, image, port,
                                ": the pager may hold part of the configuration");
    verify_read_taken = false;
    if (result == VEM_SUCCESS && o.verify) {
        const char *unverified = ": the pager was programmed, but not verified";
        result = run_exchange(o, "Verifying pager", verify_exchange, image, port, unverified,
                              unverified);
        if (result == VERIFY_ERROR && verify_difference >= 0)
            fail("byte " + std::to_string(verify_difference) +
                 " of the pager is not as programmed");
    }
    // A programming alone never reads the pager's own bytes; its verify does.
    if (verify_read_taken) entry.image = verify_read;
    if (o.verify) entry.verified = result == VEM_SUCCESS ? VERIFY_PASSED : VERIFY_FAILED;
    entry.result = result;
    log_exchange(entry);
    return result;
}

int run_program(const COMMAND_OPTIONS &o) {
    SIGNALS_AS_KEYS signals;
    PRINTER_INFO setup;
    int status = 0;
    if (!take_setup(setup, status)) return status;
    int8u own;
    std::string what;
    // As a programming before any read: what no field holds goes as zero.
    int8u image[128] = {};
    PAGER_INFO programmed; // what the label tells
    if (o.image) {
        if (!take_image(o.image, "; nothing was sent", image, status)) return status;
        char code[sizeof(PAGER_INFO::security_code)];
        data_to_security_code(code, image);
        own = is_my_pager(code, setup);
        what = o.image;
        std::memset(&programmed, 0, sizeof programmed);
        data_to_pager_info(image, programmed);
    } else {
        PAGER_INFO record;
        if (!take_record(o.name.c_str(), record, status)) return status;
        own = is_my_pager(record.security_code, setup);
        // Exactly what F6 sends for this record on a form just opened.
        programmed = record_as_programmed(record, setup);
        if (own)
            for (const std::string &change : frame_changes(record, programmed))
                tell(o, change + ", into the frame of capcode 1, as on the form");
        pager_info_to_data(programmed, image);
        what = record_file(o.name.c_str());
    }
    if (!own) {
        fail("Security Code Mismatch ! (" + what +
             " is not this operator's configuration: its security code is not the setup's); "
             "nothing was sent");
        return EXIT_REFUSED;
    }
    int16u port = exchange_port(o, setup);
    LOG_ENTRY entry;
    entry.operation = "program";
    entry.record = o.image ? "" : o.name.c_str();
    int16 result = program_pager(o, image, port, entry);
    if (result != VEM_SUCCESS) return result;
    tell(o, "programmed " + what + " into the pager" + (o.verify ? " and verified it" : ""));
    label_programmed(o, setup, o.image ? o.image : o.name.c_str(), what, programmed, "", port);
    return 0;
}

void row(const char *label, const std::string &value) {
    std::fprintf(out, "%-17s%s\n", label, value.c_str());
}

int run_show(const COMMAND_OPTIONS &o) {
    PAGER_INFO p;
    PRINTER_INFO setup;
    int status = 0;
    if (!take_record(o.name.c_str(), p, status) || !take_setup(setup, status)) return status;
    row("Record", record_file(o.name.c_str()));
    std::vector<std::string> changes = frame_changes(p, record_as_programmed(p, setup));
    if (!changes.empty())
        fail("the capcodes of " + record_file(o.name.c_str()) +
             " are not in one frame: the form and program would move them (" + changes[0] +
             (changes.size() > 1 ? ", ..." : "") + ")");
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
        std::string on = capcode_in_use(c)                     ? "yes"
                         : std::strcmp(c.capcode_on, " ") == 0 ? "no"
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
    PRINTER_INFO setup;
    int status = 0;
    if (!take_image(o.operand, "", image, status) || !take_setup(setup, status)) return status;
    PAGER_INFO record;
    std::memset(&record, 0, sizeof record);
    data_to_pager_info(image, record);
    // As show and the form: another operator's code is not given away.
    if (!is_my_pager(record.security_code, setup))
        copy_fixed(record.security_code, sizeof record.security_code, "*****", 0, FIXED_NUL_FILL);
    if (!host_is_terminal(out)) {
        print_pager(record, out); // the record's bytes exactly
        return 0;
    }
    char *bytes = nullptr;
    std::size_t size = 0;
    FILE *text = open_memstream(&bytes, &size);
    if (!text) return EXIT_OUTPUT;
    print_pager(record, text);
    std::fclose(text);
    put_text(out, std::string(bytes, size));
    std::free(bytes);
    return 0;
}

int run_encode(const COMMAND_OPTIONS &o) {
    if (host_is_terminal(out))
        return usage_error("encode writes the 128 bytes of an image: redirect it to a file, "
                           "norvak encode NAME > NAME.img");
    PAGER_INFO record;
    int status = 0;
    if (!take_record(o.name.c_str(), record, status)) return status;
    // As a programming before any read: what no field holds is zero.
    int8u image[128] = {};
    pager_info_to_data(record, image);
    std::fwrite(image, 1, sizeof image, out); // checked with the rest of the output
    return 0;
}

// What a USB adapter's latency timer costs a write, each of whose answers it
// holds back: "latency timer 16 ms: about 2.0 s added to a write".
std::string latency_cost(int ms) {
    char text[80];
    std::snprintf(text, sizeof text, "latency timer %d ms: about %.1f s added to a write", ms,
                  ms * WRITE_WAITS / 1000.0);
    return text;
}

int run_ports(const COMMAND_OPTIONS &o) {
    PRINTER_INFO setup;
    int status = 0;
    if (!take_setup(setup, status)) return status;
    int16u programmer = exchange_port(o, setup);
    PORT_CHECK checks[4];
    std::size_t width = 0;
    for (int com = 0; com < 4; ++com) {
        checks[com] = serial_check(com);
        if (!checks[com].chosen) checks[com].choice += " (default)";
        if (checks[com].latency_ms >= 0)
            checks[com].state += ", " + latency_cost(checks[com].latency_ms);
        width = std::max(width, checks[com].choice.size());
    }
    for (int com = 0; com < 4; ++com) {
        const PORT_CHECK &c = checks[com];
        char lead[16];
        std::snprintf(lead, sizeof lead, "COM%d  ", com + 1);
        std::string choice = c.choice;
        choice.resize(std::max(width, choice.size()), ' ');
        // Device paths and the names of the processes that hold them come
        // from outside.
        put_text(out,
                 lead + choice + "  " + (c.ready ? "ready: " : "not ready: ") + c.state + "\n");
    }
    std::fprintf(out, "The programmer is on COM%d (%s).\n", programmer,
                 o.port ? "--port" : "the setup's I/O port");
    return checks[programmer - 1].ready ? 0 : 1;
}

// One pager of a run in the summary.
struct RUN_ROW {
    int32 place;
    std::string capcodes, serial, outcome;
};

// What the run command keeps while its run calls it back.
struct RUN_COMMAND {
    const COMMAND_OPTIONS &o;
    const PRINTER_INFO &setup;
    int16u port;
    bool label_missed = false; // the pager just programmed got no label
    std::vector<RUN_ROW> rows; // this session's pagers
};

// A pager of the run as its question and its outcome tell it.
std::string run_pager_what(const RUN_INFO &run, const RUN_PAGER &pager) {
    return "pager " + std::to_string(pager.place + 1) +
           (run.count ? " of " + std::to_string(run.count) : std::string()) + ", capcode " +
           pager.capcodes + (pager.serial.empty() ? std::string() : ", serial " + pager.serial);
}

// The operator's word before a pager: Enter programs it, s skips it, q ends
// the run, as does the end of the input.
RUN_ANSWER ask_operator(void *, const RUN_INFO &run, const RUN_PAGER &pager) {
    std::string question =
        run_pager_what(run, pager) + ": Enter programs it, s skips it, q ends the run: ";
    for (;;) {
        put_text(err, question);
        std::fflush(err);
        char line[80];
        bool got = std::fgets(line, sizeof line, in) != nullptr;
        // Answers from a file or a pipe are not echoed: each question gets its line.
        if (!got || !host_is_terminal(in)) std::fputs("\n", err);
        if (!got) return ANSWER_END;
        std::string answer = line;
        while (!answer.empty() && std::isspace((unsigned char)answer.back()))
            answer.pop_back();
        if (answer.empty()) return ANSWER_PROGRAM;
        if (answer == "s" || answer == "S") return ANSWER_SKIP;
        if (answer == "q" || answer == "Q") return ANSWER_END;
        std::fputs("norvak: Enter programs the pager, s skips it, q ends the run\n", err);
    }
}

// One pager of the run programmed as `program` would, logged with its serial
// number, and its label printed when the setup asks for labels.
int16 program_run_pager(void *caller, const RUN_INFO &run, const RUN_PAGER &pager) {
    RUN_COMMAND &c = *static_cast<RUN_COMMAND *>(caller);
    COMMAND_OPTIONS each = c.o;
    each.verify = run.verify;
    int8u image[128] = {};
    pager_info_to_data(pager.pager, image);
    LOG_ENTRY entry;
    entry.operation = "run";
    entry.record = c.o.name.c_str();
    entry.serial = pager.serial.c_str();
    int16 result;
    {
        SIGNALS_AS_KEYS signals;
        result = program_pager(each, image, c.port, entry);
    }
    c.label_missed =
        result == VEM_SUCCESS && !label_programmed(c.o, c.setup, c.o.name.c_str(),
                                                   "pager " + std::to_string(pager.place + 1),
                                                   pager.pager, pager.serial.c_str(), c.port);
    return result;
}

// Each pager's outcome as the run goes, kept for the summary.
void tell_run_pager(void *caller, const RUN_INFO &run, const RUN_PAGER &pager) {
    RUN_COMMAND &c = *static_cast<RUN_COMMAND *>(caller);
    if (pager.log_error) tell_unlogged(pager.log_error, "run");
    RUN_ROW row{pager.place, pager.capcodes, pager.serial, ""};
    if (pager.outcome == PAGER_SKIPPED)
        row.outcome = "skipped";
    else if (pager.outcome == PAGER_PROGRAMMED)
        row.outcome = std::string(run.verify ? "programmed and verified" : "programmed") +
                      (c.label_missed ? ", label not printed" : "");
    else
        row.outcome = std::string(error_defs[pager.result]) + ", not programmed";
    put_text(out, run_pager_what(run, pager) + ": " + row.outcome + "\n");
    std::fflush(out);
    c.rows.push_back(row);
}

// The run's progress that could not be saved, told; the status.
int tell_run_not_saved(const std::string &file, const PRODUCTION_RUN &r) {
    std::string number = std::to_string(r.place + 1);
    const std::string AFTER[] = {
        "; no pager was programmed",                                   // SAVE_AT_START
        "; pager " + number + " was not programmed",                   // SAVE_TAKEN
        "; a resume takes pager " + number + " as of unknown outcome", // SAVE_DONE
    };
    tell_save(file, r.save, AFTER[r.save_point]);
    return EXIT_NOT_SAVED;
}

int run_run(const COMMAND_OPTIONS &o) {
    PRINTER_INFO setup;
    PAGER_INFO record;
    int status = 0;
    if (!take_setup(setup, status) || !take_record(o.name.c_str(), record, status)) return status;
    std::string file = shown_path("data\\" + o.name + ".run");
    if (!is_my_pager(record.security_code, setup)) {
        fail("Security Code Mismatch ! (" + record_file(o.name.c_str()) +
             " is not this operator's configuration: its security code is not the setup's); "
             "no pager was programmed");
        return EXIT_REFUSED;
    }
    RUN_INFO settings;
    run_defaults(settings);
    settings.count = int32(o.count);
    settings.step = int32(o.step);
    std::memcpy(settings.advance, o.advance, sizeof settings.advance);
    settings.verify = o.verify;
    copy_fixed(settings.serial, sizeof settings.serial, o.serial.c_str());
    settings.serial_step = int32(o.serial_step);
    // Every pager gets what F6 sends for the record, its capcodes advanced.
    PRODUCTION_RUN r = begin_run(o.name.c_str(), record_as_programmed(record, setup), settings,
                                 o.given & OPTION_RESUME, o.reuse_unknown);
    tell_refused(file, r.read);
    if (r.stop == RUN_UNREADABLE) {
        fail("cannot read " + file + ": " + reason(r.read.error) + "; no pager was programmed");
        return EXIT_CANNOT_READ;
    }
    if (r.stop == RUN_NONE_TO_RESUME) {
        fail("no run to resume: there is no " + file);
        return EXIT_MISSING;
    }
    if (r.stop == RUN_KEPT) {
        fail(file + " holds a run of this record (" + std::to_string(r.run.programmed) +
             " pagers programmed): --resume goes on with it; to begin again from the record's "
             "capcodes, remove " +
             file);
        return EXIT_USAGE;
    }
    const RUN_PAGER &unknown = r.unknown;
    std::string pager = "pager " + std::to_string(unknown.place + 1);
    std::string capcodes = unknown.fits ? unknown.capcodes : "?";
    if (unknown.outcome == PAGER_REUSED)
        tell(o, "the run stopped during " + pager + ": capcode " + capcodes +
                    " goes to the next pager again, as --reuse-unknown asks");
    if (unknown.outcome == PAGER_UNKNOWN) {
        fail("the run stopped during " + pager + ": whether it got capcode " + capcodes +
             " is unknown, so no other pager gets it (--reuse-unknown gives it again)");
        if (unknown.log_error) tell_unlogged(unknown.log_error, "run");
    }
    if (r.stop == RUN_NOT_SAVED) return tell_run_not_saved(file, r);
    RUN_COMMAND command{o, setup, exchange_port(o, setup), false, {}};
    go_on_run(r, {&command, ask_operator, program_run_pager, tell_run_pager});
    if (r.stop == RUN_NOT_SAVED) return tell_run_not_saved(file, r);
    if (r.stop == RUN_PAST_LAST_CAPCODE)
        fail("the capcodes of pager " + std::to_string(r.place + 1) + " would pass " +
             std::to_string(LAST_CAPCODE) + ": the run ends before it");
    // The summary: this session's pagers, then the whole run's count.
    const RUN_INFO &run = r.run;
    std::fprintf(out, "\n%-7s%-50s%-8s%s\n", "Pager", "Capcodes", "Serial", "Outcome");
    for (const RUN_ROW &row : command.rows)
        put_text(out, [&] {
            char line[200];
            std::snprintf(line, sizeof line, "%-7ld%-50s%-8s%s\n", long(row.place + 1),
                          row.capcodes.c_str(), row.serial.c_str(), row.outcome.c_str());
            return std::string(line);
        }());
    std::fprintf(out, "%ld%s pagers programmed, %ld failed, %ld skipped%s\n", long(run.programmed),
                 run.count ? (" of " + std::to_string(run.count)).c_str() : "", long(run.failed),
                 long(run.skipped),
                 run_finished(run) ? "" : ("; norvak run " + o.name + " --resume goes on").c_str());
    return r.stop == RUN_PAST_LAST_CAPCODE ? int(EXIT_NOTHING_USABLE) : r.result;
}

// A label on demand: printed on the setup's printer 1 as after a
// programming, or its printer's bytes written to a file.
int run_label(const COMMAND_OPTIONS &o) {
    PRINTER_INFO setup;
    PAGER_INFO record;
    int status = 0;
    if (!take_setup(setup, status) || !take_record(o.name.c_str(), record, status)) return status;
    // What a programming of the record sends, as its label would tell it.
    PAGER_INFO programmed = record_as_programmed(record, setup);
    LABEL_INFO label{o.name.c_str(), &programmed, o.serial.c_str(), today()};
    std::string what = record_file(o.name.c_str());
    if (!o.out_file) {
        LABEL_PRINTED printed = print_and_log_label(label, setup, exchange_port(o, setup));
        if (printed.log_error) tell_unlogged(printed.log_error, "label");
        if (!printed.printed) {
            fail("the label of " + what + " was not printed: " + printed.problem);
            return EXIT_UNAVAILABLE;
        }
        tell(o, "label of " + what + " printed on " + printed.where);
        return 0;
    }
    const PRINTER_ENTRY &printer = label_printer(setup);
    std::string bytes = label_bytes(label, printer.model);
    if (bytes.empty()) {
        fail("printer 1 of the setup is \"" + label_text(printer.model) +
             "\", neither STANDARD nor INTERMEC: there is no label for it");
        return EXIT_CONFIG;
    }
    if (std::strcmp(o.out_file, "-") == 0) {
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        return 0;
    }
    FILE *file = std::fopen(o.out_file, "wb");
    bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    int error = errno;
    if (file && std::fclose(file) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        fail("cannot write " + std::string(o.out_file) + ": " + std::strerror(error));
        return EXIT_OUTPUT;
    }
    tell(o, "the label of " + what + " for a " + printer.model + " printer is in " + o.out_file);
    return 0;
}

// Whether a log line is one that the options ask for.
bool wanted(const COMMAND_OPTIONS &o, const std::vector<std::string> &f) {
    if (f.size() < std::size_t(LOG_COLUMNS)) return false;
    if (o.capcode >= 0) {
        bool found = false;
        for (int i = 0; i < 6; ++i)
            if (!f[LOG_CAPCODE_1 + i].empty() &&
                std::atol(f[LOG_CAPCODE_1 + i].c_str()) == o.capcode)
                found = true;
        if (!found) return false;
    }
    if (!o.record.empty()) {
        const std::string &name = f[LOG_RECORD];
        if (name.size() != o.record.size()) return false;
        for (std::size_t i = 0; i < name.size(); ++i)
            if (std::tolower((unsigned char)name[i]) != std::tolower((unsigned char)o.record[i]))
                return false;
    }
    // Local times in ISO 8601 sort as text; the date given is their start.
    return o.since.empty() || f[LOG_TIME].compare(0, o.since.size(), o.since) >= 0;
}

// The table's columns: the log's, with the six capcodes in one.
struct LOG_TABLE_COLUMN {
    const char *title;
    int column; // -1: the capcodes in use
};
const LOG_TABLE_COLUMN LOG_TABLE[] = {
    {"Time", LOG_TIME},          {"Operation", LOG_OPERATION}, {"Record", LOG_RECORD},
    {"Result", LOG_RESULT_TEXT}, {"Verified", LOG_VERIFIED},   {"Capcodes", -1},
    {"Frame", LOG_FRAME},        {"Baud", LOG_BAUD_RATE},      {"Logic", LOG_LOGIC},
    {"Serial", LOG_SERIAL},
};
const int LOG_TABLE_COLUMNS = sizeof LOG_TABLE / sizeof LOG_TABLE[0];

std::string table_cell(const std::vector<std::string> &f, int column) {
    if (column >= 0) return escaped(f[std::size_t(column)], false);
    std::string capcodes;
    for (int i = 0; i < 6; ++i)
        if (!f[LOG_CAPCODE_1 + i].empty())
            capcodes += (capcodes.empty() ? "" : " ") + escaped(f[LOG_CAPCODE_1 + i], false);
    return capcodes;
}

int run_log(const COMMAND_OPTIONS &o) {
    std::string file = shown_path(LOG_FILE);
    FILE *in = dos_fopen(LOG_FILE, "rb");
    if (!in) {
        int error = errno;
        fail(error == ENOENT
                 ? "no programming log " + file + ": no pager has been read or programmed"
                 : "cannot read " + file + ": " + reason(error));
        return error == ENOENT ? EXIT_MISSING : EXIT_CANNOT_READ;
    }
    std::string text;
    char block[65536];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, in)) > 0)
        text.append(block, n);
    bool failed = std::ferror(in);
    std::fclose(in);
    if (failed) {
        fail("cannot read " + file + ": " + std::strerror(EIO));
        return EXIT_CANNOT_READ;
    }
    std::vector<std::vector<std::string>> rows = csv_rows(text);
    std::vector<const std::vector<std::string> *> shown_rows;
    for (std::size_t r = 1; r < rows.size(); ++r)
        if (wanted(o, rows[r])) shown_rows.push_back(&rows[r]);
    if (!host_is_terminal(out)) {
        std::vector<std::string> header(LOG_HEADER, LOG_HEADER + LOG_COLUMNS);
        std::fputs(csv_line(header).c_str(), out);
        for (const std::vector<std::string> *row : shown_rows)
            std::fputs(csv_line(*row).c_str(), out);
        return 0;
    }
    // On a terminal: a table, every cell from outside escaped.
    std::vector<std::vector<std::string>> cells(shown_rows.size() + 1);
    std::size_t width[LOG_TABLE_COLUMNS];
    for (int c = 0; c < LOG_TABLE_COLUMNS; ++c) {
        cells[0].push_back(LOG_TABLE[c].title);
        width[c] = cells[0].back().size();
        for (std::size_t r = 0; r < shown_rows.size(); ++r) {
            cells[r + 1].push_back(table_cell(*shown_rows[r], LOG_TABLE[c].column));
            width[c] = std::max(width[c], cells[r + 1].back().size());
        }
    }
    for (const std::vector<std::string> &line : cells) {
        std::string row;
        for (int c = 0; c < LOG_TABLE_COLUMNS; ++c) {
            std::string cell = line[std::size_t(c)];
            if (c + 1 < LOG_TABLE_COLUMNS) cell.resize(width[c] + 2, ' ');
            row += cell;
        }
        while (!row.empty() && row.back() == ' ')
            row.pop_back();
        std::fputs((row + "\n").c_str(), out);
    }
    return 0;
}

// What the command printed must have reached its file to the end: a full
// disk or a closed pipe is a failure of its own, told with its reason.
int output_written(int status) {
    errno = 0;
    if (std::fflush(out) == 0 && !std::ferror(out)) return status;
    int error = errno ? errno : EIO;
    fail(std::string("cannot write the output: ") + std::strerror(error));
    return status == 0 ? EXIT_OUTPUT : status;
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
    {"run",
     RECORD_NAME,
     OPTION_PORT | OPTION_VERIFY | OPTION_QUIET | RUN_SETTINGS | OPTION_RESUME |
         OPTION_REUSE_UNKNOWN,
     {"run NAME", "run NAME --resume"},
     {"program pager after pager from record NAME", "go on with a run that stopped"},
     run_run},
    {"label",
     RECORD_NAME,
     OPTION_OUT | OPTION_SERIAL | OPTION_QUIET,
     {"label NAME", "label NAME --out FILE"},
     {"print record NAME's label on the setup's printer 1",
      "write the label's bytes for printer 1 to FILE"},
     run_label},
    {"log",
     NO_OPERAND,
     OPTION_CAPCODE | OPTION_RECORD | OPTION_SINCE | OPTION_QUIET,
     {"log"},
     {"print the programming log, data/log.csv"},
     run_log},
};
const int COMMAND_COUNT = sizeof COMMANDS / sizeof COMMANDS[0];

const OPTION OPTIONS[] = {
    {"--port", nullptr, "N", OPTION_PORT,
     "talk to the programmer on COMN (1 to 4), not on the setup's I/O port"},
    {"--verify", nullptr, nullptr, OPTION_VERIFY,
     "(program, run) read each pager back and compare what was programmed"},
    {"--quiet", "-q", nullptr, OPTION_QUIET, "tell nothing but failures"},
    {"--count", nullptr, "N", OPTION_PAGERS,
     "(run) N pagers; without it, until q or the input ends"},
    {"--step", nullptr, "S", OPTION_STEP,
     "(run) advance the capcodes by S (a multiple of 8, 8 unless given) a pager"},
    {"--advance", nullptr, "LIST", OPTION_ADVANCE,
     "(run) the capcodes that advance, 1 to 6 (1 unless given): 1,2"},
    {"--serial", nullptr, "FIRST", OPTION_SERIAL,
     "(run) serial numbers for the log and labels, from FIRST (up to 6 digits); "
     "(label) the label's"},
    {"--serial-step", nullptr, "K", OPTION_SERIAL_STEP,
     "(run) advance the serial number by K (1 unless given) a pager"},
    {"--resume", nullptr, nullptr, OPTION_RESUME,
     "(run) go on where the run of data/NAME.run ended, with its settings"},
    {"--reuse-unknown", nullptr, nullptr, OPTION_REUSE_UNKNOWN,
     "(run --resume) give again the capcode of a pager during which the run stopped"},
    {"--capcode", nullptr, "N", OPTION_CAPCODE, "(log) only the pagers given capcode N"},
    {"--record", nullptr, "NAME", OPTION_RECORD, "(log) only the exchanges of record NAME"},
    {"--since", nullptr, "DATE", OPTION_SINCE,
     "(log) only the exchanges since DATE (2026-12-25, or 2026-12-25T11:50)"},
    {"--out", nullptr, "FILE", OPTION_OUT,
     "(label) write the printer's bytes to FILE (- for standard output), not print"},
    {"--image", nullptr, "FILE", OPTION_IMAGE, nullptr},
    {"--help", "-h", nullptr, OPTION_HELP, nullptr},
    {"--version", nullptr, nullptr, OPTION_VERSION, nullptr},
};
const int OPTION_COUNT = sizeof OPTIONS / sizeof OPTIONS[0];

int command_line(int argc, char **argv, FILE *out_stream, FILE *err_stream, FILE *in_stream) {
    out = out_stream;
    err = err_stream;
    in = in_stream;
    COMMAND_OPTIONS o;
    unsigned given = 0;
    int status = 0;
    if (parse(argc, argv, o, given, status) && check(o, given, status)) {
        // A signal that ends a command (SIGQUIT, say, or SIGTERM outside an
        // exchange) gives the programmer's serial line back first, as the
        // full-screen program does: the next run finds it as this one did.
        fatal_signals_catch(nullptr);
        status = o.command->run(o);
        fatal_signals_release();
    }
    return output_written(status);
}
