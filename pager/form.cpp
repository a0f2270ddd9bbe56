// The editor form: the whole pager configuration on one window of 53 fields,
// moved through with the arrow keys and changed in place one key at a time,
// with load, save, read from a pager and program a pager. The six capcodes
// are kept in one POCSAG frame, the frame of the capcode just left.
#include "base/host.h"
#include "image/convert.h"
#include "image/vem.h"
#include "link/vem_io.h"
#include "pager/edit.h"
#include "pager/pager_image.h"
#include "records/fixed_text.h"
#include "records/pager_info.h"
#include "records/readers.h"
#include "runs/production_run.h"
#include "ui/edit.h"
#include "ui/get_key.h"
#include "ui/utils.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int8u MY_PAGER;

namespace {

// The form's field texts, FORM_TEXTS of pager/edit.h, spaces until the form
// opens; the window's lines show them.
FORM_TEXTS form = {
    .security = "     ",
    .frequency = "        ",
    .message = {"            ", "            ", "            "},
    .user_message = {"        ", "        ", "        ", "        ", "        "},
    .capcode = {"       ", "       ", "       ", "       ", "       ", "       "},
    .capcode_on = {" ", " ", " ", " ", " ", " "},
    .function = {{"   ", "   ", "   ", "   "},
                 {"   ", "   ", "   ", "   "},
                 {"   ", "   ", "   ", "   "},
                 {"   ", "   ", "   ", "   "},
                 {"   ", "   ", "   ", "   "},
                 {"   ", "   ", "   ", "   "}},
    .out_of_range = "   ",
    .error_indicator = "   ",
    .baud_rate = "    ",
    .number_of_beep = "      ",
    .pocsag_logic = "        ",
    .alarm_time = "  ",
    .user_msg_code = " ",
    .frame = {" ", " ", " ", " ", " ", " "},
    .out_of_range_edited = 0,
};
auto &security_text = form.security;
auto &frequency_text = form.frequency;
auto &message_text = form.message;
auto &user_message_text = form.user_message;
auto &capcode_text = form.capcode;
auto &capcode_on_text = form.capcode_on;
auto &function_text = form.function;
auto &out_of_range_text = form.out_of_range;
auto &error_indicator_text = form.error_indicator;
auto &baud_rate_text = form.baud_rate;
auto &number_of_beep_text = form.number_of_beep;
auto &pocsag_logic_text = form.pocsag_logic;
auto &alarm_time_text = form.alarm_time;
auto &user_msg_code_text = form.user_msg_code;
auto &frame_text = form.frame;

// The labels; their brackets frame the fields.
char security_label[] = "Security Code [     ]             Frequency [        ] mhz";
char turn_on_label[] = "1:[            ]        2:[            ]        3:[            ]";
char user_label[] = "1:[        ] 2:[        ] 3:[        ] 4:[        ] 5:[        ]";
char capcode_label[6][65] = {
    "CAPCODE 1: [       ][ ]   [ ]      [   ]   [   ]   [   ]   [   ]",
    "CAPCODE 2: [       ][ ]   [ ]      [   ]   [   ]   [   ]   [   ]",
    "CAPCODE 3: [       ][ ]   [ ]      [   ]   [   ]   [   ]   [   ]",
    "CAPCODE 4: [       ][ ]   [ ]      [   ]   [   ]   [   ]   [   ]",
    "CAPCODE 5: [       ][ ]   [ ]      [   ]   [   ]   [   ]   [   ]",
    "CAPCODE 6: [       ][ ]   [ ]      [   ]   [   ]   [   ]   [   ]",
};
char range_label[] = " OUT OF RANGE [   ]               ERROR INDICATOR  [   ]";
char baud_label[] = "    BAUD RATE [    ]                    BEEP MODE  [      ] ";
char logic_label[] = " POCSAG LOGIC [        ]               ALARM TIME  [  ] sec ";
char code_label[] = "USER MSG.CODE [ ] ";

// Double-line separators as wide as the window, joining its side frames,
// with captions over the columns they name.
#define H1 "\xCD"
#define H3 H1 H1 H1
#define H7 H3 H3 H1
#define H8 H7 H1
#define H10 H8 H1 H1
#define H13 H10 H3
char turn_on_separator[] = "\xCC" H1 "TURN" H1 "ON" H1 "MESSAGE" H10 H10 H10 H10 H10 "\xB9";
char user_separator[] = "\xCC" H1 "USER" H1 "MESSAGE" H10 H10 H10 H10 H10 H3 "\xB9";
char capcode_separator[] = "\xCC" H13 "CAPCODE" H8 "ON" H8 "A" H7 "B" H7 "C" H7 "D" H3 "\xB9";
char bottom_separator[] = "\xCC" H10 H10 H10 H10 H10 H10 H3 H3 "\xB9";
#undef H13
#undef H10
#undef H8
#undef H7
#undef H3
#undef H1
static_assert(sizeof turn_on_separator == 69 && sizeof user_separator == 69);
static_assert(sizeof capcode_separator == 69 && sizeof bottom_separator == 69);

#define FIELD(x, y, text, help)                                                                    \
    { x, y, 0x0F, text, help }
#define CAPCODE_FIELDS(i)                                                                          \
    FIELD(7 + i, 14, capcode_text[i], "2_5.hlp"), FIELD(7 + i, 29, capcode_on_text[i], "2_6.hlp"), \
        FIELD(7 + i, 38, function_text[i][0], "2_7.hlp"),                                          \
        FIELD(7 + i, 46, function_text[i][1], "2_7.hlp"),                                          \
        FIELD(7 + i, 54, function_text[i][2], "2_7.hlp"),                                          \
        FIELD(7 + i, 62, function_text[i][3], "2_7.hlp")
#define LABEL(x, y, text)                                                                          \
    { x, y, 0x0F, text, nullptr }
#define FRAME_CELL(i)                                                                              \
    { 7 + i, 23, 0x0E, frame_text[i], nullptr }

// Lines 0 to 52 are the fields, 53 to 69 the labels, 70 to 75 the frame cells.
ELEMENT menu2_lines[76] = {
    FIELD(1, 17, security_text, "2_1.hlp"),
    FIELD(1, 47, frequency_text, "2_2.hlp"),
    FIELD(3, 5, message_text[0], "2_3.hlp"),
    FIELD(3, 29, message_text[1], "2_3.hlp"),
    FIELD(3, 53, message_text[2], "2_3.hlp"),
    FIELD(5, 5, user_message_text[0], "2_4.hlp"),
    FIELD(5, 18, user_message_text[1], "2_4.hlp"),
    FIELD(5, 31, user_message_text[2], "2_4.hlp"),
    FIELD(5, 44, user_message_text[3], "2_4.hlp"),
    FIELD(5, 57, user_message_text[4], "2_4.hlp"),
    CAPCODE_FIELDS(0),
    CAPCODE_FIELDS(1),
    CAPCODE_FIELDS(2),
    CAPCODE_FIELDS(3),
    CAPCODE_FIELDS(4),
    CAPCODE_FIELDS(5),
    FIELD(14, 17, out_of_range_text, "2_10.hlp"),
    FIELD(14, 54, error_indicator_text, "2_9.hlp"),
    FIELD(15, 17, baud_rate_text, "2_8.hlp"),
    FIELD(15, 54, number_of_beep_text, "2_13.hlp"),
    FIELD(16, 17, pocsag_logic_text, "2_12.hlp"),
    FIELD(16, 54, alarm_time_text, "2_11.hlp"),
    FIELD(17, 17, user_msg_code_text, "2_14.hlp"),
    LABEL(1, 2, security_label),
    LABEL(2, 0, turn_on_separator),
    LABEL(3, 2, turn_on_label),
    LABEL(4, 0, user_separator),
    LABEL(5, 2, user_label),
    LABEL(6, 0, capcode_separator),
    LABEL(7, 2, capcode_label[0]),
    LABEL(8, 2, capcode_label[1]),
    LABEL(9, 2, capcode_label[2]),
    LABEL(10, 2, capcode_label[3]),
    LABEL(11, 2, capcode_label[4]),
    LABEL(12, 2, capcode_label[5]),
    LABEL(13, 0, bottom_separator),
    LABEL(14, 2, range_label),
    LABEL(15, 2, baud_label),
    LABEL(16, 2, logic_label),
    LABEL(17, 2, code_label),
    FRAME_CELL(0),
    FRAME_CELL(1),
    FRAME_CELL(2),
    FRAME_CELL(3),
    FRAME_CELL(4),
    FRAME_CELL(5),
};
#undef FRAME_CELL
#undef LABEL
#undef CAPCODE_FIELDS
#undef FIELD

const int8u FIELD_COUNT = 53;

// "Edit - {" and "}" around a file name of up to 40 characters: every name
// the prompt can return is shown whole.
char title[50] = "EDIT -                                           ";
static_assert(sizeof "Edit - {}" - 1 + 40 < sizeof title);

MENU menu2 = {
    .x1 = 4,
    .y1 = 7,
    .x2 = 22,
    .y2 = 74,
    .mode = 0x0F,
    .frame = 1,
    .title = title,
    .title_mode = 0x0E,
    .lines = menu2_lines,
    .size = 76,
    .pop_up_buffer = nullptr,
    .help_line = "[F1] General Help  [F2] Help   [F3] Load  [F4] Save  [F5] Read  [F6] Write",
    .menu_help = "2.hlp",
};

// Spaces as wide as fields 0 to 9, drawn over a message field to wipe the
// cells of its old text before it is drawn again.
char blank_5[] = "     ";
char blank_8[] = "        ";
char blank_12[] = "            ";
ELEMENT blank_lines[10] = {
    {1, 17, 0x0F, blank_5, "2_1.hlp"},  {1, 47, 0x0F, blank_8, "2_2.hlp"},
    {3, 5, 0x0F, blank_12, "2_3.hlp"},  {3, 29, 0x0F, blank_12, "2_3.hlp"},
    {3, 53, 0x0F, blank_12, "2_3.hlp"}, {5, 5, 0x0F, blank_8, "2_4.hlp"},
    {5, 18, 0x0F, blank_8, "2_4.hlp"},  {5, 31, 0x0F, blank_8, "2_4.hlp"},
    {5, 44, 0x0F, blank_8, "2_4.hlp"},  {5, 57, 0x0F, blank_8, "2_4.hlp"},
};

const char *const CHECK_LIST[2] = {" ", "\xFB"};
const char *const ON_OFF_LIST[2] = {"ON ", "OFF"};
const char *const BAUD_LIST[2] = {"1200", "2400"};
const char *const LOGIC_LIST[2] = {"NORMAL  ", "INVERTED"};
const char *const BEEP_LIST[2] = {"TEST  ", "NORMAL"};
const char *const ALARM_LIST[2] = {"10", "20"};

// The field that Up and Down move to from each field.
const int8u UP_MAP[53] = {
    52, 52, 0,  0,  0,  2,  2,  2,  2,  2,  5,  5,  5,  5,  5,  5,  10, 11,
    12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
    30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 40, 46, 47, 48, 49, 50,
};
const int8u DOWN_MAP[53] = {
    2,  2,  5,  5,  5,  10, 10, 10, 10, 10, 16, 17, 18, 19, 20, 21, 22, 23,
    24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41,
    42, 43, 44, 45, 46, 46, 46, 46, 46, 46, 48, 49, 50, 51, 52, 52, 0,
};

const int32 LOWEST_CAPCODE = 8;
const int32 HIGHEST_CAPCODE = 2097151;

void draw(int8u field, int8u status) {
    show_line(&menu2, &menu2_lines[field], status);
}

void draw_normal(int8u field) {
    draw(field, 0);
}

// Fields 0 to 52, drawn again over the labels' bracketed blanks.
void open_form() {
    show_menu(&menu2);
    for (int8u field = 0; field < FIELD_COUNT; ++field)
        draw(field, 0);
}

void reopen_form() {
    pop_menu(&menu2);
    open_form();
}

void write_title() {
    std::snprintf(title, sizeof title, "Edit - {%.40s}", file_name);
}

// A capcode as seven digits with leading zeros.
void set_capcode(char *to, std::size_t size, int32u capcode) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%07lu", (unsigned long)capcode);
    copy_fixed(to, size, digits);
}

