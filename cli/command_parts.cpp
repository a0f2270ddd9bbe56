// What the commands share: their streams and messages, the setup and the
// records as a command takes them, the exchanges, the log and the label
// after a programming.
#include "cli/command_parts.h"
#include "base/host.h"
#include "files/dosfile.h"
#include "files/file_guard.h"
#include "image/convert.h"
#include "labels/label.h"
#include "pager/edit.h"
#include "pager/pager_image.h"
#include "records/names.h"
#include "register/register.h"
#include "runs/roles.h"
#include "serial/port_problems.h"
#include "setup/setup.h"
#include "ui/edit.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>

namespace cli {

FILE *out = nullptr;
FILE *err = nullptr;
FILE *in = nullptr;

std::string escaped(std::string_view text, bool layout) {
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

int output_error = 0;

std::string table_line(const std::string *cells, const std::size_t *width, int columns) {
    std::string row;
    for (int c = 0; c < columns; ++c) {
        std::string cell = cells[c];
        if (c + 1 < columns) cell.resize(std::max(cell.size(), width[c]) + 2, ' ');
        row += cell;
    }
    while (!row.empty() && row.back() == ' ')
        row.pop_back();
    return row + "\n";
}

void put_rows(const COMMAND_OPTIONS &o, const std::vector<TABLE_COLUMN> &columns,
              const std::vector<std::vector<std::string>> &rows,
              const std::vector<std::string> &header) {
    if (!as_table(o)) {
        std::vector<std::string> names = header;
        for (std::size_t c = names.size(); c < columns.size(); ++c)
            names.push_back(columns[c].title);
        std::fputs(csv_line(names).c_str(), out);
        for (const std::vector<std::string> &row : rows)
            std::fputs(csv_line(row).c_str(), out);
        return;
    }
    bool narrow = !o.wide;
    std::vector<std::size_t> shown; // of columns, in the table
    std::vector<std::string> titles;
    std::vector<std::size_t> width;
    std::unique_ptr<bool[]> may_cut(new bool[columns.size()]);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (narrow && !columns[c].narrow) continue;
        may_cut[shown.size()] = narrow && columns[c].cut;
        shown.push_back(c);
        titles.push_back(columns[c].title);
        width.push_back(titles.back().size());
    }
    std::vector<std::vector<std::string>> cells(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t s = 0; s < shown.size(); ++s) {
            std::size_t c = shown[s];
            std::string cell = c < rows[r].size() ? rows[r][c] : "";
            if (narrow && columns[c].time == TIME_MINUTE) cell = short_time(cell);
            if (narrow && columns[c].time == TIME_DAY) cell = cell.substr(0, 10);
            cells[r].push_back(escaped(cell, false));
            width[s] = std::max(width[s], cells[r].back().size());
        }
    }
    int count = int(shown.size());
    if (narrow) fit_widths(width.data(), titles.data(), may_cut.get(), count);
    std::fputs(table_line(titles.data(), width.data(), count).c_str(), out);
    for (std::vector<std::string> &row : cells) {
        for (int s = 0; s < count; ++s)
            row[s] = cut_cell(row[s], width[s]);
        std::fputs(table_line(row.data(), width.data(), count).c_str(), out);
    }
}

void fit_widths(std::size_t *width, const std::string *titles, const bool *may_cut, int columns) {
    auto line = [&] {
        std::size_t total = 0;
        for (int c = 0; c < columns; ++c)
            total += width[c] + (c + 1 < columns ? 2 : 0);
        return total;
    };
    for (std::size_t total = line(); total > TABLE_WIDTH; --total) {
        int widest = -1;
        for (int c = 0; c < columns; ++c)
            if (may_cut[c] && width[c] > titles[c].size() &&
                (widest < 0 || width[c] > width[widest]))
                widest = c;
        if (widest < 0) return;
        --width[widest];
    }
}

std::string cut_cell(const std::string &cell, std::size_t width) {
    if (cell.size() <= width || width == 0) return cell;
    return cell.substr(0, width - 1) + "~";
}

std::string short_time(const std::string &time) {
    std::string shown = time.substr(0, 16);
    if (shown.size() > 10 && shown[10] == 'T') shown[10] = ' ';
    return shown;
}

