// Single-key field editors and the file-name prompt. The value of a field
// lives in its text only: every call rebuilds it from the text or from the
// typed digit, so nothing is carried between calls but the caller's flag.
#include "ui/edit.h"
#include "files/dosfile.h"
#include "records/fixed_text.h"
#include "records/readers.h"
#include "term/conio.h"
#include "ui/get_key.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

int8u DATA_STATUS;
const char *PAGER_MESSAGE_CHARACTERS = "abcdefghijklmnopqrstuvwxyz"
                                       "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                       "0123456789"
                                       "\\.~`!@#$%^&*(){}|;:'\"/?,<> ";
const char *USER_MSG_CODE_CHARACTERS = "0123456789*U -)(";

namespace {

const int FREQUENCY_WIDTH = 8; // "000.0000": a 7-digit count of 100 Hz steps
const int8u FILE_NAME_MAX = 40;
const char FILE_NAME_CHARACTERS[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_\\1234567890";

int printed_width(const char *format, long value) {
    if (!format) return 0;
    return std::snprintf(nullptr, 0, format, value);
}

// A numeric field is as wide as the wider of its bounds when printed.
int field_width(const char *format, int32 low, int32 high) {
    return std::max(printed_width(format, low), printed_width(format, high));
}

// Prints value into the field, never more than width characters.
void print_field(char *text, int width, const char *format, long value) {
    char out[64];
    std::snprintf(out, sizeof out, format, value);
    copy_fixed(text, std::size_t(std::max(width, 0)) + 1, out);
}

// One digit typed into a decimal or hexadecimal field. A value read from a
// hand-edited file may be negative or overlong; whatever does not fit the
// field is refused like a value beyond the bounds.
void enter_digit(int8u *edit, char *text, int d, int base, int32 low, int32 high,
                 const char *format, bool leeway) {
    DATA_STATUS = 1;
    int64_t value;
    if (*edit) {
        value = int64_t(base == 10 ? get_decimal(text) : get_hex(text)) * base + d;
    } else {
        *edit = 1;
        value = d;
    }
    int width = field_width(format, low, high);
    bool stands = low <= value && value <= high;
    // The first digit of a number whose lowest value is above it can be typed.
    if (!stands && leeway && value <= 10 && value >= INT32_MIN)
        stands = printed_width(format, long(value)) <= width;
    if (!stands) {
        alert(0);
        value = std::clamp<int64_t>(d, low, high);
    }
    print_field(text, width, format, long(value));
}

void edit_digits(int8u *edit, char *text, int8u key, int base, int32 low, int32 high,
                 const char *format, bool leeway) {
    int d = digit_value(key, base);
    if (d >= 0) {
        enter_digit(edit, text, d, base, low, high, format, leeway);
    } else if (key == INSERT) {
        *edit = 0;
        DATA_STATUS = 1;
        print_field(text, field_width(format, low, high), format, low);
    } else {
        alert(0);
    }
}

// The two texts of a two-way toggle, all of one width.
struct TOGGLE {
    const char *first;
    const char *second;
};
const TOGGLE ON_OFF_TOGGLE = {"ON ", "OFF"};
const TOGGLE IO_PORT_TOGGLE = {"COM1", "COM2"};
const TOGGLE PRTR_MODEL_TOGGLE = {"STANDARD", "INTERMEC"};

void toggle(char *text, int8u key, const TOGGLE &pair) {
    if (key != KEY_SPACE_CODE) {
        alert(0);
        return;
    }
    DATA_STATUS = 1;
    std::strcpy(text, std::strcmp(text, pair.first) == 0 ? pair.second : pair.first);
}

char brackets_text[] = "[                                              ]";
char file_field[46]; // 45 characters and the terminator
char blank_text[] = "                                             ";
static_assert(sizeof brackets_text == 49);
static_assert(sizeof blank_text == sizeof file_field);
const char PROMPT_HELP[] = "Return to accept";

} // namespace

ELEMENT get_file_lines[2] = {
    {1, 2, 0x0C, brackets_text, nullptr},
    {1, 3, 0x0F, file_field, nullptr},
};

MENU get_file_menu = {
    15, 15,      17,          65,     0x0E, 0, "Enter file name", 0x0F, get_file_lines,
    2,  nullptr, PROMPT_HELP, nullptr};

ELEMENT blank_it = {1, 3, 0x0F, blank_text, nullptr};

namespace {

// The records that the name typed so far can become, in a box under the
// prompt from row 18: up to four rows of names in columns, white in the
// prompt's yellow frame, the prompt's key help kept below. Names from
// column 18, as the typed one, up to column 63.
const int LIST_TOP = 18, LIST_ROWS = 4, LIST_COLUMN = 18, LIST_WIDTH = 46;
char list_texts[LIST_ROWS][LIST_WIDTH + 1];
ELEMENT list_lines[LIST_ROWS] = {
    {1, 3, 0x0F, list_texts[0], nullptr},
    {2, 3, 0x0F, list_texts[1], nullptr},
    {3, 3, 0x0F, list_texts[2], nullptr},
    {4, 3, 0x0F, list_texts[3], nullptr},
};
MENU list_menu = {LIST_TOP,   15, LIST_TOP + 1, 65,          0x0E,   0, nullptr, 0x0E,
                  list_lines, 0,  nullptr,      PROMPT_HELP, nullptr};
static_assert(15 + 3 == LIST_COLUMN && LIST_COLUMN + LIST_WIDTH < 65);

// How many first characters two names share, in any letter case, as DOS
// finds names.
std::size_t agreeing(const std::string &a, const std::string &b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() &&
           std::tolower((unsigned char)a[i]) == std::tolower((unsigned char)b[i]))
        ++i;
    return i;
}

// The records of one folder below data\ that the prompt can take, whole
// (the folder part and the name), in the listing's order. The folder is read
// when the prompt opens and again only when the folder part of the typed
// name changes; each key filters what was read.
struct RECORD_LIST {
    bool read = false;
    std::string folder_part; // the typed name up to its last '\'
    std::vector<std::string> names;
};

void read_folder(RECORD_LIST &list, const std::string &folder_part) {
    list.read = true;
    list.folder_part = folder_part;
    list.names.clear();
    for (const std::string &name : dos_names_ending(("data\\" + folder_part).c_str(), ".dat")) {
        std::string whole = folder_part + name;
        if (file_name_typable(whole.c_str())) list.names.push_back(std::move(whole));
    }
}

// A name's first letters against the typed ones, in any letter case as the
// listing orders names: below 0 when the name comes before every name that
// begins with them, above 0 when after, 0 when it begins with them.
int against_typed(const std::string &name, const char *typed, std::size_t length) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : int(c); };
    for (std::size_t i = 0; i < length; ++i) {
        if (i == name.size()) return -1;
        int a = lower((unsigned char)name[i]), b = lower((unsigned char)typed[i]);
        if (a != b) return a - b;
    }
    return 0;
}