// A capcode below 8, or one that no capcode can be (a negative number or one
// beyond 21 bits, from a hand-edited file), is an unused place.
bool used_capcode(int32 value) {
    return value >= LOWEST_CAPCODE && value <= HIGHEST_CAPCODE;
}

// The widest text the key-help row shows whole.
const std::size_t ROW_WIDTH = 78;

// What the capcode check on leaving a capcode moved, told on the key-help
// row until the next key: the customer's numbers are not changed unseen.
std::string moved_capcodes;

// A capcode's text as it stood: one from a hand-edited file may hold any
// byte, which the row shows as '?'.
std::string shown_capcode(const char *text) {
    std::string out = text;
    for (char &c : out)
        if ((unsigned char)c < 32 || c == 127) c = '?';
    return out;
}

// The capcodes whose texts changed, with the old and the new values;
// capcodes that changed alike are told together: "Capcodes 1
// 1000000>1000003, 3,5,6 0000008>0000011". What does not fit in the row
// ends in "...". Empty when none changed.
std::string moved_text(const char before[6][8], const char after[6][8]) {
    auto changed = [&](int i) { return std::strcmp(before[i], after[i]) != 0; };
    std::vector<std::string> groups;
    int count = 0;
    bool told[6] = {};
    for (int i = 0; i < 6; ++i) {
        if (!changed(i) || told[i]) continue;
        std::string which = std::to_string(i + 1);
        for (int j = i + 1; j < 6; ++j)
            if (changed(j) && !told[j] && std::strcmp(before[j], before[i]) == 0 &&
                std::strcmp(after[j], after[i]) == 0) {
                which += "," + std::to_string(j + 1);
                told[j] = true;
                ++count;
            }
        ++count;
        groups.push_back(which + " " + shown_capcode(before[i]) + ">" + shown_capcode(after[i]));
    }
    if (groups.empty()) return "";
    const std::string more = ", ...";
    std::string text = count == 1 ? "Capcode " : "Capcodes ";
    for (std::size_t g = 0; g < groups.size(); ++g) {
        std::string part = (g ? ", " : "") + groups[g];
        bool last = g + 1 == groups.size();
        if (text.size() + part.size() + (last ? 0 : more.size()) > ROW_WIDTH) {
            text += more;
            break;
        }
        text += part;
    }
    return text;
}

