// norvak diff NAME: the pager in the programmer beside record NAME, a row
// for each field of the form where they differ; a table on a terminal, CSV
// to a file or a pipe, as `log` prints. The read is kept and logged as
// `read` keeps it.
#include "cli/command_parts.h"
#include "cli/commands.h"
#include "image/convert.h"
#include "pager/pager_image.h"

#include <cstring>
#include <string>
#include <vector>

namespace cli {

namespace {

// A field's value as the pager holds it: a message between brackets, so that
// its spaces show; a security code that is not the setup's masked, as the
// form masks it.
std::string message_text(const char *text) {
    return std::string("[") + text + "]";
}
std::string code_text(const char *code, const PRINTER_INFO &setup) {
    return is_my_pager(code, setup) ? std::string(code) : "*****";
}
std::string on_text(const CAPCODE_INFO &c) {
    return capcode_in_use(c) ? "yes" : std::strcmp(c.capcode_on, " ") == 0 ? "no" : c.capcode_on;
}
std::string trimmed(const char *text) {
    std::string s = text;
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// Record and pager side by side: where each of the form's fields differs,
// its name and the two values. The frequency is left out (the pager holds
// none), as is every capcode in use in neither; the bytes and bits no field
// shows are not looked at. A record's setting outside its choices is marked
// as `show` marks it.
std::vector<std::vector<std::string>> differences(const PAGER_INFO &record, const PAGER_INFO &pager,
                                                  const PRINTER_INFO &setup) {
    std::vector<std::vector<std::string>> rows;
    auto differ = [&rows](const std::string &field, const std::string &in_record,
                          const std::string &in_pager, bool equal) {
        if (!equal) rows.push_back({field, in_record, in_pager});
    };
    auto same = [](const char *a, const char *b) { return std::strcmp(a, b) == 0; };
    const std::vector<NOT_A_CHOICE> outside = settings_outside_choices(record);
    // A setting with choices as the record holds it: the form's label names
    // it (a capcode's part by its column).
    auto chosen = [&outside](const char *label, int capcode, const std::string &text) {
        for (const NOT_A_CHOICE &setting : outside)
            if (setting.capcode == capcode && std::strcmp(setting.label, label) == 0)
                return setting_text(setting, setting.value) +
                       "  (not a choice: " + choices_text(setting) + ")";
        return text;
    };
    differ("Security Code", code_text(record.security_code, setup),
           code_text(pager.security_code, setup), same(record.security_code, pager.security_code));
    for (int i = 0; i < 3; ++i)
        differ("Turn on message " + std::to_string(i + 1), message_text(record.message[i]),
               message_text(pager.message[i]), same(record.message[i], pager.message[i]));
    for (int i = 0; i < 5; ++i)
        differ("User message " + std::to_string(i + 1), message_text(record.user_message[i]),
               message_text(pager.user_message[i]),
               same(record.user_message[i], pager.user_message[i]));
    for (int i = 0; i < 6; ++i) {
        const CAPCODE_INFO &r = record.capcode_info[i], &p = pager.capcode_info[i];
        if (!capcode_in_use(r) && !capcode_in_use(p)) continue;
        std::string name = "Capcode " + std::to_string(i + 1);
        differ(name, r.capcode, p.capcode, same(r.capcode, p.capcode));
        differ(name + " ON", chosen("ON", i, on_text(r)), on_text(p),
               same(r.capcode_on, p.capcode_on));
        const char *const PARTS[] = {"A", "B", "C", "D"};
        const char *const RECORD_PARTS[] = {r.capcode_a, r.capcode_b, r.capcode_c, r.capcode_d};
        const char *const PAGER_PARTS[] = {p.capcode_a, p.capcode_b, p.capcode_c, p.capcode_d};
        for (int f = 0; f < 4; ++f)
            differ(name + " " + PARTS[f], chosen(PARTS[f], i, trimmed(RECORD_PARTS[f])),
                   trimmed(PAGER_PARTS[f]), same(RECORD_PARTS[f], PAGER_PARTS[f]));
    }
    struct SETTING {
        const char *field;
        const char *label; // as the form and the choices name it
        const char *record, *pager;
    };
    const SETTING SETTINGS[] = {
        {"Out of range", "OUT OF RANGE", record.out_of_range, pager.out_of_range},
        {"Error indicator", "ERROR INDICATOR", record.error_indicator, pager.error_indicator},
        {"Baud rate", "BAUD RATE", record.baud_rate, pager.baud_rate},
        {"Beep mode", "BEEP MODE", record.number_of_beep, pager.number_of_beep},
        {"POCSAG logic", "POCSAG LOGIC", record.pocsag_logic, pager.pocsag_logic},
        {"Alarm time", "ALARM TIME", record.alarm_time, pager.alarm_time},
        {"User msg.code", "USER MSG.CODE", record.user_msg_code, pager.user_msg_code},
    };
    for (const SETTING &s : SETTINGS)
        differ(s.field, chosen(s.label, -1, trimmed(s.record)), trimmed(s.pager),
               same(s.record, s.pager));
    return rows;
}

// What programming the record would leave in the pager, field by field: its
// numbers and texts in the forms the pager gives back (seven-digit
// capcodes, messages of their whole width). The settings with choices keep
// the record's own text: a choice comes back as it went, and a text that is
// none (which programming refuses) is never what a pager gives back.
PAGER_INFO as_the_pager_holds(const PAGER_INFO &record, const int8u *read) {
    int8u image[128];
    std::memcpy(image, read, sizeof image);
    pager_info_to_data(record, image);
    PAGER_INFO held = record;
    data_to_pager_info(image, held);
    for (int i = 0; i < 6; ++i) {
        CAPCODE_INFO &c = held.capcode_info[i];
        const CAPCODE_INFO &r = record.capcode_info[i];
        std::memcpy(c.capcode_on, r.capcode_on, sizeof c.capcode_on);
        std::memcpy(c.capcode_a, r.capcode_a, sizeof c.capcode_a);
        std::memcpy(c.capcode_b, r.capcode_b, sizeof c.capcode_b);
        std::memcpy(c.capcode_c, r.capcode_c, sizeof c.capcode_c);
        std::memcpy(c.capcode_d, r.capcode_d, sizeof c.capcode_d);
    }
    std::memcpy(held.out_of_range, record.out_of_range, sizeof held.out_of_range);
    std::memcpy(held.error_indicator, record.error_indicator, sizeof held.error_indicator);
    std::memcpy(held.baud_rate, record.baud_rate, sizeof held.baud_rate);
    std::memcpy(held.number_of_beep, record.number_of_beep, sizeof held.number_of_beep);
    std::memcpy(held.pocsag_logic, record.pocsag_logic, sizeof held.pocsag_logic);
    std::memcpy(held.alarm_time, record.alarm_time, sizeof held.alarm_time);
    return held;
}

} // namespace

int run_diff(const COMMAND_OPTIONS &o) {
    SIGNALS_AS_KEYS signals;
    PRINTER_INFO setup;
    PAGER_INFO record;
    int status = 0;
    if (!take_setup(setup, status) || !take_record(o.name.c_str(), record, status)) return status;
    int16u port = exchange_port(o, setup);
    std::string file = record_file(o.name.c_str());
    int8u image[128] = {};
    PAGER_INFO pager = record;
    std::string kept;
    int16 result = read_and_keep(o, port, o.name.c_str(), image, pager, kept);
    if (result != VEM_SUCCESS) return result;
    std::vector<std::vector<std::string>> rows =
        differences(as_the_pager_holds(record, image), pager, setup);
    std::string where = kept.empty() ? "" : " (the read kept in " + shown_path(kept) + ")";
    if (rows.empty()) {
        tell(o, "the pager agrees with " + file + where);
    } else {
        put_rows(o, {{"Field"}, {"Record"}, {"Pager"}}, rows);
        tell(o, "the pager differs from " + file + " in " + std::to_string(rows.size()) +
                    (rows.size() == 1 ? " field" : " fields") + where);
    }
    if (kept.empty()) return EXIT_NOT_SAVED;
    return rows.empty() ? 0 : EXIT_DIFFERS;
}

} // namespace cli
