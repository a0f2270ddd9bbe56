// The command line: the table of commands and options, the usage and
// --help, the checks of what was given, and the dispatch to the command's
// handler (one file a command beside this one).
#include "cli/command_line.h"
#include "base/fatal_signals.h"
#include "cli/command_parts.h"
#include "cli/commands.h"
#include "pager/edit.h"
#include "runs/roles.h"
#include "runs/run_file.h"
#include "ui/edit.h"
#include "ui/title.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace cli {

namespace {

// usage() appends this text as it stands, without passing it through wrapped(), so its lines are
// broken by hand and a longer one is not folded. command_help() leaves it out and points to norvak
// --help instead.
const char USAGE_FILES[] =
    "Files, in the current folder: setup.dat (the setup: the operator's security\n"
    "code, the programmer's I/O port), data/NAME.dat (pager records; the version\n"
    "before the last save is kept as data/NAME.old) and data/reads/ (a copy of the\n"
    "128 bytes of every pager read, and of each pager before program or\n"
    "run --read-first programs it, named by its date and time; beside a read's,\n"
    "the version of the record it was saved over, DATE_TIME-NAME.dat), data/log.csv\n"
    "(the programming log: a line for every read and programming) and\n"
    "data/NAME.run (a run's settings and progress; data/NAME.lst: its customer's\n"
    "list, run --capcodes), data/NAME.rol (which of the\n"
    "record's capcodes are each pager's own, as roles sets them), data/NAME.nam\n"
    "(the customer and capcode names its labels print, as name sets them) and\n"
    "data/register.db (the register of the shop's pagers and the individual\n"
    "capcodes each holds). With the setup's print labels at YES, every pager\n"
    "programmed gets a label on the setup's printer 1. NAME is\n"
    "1 to 40 letters, digits, '_' and '\\', as the file-name prompt takes them ('\\'\n"
    "for a folder below data/); data/NAME.dat, NAME.dat and data/NAME name it too,\n"
    "in any letter case. Only a configuration with the setup's security code is\n"
    "programmed, and only into a pager that holds none of another operator's\n"
    "(unless --overwrite).\n"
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
    "Code Mismatch); 7 the pager holds another operator's configuration (not\n"
    "programmed over without --overwrite); 8 an individual capcode to be programmed\n"
    "is another pager's in the register (nothing sent); 9 the pager differs from\n"
    "the record (diff); 64 usage error; 65 a record or image that holds nothing\n"
    "usable; 66 no such record, image or pager; 69 the label was not printed; 73 a\n"
    "record, kept copy or the register could not be written; 74 the output could\n"
    "not be written; 77 a record, image, the setup or the register is there but\n"
    "cannot be read; 78 printer 1 of the setup is neither STANDARD nor INTERMEC.\n";

// Text after a column of `indent` spaces, broken between words so that no
// line passes 79 columns; the first line's lead is already there.
std::string wrapped(const std::string &text, std::size_t indent) {
    // The limit is tested with the indent, the line so far, one space and the next word together.
    // At an indent of 37, a line of 38 characters still takes a word of 3 (79 columns), while a
    // word of 4 would make 80 and starts the next line. A word is never split: one too long for
    // the room gets a line of its own and may pass the limit.
    const std::size_t END = 79;
    std::string lines, line;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t space = text.find(' ', at);
        std::string word = text.substr(at, space == std::string::npos ? space : space - at);
        // The last word has no space after it. Going on from npos + 1 would wrap round to 0 and
        // begin the text again, so the end of the text is set outright.
        at = space == std::string::npos ? text.size() : space + 1;
        if (!line.empty() && indent + line.size() + 1 + word.size() > END) {
            lines += line + "\n" + std::string(indent, ' ');
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return lines + line + "\n";
}

// A usage line: "norvak " and the use, then what it does from a column of
// its own; on the next line when the use reaches that column.
std::string use_line(const char *lead, const std::string &use, const char *what) {
    // Both leads in use are 7 characters wide, so the descriptions of all usage lines start after
    // 37 columns.
    const std::size_t COLUMN = std::strlen(lead) + 30; // "norvak " and most uses, and a gap
    std::string line = lead + use;
    // At least two blanks must separate the use from its description. "norvak program --image
    // FILE" makes a line of 34 with its lead and is padded to 37; "norvak run NAME --capcodes
    // FILE" makes 38, so its description starts on a new line under the others.
    if (line.size() + 2 > COLUMN)
        line += "\n" + std::string(COLUMN, ' ');
    else
        line.resize(COLUMN, ' ');
    return line + wrapped(what, COLUMN);
}

// A command's usage lines, the first led by "usage: " when it is first.
std::string command_uses(const COMMAND &c, bool first) {
    std::string text;
    // The first empty slot of usage ends the list, and at most three uses are printed. what[u]
    // belongs to usage[u] by its place, so every use needs a description at the same index: a null
    // one would be turned into a std::string, which is undefined.
    for (int u = 0; u < 3 && c.usage[u]; ++u)
        text += use_line(first && u == 0 ? "usage: " : "       ",
                         std::string("norvak ") + c.usage[u], c.what[u]);
    return text;
}

// What an option does for command: the parts of its text that name the
// command in their parentheses, "(run) N pagers; (who --free) N capcodes"
// giving "N pagers" for run; its whole text for every command (nullptr) or
// when no part names one.
std::string option_what(const OPTION &option, const char *command) {
    // The text is both printed and parsed here, so the wording in OPTIONS has to keep to the form
    // "(names) description; (names) description". Where a part does not fit that form, the whole
    // text is returned rather than a piece of it.
    std::string text = option.what, kept;
    // A text that does not begin with a parenthesis, as --port's and --quiet's, holds for every
    // command that allows the option.
    if (!command || text.empty() || text[0] != '(') return text;
    for (std::size_t start = 0; start < text.size();) {
        // Parts end only at a semicolon followed by a parenthesis, so a plain semicolon stays
        // inside its part. --count's text splits in two: run gets "N pagers; without it, until q
        // or the input ends" and who gets "N capcodes, 10 unless given".
        std::size_t end = text.find("; (", start);
        std::string part = text.substr(start, end == std::string::npos ? end : end - start);
        // Stepping 2 past the semicolon skips it and the blank but leaves the opening parenthesis,
        // with which the next part must begin.
        start = end == std::string::npos ? text.size() : end + 2;
        // The first closing parenthesis followed by a blank ends the names, so later parentheses
        // belong to the description, as in "(name) capcode N (1 to 6) of the record".
        std::size_t close = part.find(") ");
        if (part[0] != '(' || close == std::string::npos) return text;
        // "(program, run --read-first)": each name's first word is a command.
        std::string names = part.substr(1, close - 1) + ",";
        bool named = false;
        // The comma added behind the last name lets this loop find each name by the comma that
        // follows it, the last one included.
        for (std::size_t at = 0, comma; (comma = names.find(',', at)) != std::string::npos;
             at = comma + 1) {
            std::string name = names.substr(at, comma - at);
            name.erase(0, name.find_first_not_of(' '));
            // Only the first word is compared, so "run --read-first" counts as run. The option
            // named with it is for the reader and is not checked here.
            named = named || name.substr(0, name.find(' ')) == command;
        }
        if (named) kept += (kept.empty() ? "" : "; ") + part.substr(close + 2);
    }
    // When an option is allowed for a command that none of its parts names, the reader gets the
    // whole text rather than an empty description.
    return kept.empty() ? text : kept;
}

// The options that flags allow, a line each, as command has them (nullptr:
// every command).
std::string option_lines(unsigned flags, const char *command) {
    auto named = [](const OPTION &option) {
        return std::string(option.name) + (option.value ? " " : "") +
               (option.value ? option.value : "");
    };
    // The names' column is as wide as the longest name and value among the options to be printed,
    // and at least 9. In the full usage that is "--individual LIST" with 17 characters; two blanks
    // before it and two after put the descriptions after 21 columns. The tests here must match
    // those of the loop below, or a longer name would be cut off by resize().
    int width = 9;
    for (int o = 0; o < OPTION_COUNT; ++o)
        if (OPTIONS[o].what && (OPTIONS[o].flag & flags))
            width = std::max(width, int(named(OPTIONS[o]).size()));
    std::string text;
    for (int o = 0; o < OPTION_COUNT; ++o) {
        const OPTION &option = OPTIONS[o];
        // A row without a description is not listed: --image is explained by program's second
        // usage line, and --help and --version stand on a line of their own in usage().
        if (!option.what || !(option.flag & flags)) continue;
        std::string row = "  " + named(option);
        row.resize(std::size_t(width) + 4, ' ');
        text += row + wrapped(option_what(option, command), row.size());
    }
    return text;
}

// The usage: a line for the screen, a line for each use of each command, the
// options, then the files, the environment and the exit statuses.
std::string usage() {
    // This line already carries "usage: ", which is why every command below it is passed false for
    // first.
    std::string text = use_line("usage: ", "norvak", "the full-screen program");
    for (int c = 0; c < COMMAND_COUNT; ++c)
        text += command_uses(COMMANDS[c], false);
    text += "       norvak";
    // n counts the names printed, not the rows passed, so the first name gets a blank before it
    // and later ones a bar, wherever the two rows stand in OPTIONS. The line comes out as "norvak
    // --help | --version".
    for (int o = 0, n = 0; o < OPTION_COUNT; ++o)
        if (OPTIONS[o].flag & (OPTION_HELP | OPTION_VERSION))
            text += std::string(n++ ? " | " : " ") + OPTIONS[o].name;
    // All flag bits select every option, and the null command keeps the names in parentheses,
    // which tell the reader of the full list whom an option is for.
    text += "\n\noptions:\n" + option_lines(~0u, nullptr);
    return text + "\n" + USAGE_FILES;
}

// One command's help: its usage lines, its options and an example.
std::string command_help(const COMMAND &c) {
    std::string text = command_uses(c, true);
    // A command that allows no options, such as help, gives an empty text here, and the heading is
    // then left out too.
    std::string options = option_lines(c.options, c.name);
    if (!options.empty()) text += "\noptions:\n" + options;
    if (c.example) text += std::string("\nexample:\n  norvak ") + c.example + "\n";
    return text + "\nThe files, the environment and the exit statuses: norvak --help.\n";
}

// Only text is lowered, so start has to be given in lower case; "DATA/" as start would match
// nothing. The length is tested first because the loop reads text at every index of start. The
// cast is needed since tolower() is undefined for negative char values.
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
    // Works on name in place, step by step: "./data/unit7.DAT" becomes "data/unit7.DAT", then
    // "unit7.DAT", then "unit7". name is overwritten even when the answer is false, so callers
    // must not use it then.
    name = given;
    // This has to come before the slashes are replaced: afterwards a leading '/' would be a '\',
    // which is a character that names may hold.
    if (name.rfind('/', 0) == 0) return false; // a path from the root is no name below data/
    if (name.rfind("./", 0) == 0) name.erase(0, 2);
    if (starts_without_case(name, "data/") || starts_without_case(name, "data\\")) name.erase(0, 5);
    std::replace(name.begin(), name.end(), '/', '\\');
    // The name must be longer than the ending itself, so that ".dat" alone is not cut down to an
    // empty name but goes to file_name_typable() as it is.
    if (name.size() > 4 && starts_without_case(name.substr(name.size() - 4), ".dat"))
        name.erase(name.size() - 4);
    return file_name_typable(name.c_str());
}

// Names are compared exactly, letter case included. The pointer leads into the COMMANDS table, so
// it stays valid and is not to be freed; it is null when no command has the name.
const COMMAND *find_command(const std::string &name) {
    for (int c = 0; c < COMMAND_COUNT; ++c)
        if (name == COMMANDS[c].name) return &COMMANDS[c];
    return nullptr;
}

// The commands that allow an option, as a list: "read, program and ports".
std::string commands_with(unsigned flag) {
    // The names come in the order of the COMMANDS rows. For --verify the list reads "program, run
    // and replace"; with two names there is only the "and", with one neither that nor a comma.
    // check() uses it to tell where a misplaced option belongs.
    std::vector<std::string> names;
    for (int c = 0; c < COMMAND_COUNT; ++c)
        if (COMMANDS[c].options & flag) names.push_back(COMMANDS[c].name);
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return list;
}

// A date as the log's times begin, YYYY-MM-DD, perhaps with more of the
// time after it.
bool iso_date(const char *text) {
    if (!text) return false;
    // Each d stands for a digit and any other character for itself. Only the shape is compared,
    // and after a 'T' the rest of the text is not looked at. The test for ten characters comes
    // first so that neither the loop nor text[10] reads past the terminating zero.
    const char *FORM = "dddd-dd-dd";
    std::size_t length = std::strlen(text);
    if (length < 10) return false;
    for (int i = 0; i < 10; ++i)
        if (FORM[i] == 'd' ? !std::isdigit((unsigned char)text[i]) : text[i] != FORM[i])
            return false;
    return length == 10 || text[10] == 'T';
}

// --step S: a multiple of 8, so that the capcodes keep their frame.
bool take_step(const char *value, COMMAND_OPTIONS &o) {
    // whole_number() fills o.step within the limits, and only then is the remainder tested: 12
    // lies in the range but is refused, 16 is taken. Adding a multiple of 8 leaves a capcode's
    // remainder by 8 as it was: 1300001 and 1300009 both have remainder 1.
    return whole_number(value, 8, LAST_CAPCODE, o.step) && o.step % 8 == 0;
}

// --advance LIST: capcodes 1 to 6 apart by commas, 1,2 say.
bool take_advance(const char *value, COMMAND_OPTIONS &o) {
    std::string list = value ? value : "";
    // The list is gathered in a local array and copied only when all of it is good, so a refused
    // list leaves o.advance as it was.
    int8u advance[6] = {};
    // A trailing comma is refused here because the loop would let it pass: in "1," the digit is
    // followed by a comma as it should be, and the next step already lies past the end.
    bool good = !list.empty() && list.back() != ',';
    // Digits stand at the even places and commas at the odd ones, hence the step of 2. "1,2" sets
    // advance[0] and advance[1]; "12" fails at its first digit, which no comma follows. A capcode
    // given twice just sets the same mark again.
    for (std::size_t at = 0; good && at < list.size(); at += 2) {
        good = list[at] >= '1' && list[at] <= '6' && (at + 1 == list.size() || list[at + 1] == ',');
        if (good) advance[list[at] - '1'] = 1;
    }
    if (good) std::memcpy(o.advance, advance, sizeof advance);
    return good;
}

// --serial FIRST: up to 6 digits, kept as given, with their leading zeros;
// for pagers a range FROM-TO too.
bool take_serial(const char *value, COMMAND_OPTIONS &o) {
    std::string text = value ? value : "";
    // Without a dash, find() gives npos and first is the whole text. "000101-000140" gives the
    // text 000101 in serial and the number 140 in serial_last.
    std::size_t dash = text.find('-');
    std::string first = text.substr(0, dash);
    long number, last;
    // The length is tested besides the value, since "0000101" is within 999999 but has seven
    // digits.
    if (first.size() > 6 || !whole_number(first.c_str(), 0, 999999, number)) return false;
    o.serial = first;
    // -1 means that no range was given; check() tells a range from a single number by it. It is
    // set anew each time, so a single --serial after a range also clears the range.
    o.serial_last = -1;
    if (dash == std::string::npos) return true;
    std::string to = text.substr(dash + 1);
    // That TO is not below FROM is not tested here; check() does it, with a message that names
    // both ends.
    if (to.size() > 6 || !whole_number(to.c_str(), 0, 999999, last)) return false;
    o.serial_last = last;
    return true;
}

// A pager's serial number as `return` and `replace` take it: 1 to 6 digits.
bool serial_number(const char *text) {
    long number;
    return text && std::strlen(text) <= 6 && whole_number(text, 0, 999999, number);
}

// --individual LIST: capcodes 1 to 6 apart by commas, or none.
bool take_individual(const char *value, COMMAND_OPTIONS &o) {
    return take_capcode_list(value, o.individual);
}

// --customer TEXT: any text, an empty one too (it clears the line).
bool take_customer(const char *value, COMMAND_OPTIONS &o) {
    // The value is null only when --customer is the last word of the command line. An empty string
    // is a value and passes, which is how the line is cleared.
    if (!value) return false;
    o.customer = value;
    return true;
}

// Sets what an option gives, as its row says; false after telling what is
// wrong.
bool take_option(const OPTION &option, const char *value, COMMAND_OPTIONS &o, int &status) {
    // The kind decides which member pointer of the row is used: on, number, text, file or the
    // function take. An ordinary option therefore needs no code of its own here. value is null
    // when nothing followed the option on the command line, and the kinds that read it directly
    // test for that first.
    bool taken = true;
    switch (option.kind) {
    case TAKES_NOTHING:
        // --resume and --status have no member to set. Their only trace is their bit in given,
        // which check() copies to o.given for the handler.
        if (option.on) o.*option.on = true;
        break;
    case TAKES_NUMBER:
        taken = whole_number(value, option.lowest, option.highest, o.*option.number);
        break;
    case TAKES_DIGIT:
        // The length test holds the value to one character, so "04" is refused though its number
        // is in range.
        taken = value && std::strlen(value) == 1 &&
                whole_number(value, option.lowest, option.highest, o.*option.number);
        break;
    // What is stored is the name that record_name_of() made of the value, so --record
    // data/unit7.dat leaves unit7 in the option's member.
    case TAKES_NAME: taken = value && record_name_of(value, o.*option.text); break;
    case TAKES_DATE:
        taken = iso_date(value);
        if (taken) o.*option.text = value;
        break;
    case TAKES_FILE:
        taken = value && *value;
        if (taken) o.*option.file = value;
        break;
    case TAKES_OWN: taken = option.take(value, o); break;
    }
    if (taken) return true;
    // A NAME that is none is quoted back.
    status = usage_error(std::string(option.refused) +
                         (option.kind == TAKES_NAME && value ? std::string(", not ") + value : ""));
    return false;
}

// A word that names no command, told with the command a typing slip made
// of it.
std::string unknown_command(const std::string &word) {
    std::vector<std::string> names;
    for (int c = 0; c < COMMAND_COUNT; ++c)
        names.push_back(COMMANDS[c].name);
    // near owns the strings and nearest only points into it, so both have to live until the
    // message is put together. With no near name the message ends after the word itself.
    std::vector<std::string> near = nearest_names(word, names, false);
    const char *nearest = near.empty() ? nullptr : near[0].c_str();
    return "unknown command " + word +
           (nearest ? std::string(" (did you mean '") + nearest + "'?)" : "");
}

// The command that --help is about: the first word of the command line
// that is neither an option nor an option's value, when it names one.
const COMMAND *command_asked(int argc, char **argv) {
    // parse() comes here at the first --help it meets, perhaps before it has seen the command, so
    // the whole line is gone through again. That way "norvak --help run" and "norvak run --help"
    // both give run's help.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a.size() > 1 && a[0] == '-') {
            // The value after an option is skipped, or the 2 of "--port 2 read --help" would be
            // taken for the command. "--port=2" equals no name and so skips nothing. Aliases need
            // no test, as the options that have one take no value.
            for (int k = 0; k < OPTION_COUNT; ++k)
                if (OPTIONS[k].value && a == OPTIONS[k].name) ++i;
            continue;
        }
        // The first plain word decides, and later ones are not tried: when it is no command the
        // result is null and parse() prints the full usage.
        return find_command(a);
    }
    return nullptr;
}