// On leaving a capcode: the capcode rule, and what it moved for the row.
void capcode_check(int8 selection) {
    if (!capcode_selection(selection)) return;
    char before[6][8];
    std::memcpy(before, form.capcode, sizeof before);
    check_capcode(int8u(selection));
    moved_capcodes = moved_text(before, form.capcode);
}

// Before the form's read is saved under a name: the record file there, kept
// beside the read in data\reads, since the save's backup is written over by
// the next save. kept gets the copy's name, empty when there was no record
// (or the form holds no read). False when the record is there and could not
// be kept: the tone and the window tell it, and the read is not saved.
bool keep_record_under(const char *name, std::string &kept) {
    kept.clear();
    if (!holds_read()) return true;
    if (keep_record_copy(pager_record_file(name).c_str(), read_kept(), kept) != RECORD_COPY_FAILED)
        return true;
    alert(0);
    tell_message("Record Not Kept, Read Not Saved !");
    return false;
}

// After a save of the read over a record: where the record is kept. The
// window's line holds the copy's name, not its folder as well.
void tell_record_kept(const std::string &kept) {
    if (kept.empty()) return;
    std::size_t folder = kept.rfind('\\');
    tell_message("Old Record Kept In data/reads As",
                 kept.substr(folder == std::string::npos ? 0 : folder + 1).c_str());
}

