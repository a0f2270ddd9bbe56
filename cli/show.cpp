// norvak show NAME: record NAME as a table, as the form would show it.
#include "cli/command_parts.h"
#include "cli/commands.h"
#include "pager/edit.h"
#include "pager/pager_image.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace cli {

namespace {

void row(const char *label, const std::string &value) {
    std::fprintf(out, "%-17s%s\n", label, value.c_str());
}

// After a value that is not one of its choices, which programming refuses,
// the choices; in a capcode's row, after the column and value it is about.
std::string mark(const NOT_A_CHOICE &setting) {
    std::string about = setting.capcode < 0 ? ""
                                            : std::string(setting.label) + " " +
                                                  setting_text(setting, setting.value) + " ";
    return "  (" + about + "not a choice: " + choices_text(setting) + ")";
}

} // namespace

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
    std::vector<NOT_A_CHOICE> outside = settings_outside_choices(p);
    // The marks of the setting the record file names `field`, or of the
    // parts of capcode i.
    auto marks = [&outside](const std::string &field, int capcode = -1) {
        std::string text;
        for (const NOT_A_CHOICE &setting : outside)
            if (setting.capcode == capcode && (capcode >= 0 || setting.field == field))
                text += mark(setting);
        return text;
    };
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
        std::fprintf(out, "  %-15d%-9s%-4s%-4s%-4s%-4s%s%s\n", i + 1, shown(c.capcode).c_str(),
                     on.c_str(), shown(c.capcode_a, true).c_str(), shown(c.capcode_b, true).c_str(),
                     shown(c.capcode_c, true).c_str(), shown(c.capcode_d, true).c_str(),
                     marks("", i).c_str());
    }
    row("Out of range", shown(p.out_of_range, true) + marks("oor_indicator"));
    row("Error indicator", shown(p.error_indicator, true) + marks("error_indicator"));
    row("Baud rate", shown(p.baud_rate, true) + marks("pocsag_baud"));
    row("Beep mode", shown(p.number_of_beep, true) + marks("number_of_beep"));
    row("POCSAG logic", shown(p.pocsag_logic, true) + marks("pocsag_logic"));
    row("Alarm time", shown(p.alarm_time, true) + " sec" + marks("alarm_time"));
    row("User msg.code", "[" + shown(p.user_msg_code) + "]");
    row("Roles", roles_text(o.name.c_str(), p));
    return 0;
}

} // namespace cli