// Options and operands in any order; false after telling what is wrong, or
// after --help or --version.
bool parse(int argc, char **argv, COMMAND_OPTIONS &o, unsigned &given, int &status) {
    std::vector<const char *> words;
    // given collects one bit for each option met. check() compares it with the bits the command
    // allows.
    given = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        const OPTION *option = nullptr;
        const char *value = nullptr;
        // The loop stops at the first row that matches, so each word is taken as one option only.
        for (int k = 0; k < OPTION_COUNT && !option; ++k) {
            const OPTION &candidate = OPTIONS[k];
            std::string name = candidate.name;
            if (a == name || (candidate.alias && a == candidate.alias)) {
                option = &candidate;
                // The next word is the value whatever it looks like, so "--out -" works and
                // "--customer --quiet" sets the text "--quiet". When no word is left the value is
                // null, and take_option() has to refuse it.
                if (candidate.value) value = i + 1 < argc ? argv[++i] : nullptr;
            } else if (candidate.value && a.rfind(name + "=", 0) == 0) {
                // The form --name=VALUE is matched only for options that take a value, so
                // "--verify=1" ends as an unknown option. With the '=' in the comparison,
                // "--serial-step=2" cannot match --serial.
                option = &candidate;
                // value points into argv just behind the '=', so it outlives this function.
                // "--customer=" gives an empty string here, not null.
                value = argv[i] + name.size() + 1;
            }
        }
        // Help is answered as soon as it is reached: a wrong option before it is reported instead,
        // one after it is never looked at. The false with status 0 keeps command_line() from
        // running a command and still counts as success.
        if (option && option->flag == OPTION_HELP) {
            const COMMAND *command = command_asked(argc, argv);
            put_text(out, command ? command_help(*command) : usage());
            status = 0;
            return false;
        }
        if (option && option->flag == OPTION_VERSION) {
            std::fprintf(out, "norvak %s, %s\n", PROGRAM_VERSION, PROGRAM_TITLE);
            status = 0;
            return false;
        }
        if (option) {
            // An option may be repeated: its bit is simply set again and the later value replaces
            // the earlier, so "--record a --record b" leaves b.
            given |= option->flag;
            if (!take_option(*option, value, o, status)) return false;
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" does not come here because of the length test; it counts as a word. Any
            // longer word that begins with '-' must be an option or an option's value, so it
            // cannot be an operand.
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
    // This may be null, and it is reported only below, after the words are counted. "foo a b" is
    // therefore told of its extra argument b before its unknown command; the test of o.command in
    // the count guards against the null.
    o.command = find_command(words[0]);
    // name NAME --capcode K TEXT: the name is a word of its own.
    std::size_t most =
        o.command && std::strcmp(o.command->name, "name") == 0 && (given & OPTION_CAPCODE) ? 3 : 2;
    // words[most] is the first word too many: for "read a b" the limit is 2 and the message names
    // b.
    if (words.size() > most) {
        status = usage_error(std::string("too many arguments: ") + words[most]);
        return false;
    }
    if (!o.command) {
        status = usage_error(unknown_command(words[0]));
        return false;
    }
    if (words.size() >= 2) o.operand = words[1];
    // Three words get this far only for name with --capcode: in "name hospital --capcode 2 'All
    // staff'" the 2 belongs to the option and the text is the third word. The pointers lead into
    // argv and stay valid for the handler.
    if (words.size() == 3) o.name_text = words[2];
    return true;
}

// Whether the options and the operand fit the command; tells what does not.
bool check(COMMAND_OPTIONS &o, unsigned given, int &status) {
    // parse() must have succeeded before, or o.command would be null here. The tests below do more
    // than judge: some of their conditions fill o.capcode and o.name as they run, so their order
    // matters to the handlers as well. Only the first problem found is told.
    const COMMAND &c = *o.command;
    std::string name = c.name;
    std::string problem;
    o.given = given;
    // Options that the command does not allow are refused first, so the later tests may take it
    // that each given option is one of the command's own. "show unit7 --port 2" is told that
    // --port is for read, program, ports, run, replace and diff.
    for (int k = 0; k < OPTION_COUNT && problem.empty(); ++k)
        if ((given & OPTIONS[k].flag) && !(c.options & OPTIONS[k].flag))
            problem = std::string(OPTIONS[k].name) + " is for " + commands_with(OPTIONS[k].flag);
    // This empty branch keeps the rest of the chain from running once a problem is known, and so
    // from replacing the message or filling members of o.
    if (!problem.empty()) {
    } else if (c.operand == NO_OPERAND && o.operand) {
        problem = name + " takes no argument";
    } else if (c.operand == COMMAND_WORD && o.operand && !find_command(o.operand)) {
        // run_help() relies on this test: it uses what find_command() returns for the operand
        // without looking for null.
        problem = unknown_command(o.operand);
    } else if (o.image && o.operand) {
        problem = name + " takes a NAME or --image FILE, not both";
    } else if (c.operand == IMAGE_FILE && !o.operand) {
        problem = name + " needs the IMAGE file";
    } else if (c.operand == CAPCODE_ASKED &&
               (!o.operand + !(given & OPTION_SERIAL) + !(given & OPTION_FREE)) != 2) {
        // The condition counts what is absent, and just one of the three must be given, so exactly
        // two must be missing. "who" alone counts 3 and "who 5 --serial 7" counts 1; both are
        // refused.
        problem = name + " takes one of a capcode N, --serial S and --free FROM";
    } else if (c.operand == CAPCODE_ASKED && o.operand &&
               !whole_number(o.operand, 0, 2097151, o.capcode)) {
        // The condition has also stored the number: o.capcode is the member that --capcode sets
        // for other commands, so who finds its operand there.
        problem = name + " takes a capcode 0 to 2097151, not " + o.operand;
    } else if (c.operand == CAPCODE_ASKED && (given & OPTION_PAGERS) && !(given & OPTION_FREE)) {
        problem = "--count goes with --free in who";
    } else if (c.operand == PAGER_SERIAL && !o.operand) {
        problem = name + " needs the pager's serial number S";
    } else if (c.operand == PAGER_SERIAL && !serial_number(o.operand)) {
        problem = name + " takes the pager's serial number, 1 to 6 digits, not " + o.operand;
    } else if (name == "label" && (given & OPTION_SERIAL) && (given & OPTION_CAPCODE)) {
        problem = "label takes --serial S or --capcode N, not both";
    } else if (o.serial_last >= 0 && name != "pagers") {
        // serial_last is 0 or more only after a range FROM-TO. take_serial() accepts a range for
        // any command, and this is where all but pagers refuse it.
        problem = "--serial takes one serial number in " + name + ", not a range";
    } else if (o.serial_last >= 0 && o.serial_last < std::atol(o.serial.c_str())) {
        // serial is kept as text for its zeros and is turned into a number for the comparison:
        // 000101-000099 is refused as 99 is below 101, while equal ends make a range of one.
        problem = "--serial FROM-TO takes FROM up to TO, not " + o.serial + "-" +
                  std::to_string(o.serial_last);
    } else if (c.operand == RECORD_OR_ALL && o.operand && (given & OPTION_RUN)) {
        problem = name + " takes a record NAME or --run NAME, not both";
    } else if (c.operand == RECORD_NAME && !o.image && !o.operand &&
               !(name == "label" && (given & (OPTION_SERIAL | OPTION_CAPCODE)))) {
        // Without a NAME, program can still work from --image, and label from --serial or
        // --capcode; the condition lets these pass.
        problem = name + " needs a record NAME";
    } else if ((c.operand == RECORD_NAME || c.operand == RECORD_OR_ALL) && o.operand &&
               !record_name_of(o.operand, o.name)) {
        // record_name_of() has run in the condition and left the bare name in o.name, which the
        // next branch builds on. A command with an optional operand, such as pagers, skips both
        // branches when none is given.
        problem = std::string("not a record name: ") + o.operand +
                  " (1 to 40 letters, digits, '_' and '\\', or such a name's file below data/)";
    } else if ((c.operand == RECORD_NAME || c.operand == RECORD_OR_ALL) && o.operand) {
        // RET1 over data/ret1.dat is ret1: in messages, the log, the backup.
        o.name = record_name_on_disk(o.name.c_str());
    }
    // --run names a record too, so it is given the spelling on disk just as the operand is.
    if (problem.empty() && (given & OPTION_RUN)) o.run = record_name_on_disk(o.run.c_str());
    // The row of --capcode allows 0 to 2097151, as log and label need, so the narrower range for
    // name is tested here. name_text is null when the third word is missing; an empty text is a
    // valid one.
    if (problem.empty() && name == "name" && (given & OPTION_CAPCODE) &&
        (o.capcode < 1 || o.capcode > 6 || !o.name_text))
        problem = "name takes --capcode K TEXT: a capcode K 1 to 6 and its name (\"\" clears it)";
    // From here on, options are tested against each other. The mask takes out --status and --quiet
    // themselves, so anything else that run allows, --port included, is refused beside --status.
    // In the next test --count is taken out of the run's settings: "run hospital --resume --count
    // 60" passes, but with --step 16 added it does not.
    if (problem.empty() && (given & OPTION_STATUS) &&
        (given & ~(OPTION_STATUS | OPTION_QUIET) & c.options))
        problem = "--status tells where the run stands: give it with none of run's other options";
    else if (problem.empty() && (given & OPTION_RESUME) && (given & RUN_SETTINGS & ~OPTION_PAGERS))
        problem = "--resume goes on with the run's own settings: give none of --step, --advance, "
                  "--verify, --serial and --serial-step with it (--count extends its count)";
    else if (problem.empty() && (given & OPTION_REUSE_UNKNOWN) && !(given & OPTION_RESUME))
        problem = "--reuse-unknown goes with --resume";
    else if (problem.empty() && (given & OPTION_CAPCODES) &&
             (given & (OPTION_RESUME | OPTION_PAGERS | OPTION_STEP | OPTION_ADVANCE |
                       OPTION_SERIAL | OPTION_SERIAL_STEP)))
        problem = "--capcodes begins a run of the list's pagers, with their capcodes and serial "
                  "numbers: give none of --resume, --count, --step, --advance, --serial and "
                  "--serial-step with it";
    else if (problem.empty() && (given & OPTION_SKIP_BAD) && !(given & OPTION_CAPCODES))
        problem = "--skip-bad goes with --capcodes";
    else if (problem.empty() && (given & OPTION_SERIAL_STEP) && !(given & OPTION_SERIAL))
        problem = "--serial-step goes with --serial";
    else if (problem.empty() && name == "run" && (given & OPTION_OVERWRITE) &&
             !(given & OPTION_READ_FIRST))
        problem = "--overwrite goes with --read-first in a run: without it no pager is read first";
    if (problem.empty()) return true;
    status = usage_error(problem);
    return false;
}

// What the command printed must have reached its file to the end: a full
// disk or a closed pipe is a failure of its own, told with its reason.
int output_written(int status) {
    // errno is cleared so that a value found afterwards comes from this flush. ferror() also
    // catches a write that failed earlier, when the buffer was emptied before the end and the last
    // flush itself succeeds.
    errno = 0;
    if (std::fflush(out) == 0 && !std::ferror(out)) return status;
    // The reason is taken from the flush if it left one, then from output_error, which
    // command_line() clears at its start, and is a general I/O error when neither tells.
    int error = errno ? errno : output_error ? output_error : EIO;
    fail(std::string("cannot write the output: ") + std::strerror(error));
    // A command that already failed keeps its own status: 2 stays 2, and only a success turns into
    // EXIT_OUTPUT.
    return status == 0 ? EXIT_OUTPUT : status;
}

} // namespace