// A save that the record layer refused for a reason of its own is told in
// the message window (its tone has sounded); other failures are the tone's.
bool saved(bool done) {
    const RECORD_SAVE &save = last_pager_save();
    if (!done && save.changed) tell_message("Record Changed On Disk !");
    if (!done && save.unreadable) tell_message("Record File Unreadable !");
    return done;
}

// The record as the fields hold it, saved under the current name. True when
// it is safely on disk.
bool save_record() {
    put_pager_info();
    std::string kept;
    if (!keep_record_under(file_name, kept) || !saved(write_pager(file_name))) return false;
    tell_record_kept(kept);
    return true;
}

// The prompt offers the current name; typing into it is no edit of the
// record, so the change mark comes back as it was. An empty name names no
// file and counts as a cancel, with the refusal tone.
int ask_file_name(char *name) {
    std::strcpy(name, file_name);
    int8u status = DATA_STATUS;
    int accepted = get_file_name(name);
    DATA_STATUS = status;
    if (accepted && name[0] == 0) {
        alert(0);
        accepted = 0;
    }
    return accepted;
}

// A record that could not be saved is not replaced: the change mark stays
// set and nothing is loaded.
void load(int8 selection) {
    capcode_check(selection);
    if (DATA_STATUS != 0 && !save_record()) return;
    DATA_STATUS = 0;
    char name[sizeof file_name];
    if (ask_file_name(name)) {
        std::strcpy(file_name, name);
        read_pager(file_name);
        moved_capcodes.clear(); // of the record no longer shown
        pop_menu(&menu2);
        write_title();
        get_pager_info();
        open_form();
    }
    check_capcode(10);
}

// After a failed save the record keeps its name and its change mark.
void save(int8 selection) {
    capcode_check(selection);
    char name[sizeof file_name];
    if (!ask_file_name(name)) return;
    if (DATA_STATUS != 0) put_pager_info();
    std::string kept;
    if (!keep_record_under(name, kept) || !saved(write_pager(name))) return;
    std::strcpy(file_name, name);
    DATA_STATUS = 0;
    write_title();
    get_pager_info();
    reopen_form();
    tell_record_kept(kept);
}

// A failed read leaves only part of the pager's bytes in the image, or none:
// the record, the form and the image stay as they were before it. True when
// the pager was read.
bool read(int8 selection) {
    capcode_check(selection);
    if (DATA_STATUS != 0 && !save_record()) return false;
    DATA_STATUS = 0;
    int8u before[sizeof data];
    std::memcpy(before, data, sizeof data);
    bool done = read_vem_pager() == VEM_SUCCESS;
    if (done) {
        // The pager's bytes as read, those no field holds among them, are
        // kept whatever becomes of the record; a copy that cannot be made
        // is told by the tone, as any file that cannot be written.
        char kept[120] = "";
        if (!keep_read_copy(data, kept, sizeof kept)) alert(0);
        take_read(kept);
        moved_capcodes.clear(); // of the record no longer shown
        data_to_pager_info();
        get_pager_info();
        reopen_form();
    } else {
        std::memcpy(data, before, sizeof data);
    }
    check_capcode(10);
    return done;
}

// A setting that holds none of its choices (from a record file: the lists
// offer only choices) would reach the pager as another choice. The first
// such setting is told with its value, with the tone, and nothing is sent.
// True when every setting is a choice.
bool settings_are_choices() {
    std::vector<NOT_A_CHOICE> outside = settings_outside_choices(pager_info);
    if (outside.empty()) return true;
    const NOT_A_CHOICE &first = outside[0];
    std::string field = first.label;
    if (first.capcode >= 0) field = "CAPCODE " + std::to_string(first.capcode + 1) + " " + field;
    alert(0);
    tell_message((field + " Not A Choice !").c_str(), ("It Holds [" + first.value + "]").c_str());
    return false;
}