// The records below data\ whose names begin with typed, in any letter case,
// and that the prompt can take: typed up to its last '\' names the folder.
// The listing orders names in any letter case, so those that begin with
// typed stand together.
std::span<const std::string> records_from(RECORD_LIST &list, const char *typed) {
    const char *last = std::strrchr(typed, '\\');
    std::string folder_part = last ? std::string(typed, last + 1) : std::string();
    if (!list.read || folder_part != list.folder_part) read_folder(list, folder_part);
    std::size_t length = std::strlen(typed);
    auto first =
        std::partition_point(list.names.begin(), list.names.end(), [&](const std::string &n) {
            return against_typed(n, typed, length) < 0;
        });
    auto end = std::partition_point(first, list.names.end(), [&](const std::string &n) {
        return against_typed(n, typed, length) == 0;
    });
    return {first, end};
}

// The box shows as many names as fit, down each column then on to the next;
// with none, nothing covers the screen under the prompt.
void show_records(std::span<const std::string> names) {
    pop_menu(&list_menu);
    if (names.empty()) return;
    std::size_t longest = 0;
    for (const std::string &name : names)
        longest = std::max(longest, name.size());
    int pitch = int(std::min<std::size_t>(longest, LIST_WIDTH)) + 2;
    int columns = std::max(1, (LIST_WIDTH + 2) / pitch);
    int rows = std::min(LIST_ROWS, (int(names.size()) + columns - 1) / columns);
    for (int row = 0; row < rows; ++row) {
        std::string line;
        for (int column = 0; column < columns; ++column) {
            std::size_t i = std::size_t(column * rows + row);
            if (i >= names.size()) break;
            line.resize(std::size_t(column * pitch), ' ');
            line += names[i];
        }
        copy_fixed(list_texts[row], sizeof list_texts[row], line.c_str());
    }
    list_menu.x2 = int8u(LIST_TOP + rows + 1);
    list_menu.size = int16u(rows);
    show_menu(&list_menu);
}