// find_command() cannot return null here, since check() has refused an operand that names no
// command. Without an operand the full usage is printed.
int run_help(const COMMAND_OPTIONS &o) {
    put_text(out, o.operand ? command_help(*find_command(o.operand)) : usage());
    return 0;
}

} // namespace cli

// Each row gives the name, the kind of operand, the allowed options, up to three uses with their
// descriptions, the handler and an example. The order of the rows is the order in the usage and in
// the lists of commands_with(). check() and parse() know some commands by name (name, label,
// pagers, run), and the descriptions in OPTIONS name commands in parentheses, so renaming a row
// means changing those places as well.
const COMMAND COMMANDS[] = {
    {"read",
     RECORD_NAME,
     OPTION_PORT | OPTION_QUIET,
     {"read NAME"},
     {"read the pager into record NAME"},
     cli::run_read,
     "read unit7"},
    {"program",
     RECORD_NAME,
     OPTION_PORT | OPTION_VERIFY | OPTION_IMAGE | OPTION_QUIET | OPTION_OVERWRITE | OPTION_SERIAL |
         OPTION_SAME_PAGER,
     {"program NAME", "program --image FILE"},
     {"program record NAME into the pager", "program a 128-byte pager image (a kept read)"},
     cli::run_program,
     "program unit7 --verify"},
    {"show",
     RECORD_NAME,
     OPTION_QUIET,
     {"show NAME"},
     {"print record NAME as a table"},
     cli::run_show,
     "show unit7"},
    {"decode",
     IMAGE_FILE,
     OPTION_QUIET,
     {"decode IMAGE"},
     {"print the record that a 128-byte image holds"},
     cli::run_decode,
     "decode data/reads/2024-05-01_14-23-05.img"},
    {"encode",
     RECORD_NAME,
     OPTION_QUIET,
     {"encode NAME"},
     {"write record NAME's 128-byte image to standard output"},
     cli::run_encode,
     "encode unit7 > unit7.img"},
    {"ports",
     NO_OPERAND,
     OPTION_PORT | OPTION_QUIET,
     {"ports"},
     {"tell what COM1 to COM4 are and whether they can be used"},
     cli::run_ports,
     "ports --port 2"},
    {"run",
     RECORD_NAME,
     OPTION_PORT | OPTION_VERIFY | OPTION_QUIET | RUN_SETTINGS | OPTION_RESUME |
         OPTION_REUSE_UNKNOWN | OPTION_READ_FIRST | OPTION_OVERWRITE | OPTION_STATUS |
         OPTION_CAPCODES | OPTION_SKIP_BAD,
     {"run NAME", "run NAME --resume", "run NAME --capcodes FILE"},
     {"program pager after pager from record NAME", "go on with a run that stopped",
      "program the pagers of a customer's list, its capcodes in its order"},
     cli::run_run,
     "run hospital --count 40 --serial 000101 --verify"},
    {"label",
     RECORD_NAME,
     OPTION_OUT | OPTION_SERIAL | OPTION_CAPCODE | OPTION_QUIET,
     {"label NAME", "label NAME --out FILE", "label --serial S"},
     {"print record NAME's label on the setup's printer 1",
      "write the label's bytes for printer 1 to FILE",
      "print pager S's label with its capcodes from the register (--capcode N: its holder's)"},
     cli::run_label,
     "label --serial 000101"},
    {"log",
     NO_OPERAND,
     OPTION_CAPCODE | OPTION_RECORD | OPTION_SINCE | OPTION_QUIET | OPTION_WIDE | OPTION_CSV,
     {"log"},
     {"print the programming log, data/log.csv"},
     cli::run_log,
     "log --record hospital --since 2026-12-25"},
    {"who",
     CAPCODE_ASKED,
     OPTION_SERIAL | OPTION_FREE | OPTION_PAGERS | OPTION_WIDE | OPTION_CSV | OPTION_QUIET,
     {"who N", "who --serial S", "who --free FROM"},
     {"tell which pager of the register holds capcode N", "tell what pager S holds",
      "list the next free individual capcodes in FROM's frame"},
     cli::run_who,
     "who --free 1300000 --count 5"},
    {"return",
     PAGER_SERIAL,
     OPTION_QUIET,
     {"return S"},
     {"mark pager S returned, its individual capcodes free again"},
     cli::run_return,
     "return 000101"},
    {"replace",
     PAGER_SERIAL,
     OPTION_PORT | OPTION_VERIFY | OPTION_SERIAL | OPTION_OVERWRITE | OPTION_QUIET,
     {"replace S"},
     {"program the pager in the programmer as pager S's spare (--serial NEW: its own)"},
     cli::run_replace,
     "replace 000101 --serial 000141"},
    {"roles",
     RECORD_NAME,
     OPTION_INDIVIDUAL | OPTION_QUIET,
     {"roles NAME", "roles NAME --individual LIST"},
     {"tell which capcodes of record NAME are each pager's own",
      "make LIST (1,3 say, or none) each pager's own, the others shared"},
     cli::run_roles,
     "roles hospital --individual 1"},
    {"diff",
     RECORD_NAME,
     OPTION_PORT | OPTION_QUIET,
     {"diff NAME"},
     {"list where the pager differs from record NAME"},
     cli::run_diff,
     "diff unit7"},
    {"help",
     COMMAND_WORD,
     0,
     {"help COMMAND"},
     {"print COMMAND's usage, options and an example"},
     cli::run_help,
     "help run"},
    {"pagers",
     RECORD_OR_ALL,
     OPTION_RUN | OPTION_SERIAL | OPTION_SINCE | OPTION_UNTIL | OPTION_WIDE | OPTION_CSV |
         OPTION_QUIET,
     {"pagers [NAME]", "pagers --run NAME", "pagers --serial RANGE"},
     {"list the register's pagers of record NAME, or all: the delivery list",
      "list the pagers of record NAME's run, in the order of their places",
      "the pagers with serials FROM-TO (or S); --since, --until DATE: programmed"},
     cli::run_pagers,
     "pagers hospital > hospital.csv"},
    {"list",
     NAME_PATTERN,
     OPTION_WIDE | OPTION_CSV | OPTION_QUIET,
     {"list [PATTERN]"},
     {"list the records in data/, or those PATTERN matches (hosp*, any letter case)"},
     cli::run_list,
     "list 'hosp*'"},
    {"name",
     RECORD_NAME,
     OPTION_CUSTOMER | OPTION_CAPCODE | OPTION_QUIET,
     {"name NAME", "name NAME --customer TEXT", "name NAME --capcode K TEXT"},
     {"tell the customer and capcode names the labels of record NAME print",
      "set the customer line of its labels (\"\" clears it)",
      "name capcode K (1 to 6): \"All staff\" say (\"\" clears it)"},
     cli::run_name,
     "name hospital --capcode 2 \"All staff\""},
};
// The count follows from the array, so a new row is found by every loop without a change here.
const int COMMAND_COUNT = sizeof COMMANDS / sizeof COMMANDS[0];