// What F6 and F7 check before anything is sent. A configuration that is not
// the operator's own is refused when it is programmed; its edits are
// neither saved nor forgotten, so leaving the form saves them as it would
// have without F6. A record that could not be saved keeps its change mark;
// the pager is still programmed from it. True when it may be programmed.
bool ready_to_program(int8 selection) {
    capcode_check(selection);
    if (MY_PAGER == 1 && DATA_STATUS != 0 && save_record()) DATA_STATUS = 0;
    return MY_PAGER != 1 || settings_are_choices();
}

// True when the pager was programmed.
bool program(int8 selection) {
    if (!ready_to_program(selection)) return false;
    pager_info_to_data();
    return write_vem_pager();
}

// A refusal of F7 in the window, with the tone; nothing was sent.
void refuse_run_step(const std::string &text, const std::string &second) {
    alert(0);
    tell_message(text.c_str(), second.c_str());
}

// What F7's one step of the record's run keeps while the run calls it back.
struct RUN_STEP {
    bool asked = false;
    RUN_OUTCOME outcome = PAGER_NONE;
};

RUN_ANSWER program_once(void *caller, const RUN_INFO &, const RUN_PAGER &) {
    RUN_STEP &step = *static_cast<RUN_STEP *>(caller);
    if (step.asked) return ANSWER_END;
    step.asked = true;
    return ANSWER_PROGRAM;
}

PAGER_PROGRAMMING program_run_place(void *, const RUN_INFO &, const RUN_PAGER &pager) {
    PAGER_PROGRAMMING programming;
    programming.result = write_run_pager(pager, programming.partly);
    return programming;
}

void run_place_done(void *caller, const RUN_INFO &, const RUN_PAGER &pager) {
    static_cast<RUN_STEP *>(caller)->outcome = pager.outcome;
    if (pager.log_error) tell_log_unwritten(pager.log_error);
}

// F7 on a record that has a run (data\NAME.run): the pager of the run's next
// place, its place taken on disk before any byte goes and the run moved on
// after it, as `norvak run` goes on; the record stays the run's first pager.
// A run file that cannot be read or holds no sound run is refused, as is a
// run that is finished or cannot give another pager: the window says why,
// nothing is sent. True when the pager was programmed; after is what the
// row tells after it.
bool program_run_pager(int8 selection, std::string &after) {
    if (!ready_to_program(selection) || !programmable()) return false;
    put_pager_info();
    RUN_INFO settings;
    run_defaults(settings);
    PRODUCTION_RUN r = begin_run(file_name, pager_info, settings, true, false);
    const RUN_INFO &run = r.run;
    if (r.stop == RUN_NO_REGISTER) {
        tell_no_register(r.why);
        return false;
    }
    if (r.stop == RUN_UNREADABLE) {
        refuse_run_step("Run File Cannot Be Read !", std::strerror(r.read.error));
        return false;
    }
    if (r.stop == RUN_UNUSABLE) {
        std::string line = r.check.line ? "Line " + std::to_string(r.check.line) + ": " : "";
        refuse_run_step("Run File Not Sound, Nothing Sent", line + r.check.why);
        return false;
    }
    if (r.stop == RUN_ADVANCES_OFF) {
        refuse_run_step("Run Advances Capcode " + std::to_string(r.capcode + 1) + ", Off Here !",
                        "Nothing Sent");
        return false;
    }
    if (r.unknown.log_error) tell_log_unwritten(r.unknown.log_error);
    if (r.stop == RUN_NOT_SAVED) {
        refuse_run_step("Run File Not Saved, Nothing Sent",
                        r.save.changed      ? "It Changed On Disk Meanwhile"
                        : r.save.unreadable ? "The File There Cannot Be Read"
                                            : std::strerror(r.save.error));
        return false;
    }
    if (run_finished(run)) {
        refuse_run_step("Run Of " + std::to_string(run.count) + " Pagers Is Finished !",
                        "Extend: run --resume --count N");
        return false;
    }
    RUN_STEP step;
    go_on_run(r, {&step, program_once, program_run_place, run_place_done});
    // The register may fail at the place after a pager programmed.
    if (r.stop == RUN_NO_REGISTER) {
        tell_no_register(r.why);
        return step.outcome == PAGER_PROGRAMMED;
    }
    if (r.stop == RUN_PAST_LAST_CAPCODE) {
        refuse_run_step("Capcodes Would Pass " + std::to_string(LAST_CAPCODE) + " !",
                        "Nothing Sent");
        return false;
    }
    if (r.stop == RUN_NOT_SAVED) {
        refuse_run_step("Run File Not Saved !", r.save_point == SAVE_TAKEN
                                                    ? "Nothing Sent"
                                                    : "Next F7 Skips This Pager's Place");
        return step.outcome == PAGER_PROGRAMMED;
    }
    if (step.outcome != PAGER_PROGRAMMED) return false;
    if (run_finished(run)) {
        after = ", run of " + std::to_string(run.count) + " finished";
    } else {
        // A customer's list run's next pager has the list's capcode.
        RUN_PAGER next = place_pager(r, run.next);
        if (next.fits && !next.capcodes.empty())
            after = ", next capcode " + next.capcodes.substr(0, next.capcodes.find(' '));
    }
    return true;
}