bool as_table(const COMMAND_OPTIONS &o) {
    return !o.csv && host_is_terminal(out);
}

void put_text(FILE *stream, const std::string &text) {
    int before = errno;
    errno = 0;
    const std::string &bytes = host_is_terminal(stream) ? escaped(text, true) : text;
    if (std::fputs(bytes.c_str(), stream) < 0 && stream == out && !output_error)
        output_error = errno;
    errno = before;
}

int usage_error(const std::string &what) {
    put_text(err, "norvak: " + what + "\n");
    std::fputs("Try 'norvak --help'.\n", err);
    return EXIT_USAGE;
}

void tell(const COMMAND_OPTIONS &o, const std::string &text) {
    if (!o.quiet) put_text(err, "norvak: " + text + "\n");
}

void fail(const std::string &text) {
    put_text(err, "norvak: " + text + "\n");
}

std::string reason(int error) {
    return error == EINVAL ? "not a regular file" : std::strerror(error);
}

std::string shown_path(const std::string &path) {
    std::string shown = path;
    std::replace(shown.begin(), shown.end(), '\\', '/');
    return shown;
}

std::string record_file(const char *name) {
    // As it is on disk, whatever letter case NAME gives it.
    return shown_path(dos_host_path((std::string("data\\") + name + ".dat").c_str()));
}

std::string shown(const char *text, bool trim) {
    std::string s = escaped(text, false);
    if (trim)
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
    return s;
}

void tell_refused(const std::string &file, const RECORD_READ &read) {
    for (const REFUSED_LINE &line : read.refused)
        fail(file + " line " + std::to_string(line.number) +
             " not taken: " + escaped(line.text, false));
    if (read.refusals > read.refused.size())
        fail(file + ": " + std::to_string(read.refusals - read.refused.size()) +
             " more lines not taken");
}

bool take_setup(PRINTER_INFO &setup, int &status) {
    RECORD_READ read = read_printer_record(setup);
    tell_refused("setup.dat", read);
    if (read.file != RECORD_UNREADABLE) return true;
    fail(std::string("cannot read setup.dat: ") + std::strerror(read.error) +
         "; without the operator's security code nothing is done");
    status = EXIT_CANNOT_READ;
    return false;
}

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

namespace {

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

} // namespace