// A row with a value name makes parse() take the next word as its value; the kind then tells which
// member receives it. Such a row needs a refused text, because take_option() builds its message
// from it. The flag has to appear in the options of at least one command in COMMANDS, or check()
// refuses the option everywhere; --help and --version are exempt, as parse() answers them itself.
// Parentheses at the start of a description are read by option_what().
const OPTION OPTIONS[] = {
    {.name = "--port",
     .value = "N",
     .flag = OPTION_PORT,
     .what = "talk to the programmer on COMN (1 to 4), not on the setup's I/O port",
     .kind = TAKES_DIGIT,
     .lowest = 1,
     .highest = 4,
     .refused = "--port takes a port number 1 to 4",
     .number = &COMMAND_OPTIONS::port},
    {.name = "--verify",
     .flag = OPTION_VERIFY,
     .what = "(program, run, replace) read each pager back and compare what was programmed",
     .on = &COMMAND_OPTIONS::verify},
    {.name = "--quiet",
     .alias = "-q",
     .flag = OPTION_QUIET,
     .what = "tell nothing but failures",
     .on = &COMMAND_OPTIONS::quiet},
    {.name = "--overwrite",
     .flag = OPTION_OVERWRITE,
     .what = "(program, run --read-first, replace) program a pager that holds another "
             "operator's configuration",
     .on = &COMMAND_OPTIONS::overwrite},
    {.name = "--same-pager",
     .flag = OPTION_SAME_PAGER,
     .what = "(program) the pager in the programmer is the one the register gives its "
             "capcodes to: program it again",
     .on = &COMMAND_OPTIONS::same_pager},
    {.name = "--count",
     .value = "N",
     .flag = OPTION_PAGERS,
     .what = "(run) N pagers; without it, until q or the input ends; (who --free) N "
             "capcodes, 10 unless given",
     .kind = TAKES_NUMBER,
     .lowest = 1,
     .highest = 999999999,
     .refused = "--count takes a number of pagers, 1 or more",
     .number = &COMMAND_OPTIONS::count},
    {.name = "--step",
     .value = "S",
     .flag = OPTION_STEP,
     .what = "(run) advance the capcodes by S (a multiple of 8, 8 unless given) a pager",
     .kind = TAKES_OWN,
     .refused = "--step takes a multiple of 8 (8, 16, 24, ...), so that the capcodes keep their "
                "frame",
     .take = cli::take_step},
    {.name = "--advance",
     .value = "LIST",
     .flag = OPTION_ADVANCE,
     .what = "(run) the capcodes that advance, 1 to 6 (1 unless given): 1,2",
     .kind = TAKES_OWN,
     .refused = "--advance takes a list of capcodes 1 to 6, 1,2 say",
     .take = cli::take_advance},
    {.name = "--serial",
     .value = "FIRST",
     .flag = OPTION_SERIAL,
     .what = "(run) serial numbers for the log and labels, from FIRST (up to 6 digits); "
             "(program) the pager's serial number; (label, who) the register's pager of serial "
             "number FIRST; (replace) the spare's serial number; (pagers) only the pagers with "
             "serial numbers FROM-TO, or one",
     .kind = TAKES_OWN,
     .refused = "--serial takes the first serial number, 1 to 6 digits",
     .take = cli::take_serial},
    {.name = "--serial-step",
     .value = "K",
     .flag = OPTION_SERIAL_STEP,
     .what = "(run) advance the serial number by K (1 unless given) a pager",
     .kind = TAKES_NUMBER,
     .lowest = 1,
     .highest = 999999,
     .refused = "--serial-step takes a number 1 to 999999",
     .number = &COMMAND_OPTIONS::serial_step},
    {.name = "--resume",
     .flag = OPTION_RESUME,
     .what = "(run) go on where the run of data/NAME.run ended, with its settings; with "
             "--count, to that count"},
    {.name = "--reuse-unknown",
     .flag = OPTION_REUSE_UNKNOWN,
     .what = "(run --resume) give again the capcode of a pager during which the run stopped",
     .on = &COMMAND_OPTIONS::reuse_unknown},
    {.name = "--status",
     .flag = OPTION_STATUS,
     .what = "(run) tell where the run of data/NAME.run stands: its next pager, counts, the last"},
    {.name = "--individual",
     .value = "LIST",
     .flag = OPTION_INDIVIDUAL,
     .what = "(roles) the capcodes 1 to 6 that are each pager's own (1,3 say), or none",
     .kind = TAKES_OWN,
     .refused = "--individual takes a list of capcodes 1 to 6, 1,3 say, or none",
     .take = cli::take_individual},
    {.name = "--capcodes",
     .value = "FILE",
     .flag = OPTION_CAPCODES,
     .what = "(run) a pager for each row of the CSV FILE: capcode, and perhaps name, serial",
     .kind = TAKES_FILE,
     .refused = "--capcodes takes the customer's list of pagers, a CSV file",
     .file = &COMMAND_OPTIONS::capcodes_file},
    {.name = "--skip-bad",
     .flag = OPTION_SKIP_BAD,
     .what = "(run --capcodes) leave out the rows at fault and program the others",
     .on = &COMMAND_OPTIONS::skip_bad},
    {.name = "--customer",
     .value = "TEXT",
     .flag = OPTION_CUSTOMER,
     .what = "(name) the customer line of the record's labels, \"\" to clear it",
     .kind = TAKES_OWN,
     .refused = "--customer takes the customer's line, \"\" to clear it",
     .take = cli::take_customer},
    {.name = "--read-first",
     .flag = OPTION_READ_FIRST,
     .what = "(run) read and keep each pager first; refuse another operator's, or one pager twice",
     .on = &COMMAND_OPTIONS::read_first},
    {.name = "--capcode",
     .value = "N",
     .flag = OPTION_CAPCODE,
     .what = "(log) only the pagers given capcode N; (label) the label of the pager that "
             "holds it; (name) capcode N (1 to 6) of the record",
     .kind = TAKES_NUMBER,
     .lowest = 0,
     .highest = 2097151,
     .refused = "--capcode takes a capcode 0 to 2097151",
     .number = &COMMAND_OPTIONS::capcode},
    {.name = "--record",
     .value = "NAME",
     .flag = OPTION_RECORD,
     .what = "(log) only the exchanges of record NAME",
     .kind = TAKES_NAME,
     .refused = "--record takes a record NAME",
     .text = &COMMAND_OPTIONS::record},
    {.name = "--since",
     .value = "DATE",
     .flag = OPTION_SINCE,
     .what = "(log) only the exchanges since DATE (2026-12-25, or 2026-12-25T11:50); "
             "(pagers) only the pagers programmed since DATE",
     .kind = TAKES_DATE,
     .refused = "--since takes a date, 2026-12-25, or a time, 2026-12-25T11:50",
     .text = &COMMAND_OPTIONS::since},
    {.name = "--free",
     .value = "FROM",
     .flag = OPTION_FREE,
     .what = "(who) the next free individual capcodes from FROM up, in FROM's frame",
     .kind = TAKES_NUMBER,
     .lowest = 0,
     .highest = 2097151,
     .refused = "--free takes a capcode 0 to 2097151",
     .number = &COMMAND_OPTIONS::free_from},
    {.name = "--out",
     .value = "FILE",
     .flag = OPTION_OUT,
     .what = "(label) write the printer's bytes to FILE (- for standard output; FILE.pdf: the "
             "page a queue with a driver gets), not print",
     .kind = TAKES_FILE,
     .refused = "--out takes the file for the label's bytes, - for standard output",
     .file = &COMMAND_OPTIONS::out_file},
    {.name = "--run",
     .value = "NAME",
     .flag = OPTION_RUN,
     .what = "(pagers) only the pagers of record NAME's run, in the order of their places",
     .kind = TAKES_NAME,
     .refused = "--run takes a record NAME",
     .text = &COMMAND_OPTIONS::run},
    {.name = "--until",
     .value = "DATE",
     .flag = OPTION_UNTIL,
     .what = "(pagers) only the pagers programmed up to DATE, that day too",
     .kind = TAKES_DATE,
     .refused = "--until takes a date, 2026-12-25, or a time, 2026-12-25T11:50",
     .text = &COMMAND_OPTIONS::until},
    {.name = "--wide",
     .flag = OPTION_WIDE,
     .what = "(log, pagers, list, who) every column on a terminal, not the 80 columns read first",
     .on = &COMMAND_OPTIONS::wide},
    {.name = "--csv",
     .flag = OPTION_CSV,
     .what = "(log, pagers, list, who) CSV, as to a file or a pipe, on a terminal too",
     .on = &COMMAND_OPTIONS::csv},
    {.name = "--image",
     .value = "FILE",
     .flag = OPTION_IMAGE,
     .kind = TAKES_FILE,
     .refused = "--image takes the image file",
     .file = &COMMAND_OPTIONS::image},
    {.name = "--help", .alias = "-h", .flag = OPTION_HELP},
    {.name = "--version", .flag = OPTION_VERSION},
};
const int OPTION_COUNT = sizeof OPTIONS / sizeof OPTIONS[0];

// The streams are set before anything is parsed because parse() itself prints help, the version
// and errors. output_error is cleared and the options are built anew on each call, so nothing from
// an earlier call in the same process carries over.
int command_line(int argc, char **argv, FILE *out_stream, FILE *err_stream, FILE *in_stream) {
    cli::out = out_stream;
    cli::err = err_stream;
    cli::in = in_stream;
    cli::output_error = 0;
    COMMAND_OPTIONS o;
    unsigned given = 0;
    int status = 0;
    // The order is fixed by the &&: check() reads o.command, which only a successful parse() is
    // sure to have set. When either fails, status already holds the result and no handler runs.
    if (cli::parse(argc, argv, o, given, status) && cli::check(o, given, status)) {
        // A signal that ends a command (SIGQUIT, say, or SIGTERM outside an
        // exchange) gives the programmer's serial line back first, as the
        // full-screen program does: the next run finds it as this one did.
        fatal_signals_catch(nullptr);
        status = o.command->run(o);
        fatal_signals_release();
    }
    // This is reached on every path, so the output of --help and --version is also flushed and
    // checked: help sent to a full disk ends with EXIT_OUTPUT, not 0.
    return cli::output_written(status);
}
