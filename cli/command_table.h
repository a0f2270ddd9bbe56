#pragma once
// The exit statuses of the commands, and the table of the commands and their
// options that the command line is made from (the table itself is in
// cli/command_line.cpp).
#include <string>

// Exit statuses besides an exchange's result code (0 success, 1 to 5): a
// refused configuration, a pager not programmed over, and the sysexits.h
// values for the rest.
enum : int {
    EXIT_REFUSED = 6,         // the configuration is not the operator's own, or holds a
                              // setting outside its choices
    EXIT_FOREIGN_PAGER = 7,   // the pager holds another operator's configuration, which is
                              // not programmed over without --overwrite
    EXIT_CAPCODE_HELD = 8,    // an individual capcode to be programmed is another pager's in
                              // the register: nothing was sent
    EXIT_DIFFERS = 9,         // diff: the pager differs from the record
    EXIT_USAGE = 64,          // the command line is wrong
    EXIT_NOTHING_USABLE = 65, // a record from which no key was taken, an image not 128 bytes
    EXIT_MISSING = 66,        // no such record or image
    EXIT_UNAVAILABLE = 69, // the label did not come out of its printer, or its page was not drawn
    EXIT_NOT_SAVED = 73,   // a record, a kept copy or the register could not be written
    EXIT_OUTPUT = 74,      // what the command prints could not be written
    EXIT_CANNOT_READ = 77, // a record, an image, the setup or the register is there but
                           // cannot be read
    EXIT_CONFIG = 78,      // the setup's printer 1 is no model that a label is made for
};

// The command table: every command with the operand it takes, the options
// it allows, its usage lines, its handler and an example; and every option.
// The usage text, the help of each command, --help, the argument checks and
// the dispatch all come from these.
struct COMMAND_OPTIONS;
enum OPERAND : unsigned char {
    NO_OPERAND,    // ports, log
    RECORD_NAME,   // a record NAME
    IMAGE_FILE,    // an IMAGE file
    CAPCODE_ASKED, // who: a capcode N, unless --serial or --free says what is asked
    PAGER_SERIAL,  // return, replace: a pager's serial number S
    RECORD_OR_ALL, // pagers: a record NAME, or none
    NAME_PATTERN,  // list: a pattern of record names, or none
    COMMAND_WORD,  // help: a COMMAND, or none for the whole usage
};
enum OPTION_FLAG : unsigned {
    OPTION_PORT = 1,              // --port N
    OPTION_VERIFY = 2,            // --verify
    OPTION_IMAGE = 4,             // --image FILE, in place of the operand
    OPTION_QUIET = 8,             // --quiet
    OPTION_HELP = 16,             // -h, --help: the usage, whatever else is given
    OPTION_VERSION = 32,          // --version
    OPTION_CAPCODE = 64,          // --capcode N
    OPTION_RECORD = 128,          // --record NAME
    OPTION_SINCE = 256,           // --since DATE
    OPTION_PAGERS = 512,          // --count N
    OPTION_STEP = 1024,           // --step S
    OPTION_ADVANCE = 2048,        // --advance LIST
    OPTION_SERIAL = 4096,         // --serial FIRST
    OPTION_SERIAL_STEP = 8192,    // --serial-step K
    OPTION_RESUME = 16384,        // --resume
    OPTION_REUSE_UNKNOWN = 32768, // --reuse-unknown
    OPTION_OUT = 65536,           // --out FILE
    OPTION_OVERWRITE = 131072,    // --overwrite
    OPTION_READ_FIRST = 262144,   // --read-first
    OPTION_FREE = 524288,         // --free FROM
    OPTION_INDIVIDUAL = 1048576,  // --individual LIST
    OPTION_STATUS = 2097152,      // --status
    OPTION_SAME_PAGER = 4194304,  // --same-pager
    OPTION_RUN = 1u << 23,        // --run NAME
    OPTION_UNTIL = 1u << 24,      // --until DATE
    OPTION_WIDE = 1u << 25,       // --wide
    OPTION_CSV = 1u << 26,        // --csv
    OPTION_CUSTOMER = 1u << 27,   // --customer TEXT
    OPTION_CAPCODES = 1u << 28,   // --capcodes FILE
    OPTION_SKIP_BAD = 1u << 29,   // --skip-bad
};
// The options that set up a new run; a resumed run keeps its own, but for
// --count, which extends it.
const unsigned RUN_SETTINGS = OPTION_PAGERS | OPTION_STEP | OPTION_ADVANCE | OPTION_SERIAL |
                              OPTION_SERIAL_STEP | OPTION_VERIFY;
struct COMMAND {
    const char *name;
    OPERAND operand;
    unsigned options;     // the OPTION_FLAGs it allows
    const char *usage[3]; // what follows "norvak " on its usage lines
    const char *what[3];  // what each usage line does
    int (*run)(const COMMAND_OPTIONS &);
    const char *example = nullptr; // what follows "norvak " in its help's example
};
// How an option's value is taken: what it must be, and which member of
// COMMAND_OPTIONS it goes into.
enum OPTION_KIND : unsigned char {
    TAKES_NOTHING, // a switch: sets `on`, if it names one
    TAKES_NUMBER,  // a decimal number from lowest to highest, into `number`
    TAKES_DIGIT,   // one digit from lowest to highest, into `number`
    TAKES_NAME,    // a record NAME, as the record's name, into `text`
    TAKES_DATE,    // YYYY-MM-DD, perhaps a time after a T (2026-12-25T11:50), into `text`
    TAKES_FILE,    // a file: any text but an empty one, into `file`
    TAKES_OWN,     // as its `take` says, which sets what it gives
};
// An option's row: its names, its line in the usage, and how its value is
// taken, what is told when the value is not one it takes ("norvak: " before
// it; a record NAME that is none is quoted after it) and where it goes. A
// new option is its row in OPTIONS, its flag and the member it fills: the
// parsing takes every row the same way.
struct OPTION {
    const char *name = nullptr;  // --port
    const char *alias = nullptr; // -q, or none
    const char *value = nullptr; // N, or none for a switch
    unsigned flag = 0;
    const char *what = nullptr; // for the usage's list of options; none: not listed there
    OPTION_KIND kind = TAKES_NOTHING;
    long lowest = 0, highest = 0;  // TAKES_NUMBER, TAKES_DIGIT
    const char *refused = nullptr; // the usage error for a value it does not take
    bool COMMAND_OPTIONS::*on = nullptr;
    long COMMAND_OPTIONS::*number = nullptr;
    std::string COMMAND_OPTIONS::*text = nullptr;
    const char *COMMAND_OPTIONS::*file = nullptr;
    bool (*take)(const char *value, COMMAND_OPTIONS &o) = nullptr; // false: not a value it takes
};
extern const COMMAND COMMANDS[];
extern const int COMMAND_COUNT;
extern const OPTION OPTIONS[];
extern const int OPTION_COUNT;