// F7: the pager programmed as F6 does, then the record made what the next
// pager gets: the capcodes moved on one place of a new run (capcode 1 by 8),
// saved and shown. A failure moves nothing. A record that has a run goes on
// with the run instead (program_run_pager). True when the pager was
// programmed; after is what the row tells after it: the first capcode that
// moved, nothing when none could (the tone tells it).
//
// A read on the form is no record: moving its capcodes on would save it over
// the record of its name, and the next F7 over that record's backup. It is
// refused, with what to do, and nothing changes.
bool program_and_advance(int8 selection, std::string &after) {
    after.clear();
    if (holds_read()) {
        alert(0);
        tell_message("F7 Programs A Record, Not A Read !", "Save It With F4 Or Load With F3");
        return false;
    }
    RUN_INFO run;
    if (read_run(run, file_name).file != RECORD_MISSING) return program_run_pager(selection, after);
    if (!program(selection)) return false;
    put_pager_info();
    NEXT_PAGER moved = next_pager(pager_info, run, 1);
    if (!moved.fits) {
        alert(0); // the next pager's capcode would pass the last one
        return true;
    }
    pager_info = moved.pager;
    DATA_STATUS = 1;
    if (saved(write_pager(file_name))) DATA_STATUS = 0;
    get_pager_info();
    reopen_form();
    if (moved.first >= 0)
        after = ", next capcode " + std::string(pager_info.capcode_info[moved.first].capcode);
    return true;
}

// A read or a programming that went through is told on the key-help row,
// with the time of day, until the next key: the operator sees it done
// without a window to close.
void tell_done(const char *what, const std::string &after = "") {
    std::string text = std::string(what) + " " + host_time_text("%H:%M:%S") + after;
    show_help_line(text.c_str());
}

// After a programming whose label did not come out: the row says so too.
std::string label_note() {
    return last_label_problem().empty() ? "" : ", label not printed";
}

void edit_field(int8 selection, int8u *edit, char *text, int8u k) {
    if (selection == 0) {
        if (MY_PAGER == 1)
            edit_number(edit, text, k, 0, 99999, "%05ld");
        else
            alert(0);
    } else if (selection == 1) {
        edit_frequency(edit, text, k);
    } else if (selection <= 4) {
        edit_text(edit, text, k, 12, PAGER_MESSAGE_CHARACTERS, 1);
        show_line(&menu2, &blank_lines[selection], 0);
    } else if (selection <= 9) {
        edit_text(edit, text, k, 8, PAGER_MESSAGE_CHARACTERS, 1);
        show_line(&menu2, &blank_lines[selection], 0);
    } else if (selection <= 45) {
        switch ((selection - 10) % 6) {
        case 0: edit_number(edit, text, k, LOWEST_CAPCODE, HIGHEST_CAPCODE, "%07ld"); break;
        case 1: scroll_list(text, k, CHECK_LIST, 2); break;
        default: scroll_list(text, k, ON_OFF_LIST, 2);
        }
    } else if (selection == 46) {
        // Every editor sets the change mark on a key it takes.
        int8u status = DATA_STATUS;
        DATA_STATUS = 0;
        scroll_list(text, k, ON_OFF_LIST, 2);
        if (DATA_STATUS != 0) form.out_of_range_edited = 1;
        DATA_STATUS |= status;
    } else if (selection == 47) {
        scroll_list(text, k, ON_OFF_LIST, 2);
    } else if (selection == 48) {
        scroll_list(text, k, BAUD_LIST, 2);
    } else if (selection == 49) {
        scroll_list(text, k, BEEP_LIST, 2);
    } else if (selection == 50) {
        scroll_list(text, k, LOGIC_LIST, 2);
    } else if (selection == 51) {
        scroll_list(text, k, ALARM_LIST, 2);
    } else {
        edit_text(edit, text, k, 1, USER_MSG_CODE_CHARACTERS, 1);
    }
}

} // namespace

ELEMENT *const EDIT_FORM_LINES = menu2_lines;