int16 run_exchange(const COMMAND_OPTIONS &o, const char *label, int16 (*exchange)(int8u *, int16u),
                   int8u *image, int16u port, const char *midway, const char *at_start) {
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

void tell_unlogged(int error, const std::string &operation) {
    fail("warning: " + shown_path(LOG_FILE) + " could not be written (" + append_problem(error) +
         "); this " + operation + " is not in the programming log");
}

void log_exchange(const LOG_ENTRY &entry) {
    if (int error = append_log(entry)) tell_unlogged(error, entry.operation);
}

int16 read_and_keep(const COMMAND_OPTIONS &o, int16u port, const char *name, int8u image[128],
                    PAGER_INFO &info, std::string &kept) {
    kept.clear();
    // Every read is the register's; one it cannot take is not made.
    std::string why;
    if (!register_db(why)) {
        fail(why + "; the pager was not read: every read goes into the register");
        return EXIT_CANNOT_READ;
    }
    int16 result = run_exchange(o, "Reading pager", read_vem, image, port);
    LOG_ENTRY entry;
    entry.operation = "read";
    entry.record = name;
    entry.result = result;
    if (result != VEM_SUCCESS) {
        log_exchange(entry);
        return result;
    }
    data_to_pager_info(image, info);
    entry.image = image;
    entry.config = &info;
    log_exchange(entry);
    char copy[200] = "";
    if (keep_read_copy(image, copy, sizeof copy))
        kept = copy;
    else
        fail("the read could not be kept in " + shown_path(READS_FOLDER) + " (" +
             std::strerror(errno) + ")");
    return result;
}

std::string today() {
    return host_time_text("%Y-%m-%d");
}

bool label_programmed(const COMMAND_OPTIONS &o, const PRINTER_INFO &setup, const char *record,
                      const std::string &what, const PAGER_INFO &pager, const char *serial,
                      int16u port, long long register_pager, const std::string &holder) {
    if (!labels_wanted(setup)) return true;
    LABEL_INFO label{record, &pager, serial, today(), register_pager};
    RECORD_ROLES roles = record_roles(record, pager); // the bar code's capcode is the pager's own
    std::copy(roles.individual, roles.individual + 6, label.individual);
    // An image programmed on its own has no record beside it to name.
    RECORD_NAMES names = o.image ? RECORD_NAMES{} : record_names(record);
    label.names = &names;
    label.holder = holder;
    LABEL_PRINTED printed = print_and_log_label(label, setup, port);
    if (printed.log_error) tell_unlogged(printed.log_error, "label");
    if (printed.printed) {
        tell(o, "label of " + what + " printed on " + printed.where);
        if (!printed.unmarked.empty())
            fail("warning: the register did not record the label of " + what + ": " +
                 printed.unmarked);
        return true;
    }
    fail("warning: the label of " + what + " was not printed: " + printed.problem +
         "; the pager is programmed");
    return false;
}

namespace {

// Why a save did not go through: the system's words, but for the folder's
// save lock that another program held all the while the save waited.
std::string save_reason(const std::string &file, const RECORD_SAVE &save) {
    if (save.error != EWOULDBLOCK) return std::strerror(save.error);
    std::string lock = file.substr(0, file.rfind('/') + 1) + LOCK_FILE;
    return lock + " is held by another program" +
           (save.lock_holder > 0 ? " (process " + std::to_string(save.lock_holder) + ")" : "");
}

} // namespace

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
        fail(file + " could not be saved: " + save_reason(file, save) + after);
    else if (!save.backup_kept && save.backup_error != ENOENT)
        fail("the version before " + file + " could not be kept as its backup: " +
             std::strerror(save.backup_error) + "; it is lost");
    else
        return 0;
    return EXIT_NOT_SAVED;
}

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

std::vector<std::string> frame_changes(const PAGER_INFO &before, const PAGER_INFO &after) {
    std::vector<std::string> changes;
    for (int i = 0; i < 6; ++i)
        if (std::strcmp(before.capcode_info[i].capcode, after.capcode_info[i].capcode) != 0)
            changes.push_back("capcode " + std::to_string(i + 1) + " " +
                              shown(before.capcode_info[i].capcode) + " becomes " +
                              shown(after.capcode_info[i].capcode));
    return changes;
}

std::string setting_text(const NOT_A_CHOICE &setting, const std::string &text) {
    return setting.capcode >= 0 ? "[" + shown(text.c_str()) + "]" : shown(text.c_str(), true);
}

std::string choices_text(const NOT_A_CHOICE &setting) {
    return setting_text(setting, setting.choices[0]) + ", " +
           setting_text(setting, setting.choices[1]);
}

bool settings_are_choices(const PAGER_INFO &programmed, const std::string &file,
                          const std::string &after) {
    std::vector<NOT_A_CHOICE> outside = settings_outside_choices(programmed);
    for (const NOT_A_CHOICE &setting : outside)
        fail(file + ": " + setting.field + (setting.capcode >= 0 ? " " : "=") +
             setting_text(setting, setting.value) + " is not one of its choices (" +
             choices_text(setting) + ")");
    if (outside.empty()) return true;
    fail("a value that is not one of its choices would reach the pager as another; " + after);
    return false;
}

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

std::vector<std::string> nearest_names(const std::string &word,
                                       const std::vector<std::string> &names, bool any_case) {
    auto folded = [any_case](std::string text) {
        if (any_case)
            for (char &c : text)
                c = char(std::tolower((unsigned char)c));
        return text;
    };
    std::string typed = folded(word);
    std::vector<std::string> nearest;
    std::size_t best = 3;
    for (const std::string &name : names) {
        std::size_t d = distance(typed, folded(name));
        if (d > best) continue;
        if (d < best) nearest.clear();
        best = d;
        nearest.push_back(name);
    }
    if (best == 3) nearest.clear();
    return nearest;
}

