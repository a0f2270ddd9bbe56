#include "labels/label.h"

#include <cstring>

// Only printable ASCII reaches a printer: a control byte in a record could
// otherwise be a command to it, and a byte of code page 437 prints as
// whatever the printer's own character set holds there.
std::string label_text(const char *text) {
    std::string s;
    for (const char *p = text; *p; ++p)
        s += *p >= 0x20 && *p < 0x7F ? *p : '?';
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

namespace {

// A function is on with "ON ".
bool function_on(const char *function) {
    return std::strncmp(function, "ON", 2) == 0;
}

std::string line(const char *title, const std::string &value) {
    std::string s = title;
    s.resize(11, ' ');
    return label_text((s + value).c_str());
}

const char *const CR_LF = "\r\n";
const char FORM_FEED = '\f';

// The command language's framing: every message between STX and ETX.
const char STX = 0x02, ETX = 0x03, ESC = 0x1B, CAN = 0x18, ETB = 0x17, CR = 0x0D;
std::string message(const std::string &text) {
    return STX + text + ETX;
}

// The label's own format, made again with every label, so that nothing
// stored in the printer before changes it. At 203 dots an inch: text lines of
// the 7 x 9 font doubled, 30 dots apart from a quarter inch in, and the bar
// code below them.
const int FORMAT = 1;
const int LEFT = 50, TOP = 50, LINE_STEP = 30;
const int TEXT_LENGTH = 60; // longer than any line
const int BAR_HEIGHT = 80;

// A label as a page: 4 x 3 inches, a size that label printers and their
// drivers all know, with room for every capcode's line.
const double LABEL_WIDTH_MM = 101.6, LABEL_HEIGHT_MM = 76.2;

} // namespace

std::vector<std::string> label_lines(const LABEL_INFO &label) {
    const PAGER_INFO &p = *label.pager;
    std::vector<std::string> lines;
    lines.push_back(line("Record", label.record));
    const RECORD_NAMES none;
    const RECORD_NAMES &names = label.names ? *label.names : none;
    if (!names.customer.empty()) lines.push_back(line("Customer", names.customer));
    static const char LETTERS[] = "ABCD";
    bool any = false;
    for (int i = 0; i < 6; ++i) {
        const CAPCODE_INFO &c = p.capcode_info[i];
        if (!capcode_in_use(c)) continue;
        any = true;
        const char *functions[4] = {c.capcode_a, c.capcode_b, c.capcode_c, c.capcode_d};
        std::string value = std::string(c.capcode) + " ";
        for (int f = 0; f < 4; ++f)
            value += std::string(" ") + LETTERS[f] + (function_on(functions[f]) ? "*" : " ");
        // Beside the functions, where D's mark would stand and one apart.
        if (!names.capcode[i].empty()) value += " " + names.capcode[i];
        std::string title = "Capcode " + std::to_string(i + 1);
        lines.push_back(line(title.c_str(), value));
    }
    if (!any) lines.push_back(line("Capcodes", "none in use"));
    if (p.frequency[0]) lines.push_back(line("Frequency", std::string(p.frequency) + " MHz"));
    lines.push_back(line("Baud rate", p.baud_rate));
    lines.push_back(line("Logic", p.pocsag_logic));
    if (!label.holder.empty()) lines.push_back(line("Holder", label.holder));
    if (label.serial[0]) lines.push_back(line("Serial", label.serial));
    lines.push_back(line("Date", label.date));
    return lines;
}

std::string standard_label(const LABEL_INFO &label) {
    std::string bytes;
    for (const std::string &l : label_lines(label))
        bytes += l + CR_LF;
    return bytes + FORM_FEED;
}

std::string intermec_label(const LABEL_INFO &label) {
    std::vector<std::string> lines = label_lines(label);
    std::string code = label_bar_code(label);
    bool bar_code = !code.empty();
    std::string f = std::to_string(FORMAT);
    // Advanced mode, then program mode to make the format afresh.
    std::string bytes = message(std::string(1, ESC) + "C") + message(std::string(1, ESC) + "P") +
                        message("E" + f + ";F" + f + ";");
    int n = 0;
    for (; n < int(lines.size()); ++n)
        bytes += message("H" + std::to_string(n) + ";o" + std::to_string(LEFT) + "," +
                         std::to_string(TOP + n * LINE_STEP) + ";f0;c0;h2;w2;d0," +
                         std::to_string(TEXT_LENGTH) + ";");
    if (bar_code)
        bytes += message("B" + std::to_string(n) + ";o" + std::to_string(LEFT) + "," +
                         std::to_string(TOP + n * LINE_STEP + LINE_STEP / 2) + ";f0;c6,0;h" +
                         std::to_string(BAR_HEIGHT) + ";w2;i1;d0,7;");
    bytes += message("R");
    // Print mode: the format chosen, its data cleared, then each field's
    // data in field order, CR between them, and ETB prints one label.
    bytes += message(std::string(1, ESC) + "E" + f) + message(std::string(1, CAN));
    std::string data;
    for (const std::string &l : lines)
        data += (data.empty() ? "" : std::string(1, CR)) + l;
    if (bar_code) data += CR + code;
    bytes += message(data) + message(std::string(1, ETB));
    return bytes;
}

std::string label_bytes(const LABEL_INFO &label, const char *model) {
    if (std::strcmp(model, "STANDARD") == 0) return standard_label(label);
    if (std::strcmp(model, "INTERMEC") == 0) return intermec_label(label);
    return "";
}

std::string label_bar_code(const LABEL_INFO &label) {
    int chosen = 0;
    for (int i = 5; i >= 0; --i)
        if (label.individual[i] && capcode_in_use(label.pager->capcode_info[i])) chosen = i;
    const CAPCODE_INFO &c = label.pager->capcode_info[chosen];
    return capcode_in_use(c) ? label_text(c.capcode) : "";
}

PDF_LABEL label_page(const LABEL_INFO &label) {
    PDF_LABEL page;
    page.lines = label_lines(label);
    page.bar_code = label_bar_code(label);
    page.width_mm = LABEL_WIDTH_MM;
    page.height_mm = LABEL_HEIGHT_MM;
    return page;
}

const PRINTER_ENTRY &label_printer(const PRINTER_INFO &setup) {
    return setup.info[0];
}

bool labels_wanted(const PRINTER_INFO &setup) {
    return std::strcmp(setup.printer_labels, "YES") == 0;
}