void texts_from_record(FORM_TEXTS &t, const PAGER_INFO &p, int8u my_pager) {
    if (my_pager)
        copy_fixed(t.security, sizeof t.security, p.security_code);
    else
        std::strcpy(t.security, "*****");
    copy_fixed(t.frequency, sizeof t.frequency, p.frequency);
    for (int i = 0; i < 3; ++i)
        copy_fixed(t.message[i], sizeof t.message[i], p.message[i]);
    for (int i = 0; i < 5; ++i)
        copy_fixed(t.user_message[i], sizeof t.user_message[i], p.user_message[i]);
    for (int i = 0; i < 6; ++i) {
        const CAPCODE_INFO &c = p.capcode_info[i];
        copy_fixed(t.capcode[i], sizeof t.capcode[i], c.capcode);
        copy_fixed(t.capcode_on[i], sizeof t.capcode_on[i], c.capcode_on);
        const char *functions[4] = {c.capcode_a, c.capcode_b, c.capcode_c, c.capcode_d};
        for (int f = 0; f < 4; ++f)
            copy_fixed(t.function[i][f], sizeof t.function[i][f], functions[f]);
    }
    copy_fixed(t.out_of_range, sizeof t.out_of_range, p.out_of_range, 3);
    copy_fixed(t.error_indicator, sizeof t.error_indicator, p.error_indicator, 3);
    copy_fixed(t.baud_rate, sizeof t.baud_rate, p.baud_rate);
    copy_fixed(t.number_of_beep, sizeof t.number_of_beep, p.number_of_beep, 6);
    copy_fixed(t.pocsag_logic, sizeof t.pocsag_logic, p.pocsag_logic, 8);
    copy_fixed(t.alarm_time, sizeof t.alarm_time, p.alarm_time);
    copy_fixed(t.user_msg_code, sizeof t.user_msg_code, p.user_msg_code);
    t.out_of_range_edited = 0;
}

void texts_to_record(const FORM_TEXTS &t, PAGER_INFO &p, int8u my_pager) {
    // "*****" is not a code: a foreign record keeps its own.
    if (my_pager == 1) copy_fixed(p.security_code, sizeof p.security_code, t.security);
    copy_fixed(p.frequency, sizeof p.frequency, t.frequency);
    for (int i = 0; i < 3; ++i)
        copy_fixed(p.message[i], sizeof p.message[i], t.message[i], 12);
    for (int i = 0; i < 5; ++i)
        copy_fixed(p.user_message[i], sizeof p.user_message[i], t.user_message[i], 8);
    for (int i = 0; i < 6; ++i) {
        CAPCODE_INFO &c = p.capcode_info[i];
        copy_fixed(c.capcode, sizeof c.capcode, t.capcode[i]);
        copy_fixed(c.capcode_on, sizeof c.capcode_on, t.capcode_on[i]);
        char *functions[4] = {c.capcode_a, c.capcode_b, c.capcode_c, c.capcode_d};
        for (int f = 0; f < 4; ++f)
            copy_fixed(functions[f], sizeof c.capcode_a, t.function[i][f]);
    }
    if (t.out_of_range_edited || std::strlen(p.out_of_range) < sizeof t.out_of_range)
        copy_fixed(p.out_of_range, sizeof p.out_of_range, t.out_of_range, 3);
    copy_fixed(p.error_indicator, sizeof p.error_indicator, t.error_indicator, 3);
    copy_fixed(p.number_of_beep, sizeof p.number_of_beep, t.number_of_beep, 6);
    copy_fixed(p.pocsag_logic, sizeof p.pocsag_logic, t.pocsag_logic, 8);
    copy_fixed(p.baud_rate, sizeof p.baud_rate, t.baud_rate);
    copy_fixed(p.alarm_time, sizeof p.alarm_time, t.alarm_time);
    copy_fixed(p.user_msg_code, sizeof p.user_msg_code, t.user_msg_code);
}

int8u frame_capcodes(FORM_TEXTS &t, PAGER_INFO &p, int8u selection, void (*shown)(int8u field)) {
    int8u frames[7];
    int32u magic_code, edit_code, capcode, i;
    int8u marked = 0;
    auto show = [shown](int8u field) {
        if (shown) shown(field);
    };

    edit_code = int32u(selection - 10) / 6;
    magic_code = LOWEST_CAPCODE;
    for (i = 0; i < 6; ++i) {
        int32 value = get_decimal(t.capcode[i]);
        if (used_capcode(value)) {
            magic_code = LOWEST_CAPCODE + int32u(value) % 8;
            break;
        }
    }
    for (i = 0; i < 6; ++i) {
        char *record = p.capcode_info[i].capcode;
        copy_fixed(record, sizeof p.capcode_info[i].capcode, t.capcode[i]);
        if (!used_capcode(get_decimal(t.capcode[i]))) {
            marked = 1;
            set_capcode(t.capcode[i], sizeof t.capcode[i], magic_code);
            copy_fixed(record, sizeof p.capcode_info[i].capcode, t.capcode[i]);
            // Shown at once, not only when its frame changes below.
            show(int8u(10 + 6 * i));
        }
    }
    for (i = 0; i < 6; ++i) {
        frames[i] = int8u(get_decimal(t.capcode[i]) % 8);
        t.frame[i][0] = char('0' + frames[i]);
        show(int8u(70 + i));
    }
    for (i = 0; i < 6; ++i) {
        if (i == edit_code) {
            show(int8u(10 + 6 * i));
        } else if (frames[i] != frames[edit_code]) {
            marked = 1;
            capcode = (int32u(get_decimal(t.capcode[i])) & ~7u) + frames[edit_code];
            set_capcode(t.capcode[i], sizeof t.capcode[i], capcode);
            copy_fixed(p.capcode_info[i].capcode, sizeof p.capcode_info[i].capcode, t.capcode[i]);
            show(int8u(10 + 6 * i));
            t.frame[i][0] = char('0' + frames[edit_code]);
            show(int8u(70 + i));
        }
    }
    return marked;
}