namespace {

// The records of data\FOLDER and of the folders below it, each as its NAME.
// A NAME is at most 40 letters, so no folder deeper than that holds one (nor
// does a folder that links back to one above it).
void records_below(const std::string &folder, std::vector<std::string> &names) {
    std::string dos = "data" + (folder.empty() ? "" : "\\" + folder.substr(0, folder.size() - 1));
    for (const std::string &name : dos_names_ending(dos.c_str(), ".dat"))
        if (file_name_typable((folder + name).c_str())) names.push_back(folder + name);
    if (folder.size() >= 40) return;
    for (const std::string &below : dos_folder_names(dos.c_str())) {
        std::string whole = folder + below + "\\";
        // The kept reads are copies of pagers, named by their times.
        std::string path = "data\\" + below;
        if (folder.empty() && dos_same_name(path, READS_FOLDER)) continue;
        records_below(whole, names);
    }
}

} // namespace

std::vector<std::string> records_in_data() {
    std::vector<std::string> names;
    records_below("", names);
    return names;
}

std::string no_record(const char *name) {
    std::string text = "no record " + record_file(name);
    std::vector<std::string> near = nearest_names(name, records_in_data(), true);
    for (std::size_t i = 0; i < near.size() && i < 3; ++i)
        text += (i == 0                           ? "; did you mean "
                 : i + 1 == near.size() || i == 2 ? " or "
                                                  : ", ") +
                shown_path(near[i]);
    return near.empty() ? text : text + "?";
}