// Tab: the typed name goes on as far as every record it can become agrees,
// in any letter case, with the letters of the first of them. In the
// listing's order the first and the last agree the least.
bool complete(int8u *edit, char *field, std::span<const std::string> names, const char *typed) {
    if (names.empty()) return false;
    std::size_t agreed = agreeing(names.front(), names.back());
    // Every listed name is one the prompt takes, so the whole fits.
    std::size_t length = std::strlen(typed);
    if (agreed <= length) return false;
    std::string name = std::string(typed) + names[0].substr(length, agreed - length);
    copy_fixed(field, FILE_NAME_MAX + 1, name.c_str());
    *edit = 1;
    return true;
}

} // namespace

void edit_number(int8u *edit, char *text, int8u key, int32 low, int32 high, const char *format) {
    edit_digits(edit, text, key, 10, low, high, format, true);
}

void edit_hex(int8u *edit, char *text, int8u key, int32 low, int32 high, const char *format) {
    edit_digits(edit, text, key, 16, low, high, format, false);
}

void edit_frequency(int8u *edit, char *text, int8u key) {
    int d = digit_value(key, 10);
    if (d >= 0) {
        DATA_STATUS = 1;
        int32u freq;
        if (*edit) {
            const char *point = std::strchr(text, '.');
            freq = int32u(get_decimal(text)) * 10000u + int32u(point ? get_decimal(point + 1) : 0);
            freq = freq * 10 + int32u(d);
            // Digits enter from the right; the leading one falls out.
            if (freq > 9999999) {
                freq %= 10000000;
                alert(0);
            }
        } else {
            *edit = 1;
            freq = int32u(d);
        }
        char out[24];
        std::snprintf(out, sizeof out, "%03ld.%04ld", long(freq / 10000), long(freq % 10000));
        std::memcpy(text, out, FREQUENCY_WIDTH);
        text[FREQUENCY_WIDTH] = 0;
    } else if (key == INSERT) {
        *edit = 0;
        DATA_STATUS = 1;
        std::strcpy(text, "000.0000");
    } else {
        alert(0);
    }
}

void edit_yn(char *text, int8u key) {
    int letter = std::toupper(key);
    if (letter != 'Y' && letter != 'N') {
        alert(0);
        return;
    }
    DATA_STATUS = 1;
    if (text[0] == 0) text[1] = 0;
    text[0] = char(letter);
}

void toggle_on_off(char *text, int8u key) {
    toggle(text, key, ON_OFF_TOGGLE);
}
void toggle_io_port(char *text, int8u key) {
    toggle(text, key, IO_PORT_TOGGLE);
}
void toggle_prtr_model(char *text, int8u key) {
    toggle(text, key, PRTR_MODEL_TOGGLE);
}