void get_pager_info() {
    MY_PAGER = is_my_pager(pager_info.security_code);
    texts_from_record(form, pager_info, MY_PAGER);
}

void put_pager_info() {
    texts_to_record(form, pager_info, MY_PAGER);
}

int8u capcode_selection(int8 selection) {
    return selection == 10 || selection == 16 || selection == 22 || selection == 28 ||
                   selection == 34 || selection == 40
               ? 1
               : 0;
}

int8u check_capcode(int8u selection) {
    if (frame_capcodes(form, pager_info, selection, draw_normal)) DATA_STATUS = 1;
    return 1;
}

PAGER_INFO record_as_programmed(const PAGER_INFO &record, const PRINTER_INFO &setup) {
    PAGER_INFO programmed = record;
    FORM_TEXTS texts;
    int8u my_pager = is_my_pager(record.security_code, setup);
    texts_from_record(texts, programmed, my_pager);
    // The form opens with the check on capcode 1; F6 at once saves and takes
    // the fields back only when that changed the record, for the operator's
    // own configuration.
    if (frame_capcodes(texts, programmed, 10, nullptr) && my_pager)
        texts_to_record(texts, programmed, my_pager);
    return programmed;
}

void edit_pager() {
    int8 selection;
    int8u k;
    int8u edit;
    char *text;
    // Set after Esc could not save the record: the tone has told the user,
    // who may save under another name with F4; Esc again leaves.
    int8u leave_unsaved = 0;
    // Set while the key-help row tells something until the next key: a read
    // or a programming done, or what leaving a capcode moved.
    int8u told_done = 0;

    edit = 0;
    selection = 0;
    DATA_STATUS = 0;
    moved_capcodes.clear(); // what the Esc that last left the form moved
    write_title();
    get_pager_info();
    open_form();
    check_capcode(10);

    for (;;) {
        draw(int8u(selection), 1);
        text = menu2_lines[selection].text;
        k = int8u(get_key());
        // Before the field is drawn: the editors work at the cursor it leaves.
        if (told_done) show_help_line(menu2.help_line);
        told_done = 0;
        draw(int8u(selection), 0);
        if (k != KEY_ESC_CODE) leave_unsaved = 0;
        switch (k) {
        case KEY_ENTER_CODE:
            capcode_check(selection);
            edit = 0;
            break;
        case KEY_ESC_CODE:
            capcode_check(selection);
            if (DATA_STATUS != 0 && !save_record() && !leave_unsaved) {
                leave_unsaved = 1;
                break;
            }
            pop_menu(&menu2);
            return;
        case F1: run_help(menu2.menu_help); break;
        case F2: run_topic_help(&menu2, selection); break;
        case F3:
            load(selection);
            edit = 0;
            break;
        case F4:
            save(selection);
            edit = 0;
            break;
        case F5:
            if (read(selection)) {
                tell_done("Pager read");
                told_done = 1;
            }
            edit = 0;
            break;
        case F6:
            if (program(selection)) {
                tell_done("Pager programmed", label_note());
                told_done = 1;
            }
            edit = 0;
            break;
        case F7: {
            std::string after;
            if (program_and_advance(selection, after)) {
                tell_done("Pager programmed", after + label_note());
                told_done = 1;
            }
            edit = 0;
            break;
        }
        case UP:
            capcode_check(selection);
            selection = int8(UP_MAP[selection]);
            edit = 0;
            break;
        case DOWN:
            capcode_check(selection);
            selection = int8(DOWN_MAP[selection]);
            edit = 0;
            break;
        case LEFT:
            capcode_check(selection);
            selection = selection == 0 ? int8(FIELD_COUNT - 1) : int8(selection - 1);
            edit = 0;
            break;
        case RIGHT:
            capcode_check(selection);
            selection = selection == FIELD_COUNT - 1 ? int8(0) : int8(selection + 1);
            edit = 0;
            break;
        default: edit_field(selection, &edit, text, k);
        }
        // What leaving a capcode moved, unless the row tells something else.
        if (!moved_capcodes.empty() && !told_done) {
            show_help_line(moved_capcodes.c_str());
            told_done = 1;
        }
        moved_capcodes.clear();
    }
}