bool take_record(const char *name, PAGER_INFO &record, int &status) {
    std::memset(&record, 0, sizeof record);
    std::string file = record_file(name);
    RECORD_READ read = read_pager_record(record, name);
    tell_refused(file, read);
    if (read.file == RECORD_MISSING) {
        fail(no_record(name));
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

std::string roles_text(const char *name, const PAGER_INFO &record) {
    RECORD_ROLES roles = record_roles(name, record);
    bool shared[6];
    for (int i = 0; i < 6; ++i)
        shared[i] = capcode_in_use(record.capcode_info[i]) && !roles.individual[i];
    std::string place = shown_path(std::string("data\\") + name);
    const std::string FROM[] = {
        place + ".rol",                                // ROLES_FROM_FILE
        "the capcodes " + place + ".run advances",     // ROLES_FROM_RUN
        "by default: no " + place + ".rol and no run", // ROLES_FROM_DEFAULT
    };
    std::string text = "individual " + capcode_list(roles.individual) + ", shared " +
                       capcode_list(shared) + " (" + FROM[roles.from] + ")";
    if (!roles.fault.empty()) text += "; " + place + ".rol is not taken: " + roles.fault;
    return text;
}

std::string names_text(const char *name, const PAGER_INFO &record) {
    RECORD_NAMES names;
    std::string why;
    RECORD_READ read = read_names(names, name, &why);
    std::string file = shown_path(std::string("data\\") + name + NAME_FILES.data);
    std::string text;
    if (!names.customer.empty()) text = "customer \"" + shown(names.customer.c_str()) + "\"";
    std::string capcodes;
    for (int i = 0; i < 6; ++i) {
        if (names.capcode[i].empty()) continue;
        capcodes += (capcodes.empty() ? "capcode " : ", capcode ") + std::to_string(i + 1) +
                    (capcode_in_use(record.capcode_info[i]) ? " " : " (off: on no label) ") + "\"" +
                    shown(names.capcode[i].c_str()) + "\"";
    }
    if (!capcodes.empty()) text += (text.empty() ? "" : "; ") + capcodes;
    if (read.file == RECORD_MISSING) return "none (no " + file + ")";
    text = (text.empty() ? "none" : text) + " (" + file + ")";
    if (!why.empty()) text += "; " + file + ": " + why;
    return text;
}

std::string partly_programmed(int16 result) {
    return std::string(error_defs[result]) + ", may be partly programmed";
}

namespace {

// What an image configures, as a record holds it: only what the image has a
// place for, the rest zero.
PAGER_INFO configured(const int8u *image) {
    PAGER_INFO config;
    std::memset(&config, 0, sizeof config);
    data_to_pager_info(image, config);
    return config;
}

// A programming's line in the log: what it was to configure, its result,
// and the pager's bytes when its verify read them.
// With the pager's reservation, the entry is made as the register records
// what became of the pager: sent nothing, programmed, or perhaps partly.
void log_programming(const COMMAND_OPTIONS &o, const PAGER_INFO &config, LOG_ENTRY entry,
                     int16 result, const int8u *read_back, const RESERVATION *reservation = nullptr,
                     bool block_sent = false) {
    entry.config = &config;
    entry.image = read_back;
    if (o.verify) entry.verified = result == VEM_SUCCESS ? VERIFY_PASSED : VERIFY_FAILED;
    entry.result = result;
    if (!reservation) {
        log_exchange(entry);
        return;
    }
    PROGRAMMING_END end = result == VEM_SUCCESS ? PROGRAMMED : block_sent ? PARTLY : NOTHING_SENT;
    RECORDED recorded = programming_ended(*reservation, end, result == VEM_SUCCESS, entry);
    if (recorded.log_error) tell_unlogged(recorded.log_error, entry.operation);
    if (!recorded.why.empty())
        fail("warning: the register could not record what became of the pager: " + recorded.why);
}

} // namespace

int16 program_pager(const COMMAND_OPTIONS &o, int8u *image, int16u port, LOG_ENTRY entry,
                    bool *partly, const RESERVATION *reservation) {
    PAGER_INFO config = configured(image);
    int16 result = run_exchange(o, "Programming pager", write_vem, image, port,
                                ": the pager may hold part of the configuration");
    bool block_sent = vem_block_sent();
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
    std::string note;
    if (partly) {
        *partly = block_sent && result != VEM_SUCCESS;
        if (*partly) entry.note = (note = partly_programmed(result)).c_str();
    }
    log_programming(o, config, entry, result, verify_read_taken ? verify_read : nullptr,
                    reservation, block_sent);
    return result;
}

void log_read_before(const LOG_ENTRY &entry, const PAGER_BEFORE &before) {
    LOG_ENTRY read = entry;
    read.operation = "read";
    read.serial = ""; // a read gives none
    read.image = before.bytes;
    read.config = &before.held;
    log_exchange(read);
}

int read_before_programming(const COMMAND_OPTIONS &o, const PRINTER_INFO &setup, const int8u *image,
                            int16u port, const LOG_ENTRY &entry, PAGER_BEFORE &before) {
    const char *unread = ": the pager was not read, so nothing was programmed";
    before = PAGER_BEFORE{};
    int16 result = run_exchange(o, "Reading pager", read_vem, before.bytes, port, unread, unread);
    if (result != VEM_SUCCESS) {
        if (result != USER_ABORTED) fail(unread + 2);
        log_programming(o, configured(image), entry, result, nullptr);
        return result;
    }
    before.held = configured(before.bytes);
    char kept[200] = "";
    if (!keep_read_copy(before.bytes, kept, sizeof kept)) {
        fail("the pager's contents could not be kept in " + shown_path(READS_FOLDER) + " (" +
             std::strerror(errno) + "), so it was not programmed");
        log_read_before(entry, before);
        return EXIT_NOT_SAVED;
    }
    before.copy = shown_path(kept);
    if (host_signals_caught() > 0) {
        fail(std::string(error_defs[USER_ABORTED]) + ": the pager was read (kept in " +
             before.copy + "), nothing was programmed");
        log_read_before(entry, before);
        return USER_ABORTED;
    }
    PAGER_INFO programmed = configured(image);
    if (!is_my_pager(before.held.security_code, setup)) {
        if (!o.overwrite) {
            fail("the pager holds another operator's configuration (its security code is not the "
                 "setup's); it is kept in " +
                 before.copy + " and nothing was programmed: --overwrite programs over it");
            log_read_before(entry, before);
            return EXIT_FOREIGN_PAGER;
        }
        tell(o, "the pager held another operator's configuration, kept in " + before.copy +
                    "; it is programmed over, as --overwrite asks");
    } else {
        before.other = std::memcmp(&before.held, &programmed, sizeof programmed) != 0;
    }
    return 0;
}

void tell_held_before(const COMMAND_OPTIONS &o, const PAGER_BEFORE &before) {
    if (before.other) tell(o, "the pager held another configuration, kept in " + before.copy);
}

} // namespace cli