void scroll_list(char *text, int8u key, const char *const *list, int8u list_size) {
    // A value read from a file has lost its trailing spaces; padded, it
    // matches its entry again.
    std::size_t want = std::strlen(list[0]);
    std::size_t length = std::strlen(text);
    if (length < want) {
        std::memset(text + length, ' ', want - length);
        text[want] = 0;
    }
    int step;
    switch (key) {
    case KEY_SPACE_CODE:
    case PGUP: step = 1; break;
    case PGDN: step = list_size - 1; break;
    case HOME:
        std::strcpy(text, list[0]);
        DATA_STATUS = 1;
        return;
    case END:
        std::strcpy(text, list[list_size - 1]);
        DATA_STATUS = 1;
        return;
    default: alert(0); return;
    }
    int found = -1;
    for (int i = 0; i < list_size && found < 0; ++i)
        if (std::strcmp(text, list[i]) == 0) found = i;
    if (found >= 0) {
        std::strcpy(text, list[(found + step) % list_size]);
    } else {
        std::strcpy(text, list[0]);
        alert(0);
    }
    DATA_STATUS = 1;
}

void edit_text(int8u *edit, char *text, int8u key, int8u max, const char *good_keys, int8u) {
    bool good = key != 0 && std::strchr(good_keys, key) != nullptr;
    if (!good && key != KEY_BACKSPACE_CODE) {
        alert(0);
        return;
    }
    DATA_STATUS = 1;
    std::size_t length = std::strlen(text);
    if (key == KEY_BACKSPACE_CODE) {
        if (length == 0) {
            alert(0);
            return;
        }
        // Wipes the last character shown; the cursor stands after it.
        putch('\b');
        putch(' ');
        text[length - 1] = 0;
        *edit = 1;
        return;
    }
    if (*edit == 0) {
        length = 0; // the first character typed replaces the whole value
    } else if (length >= max && length > 0) {
        // The text scrolls to the left; a text handed in longer than max is
        // brought back to it.
        std::size_t drop = length - max + 1;
        std::memmove(text, text + drop, length - drop);
        length -= drop;
    }
    if (length < max) text[length++] = char(key);
    text[length] = 0;
    *edit = 1;
}

int get_file_name(char *file_name) {
    int8u edit = 0;
    std::size_t length = std::min(std::strlen(file_name), std::size_t(FILE_NAME_MAX));
    std::memcpy(file_field, file_name, length);
    file_field[length] = 0;

    ELEMENT *field = &get_file_lines[1];
    show_menu(&get_file_menu);
    show_line(&get_file_menu, field, 1);
    // Until the first key the offered name is not typed: every record shows.
    RECORD_LIST list;
    std::span<const std::string> records = records_from(list, "");
    show_records(records);
    for (;;) {
        show_line(&get_file_menu, field, 1);
        int8u key = int8u(get_key());
        show_line(&get_file_menu, field, 0);
        if (key == KEY_ENTER_CODE || key == KEY_ESC_CODE) {
            pop_menu(&list_menu);
            if (key == KEY_ENTER_CODE) std::strcpy(file_name, file_field);
            pop_menu(&get_file_menu);
            return key == KEY_ENTER_CODE ? 1 : 0;
        }
        if (key == TAB) {
            if (!complete(&edit, file_field, records, edit ? file_field : "")) alert(0);
        } else {
            edit_text(&edit, file_field, key, FILE_NAME_MAX, FILE_NAME_CHARACTERS, 0);
        }
        show_line(&get_file_menu, &blank_it, 0);
        records = records_from(list, edit ? file_field : "");
        show_records(records);
    }
}

bool file_name_typable(const char *name) {
    std::size_t length = std::strlen(name);
    return length >= 1 && length <= FILE_NAME_MAX &&
           std::strspn(name, FILE_NAME_CHARACTERS) == length;
}

void log_message() {}
