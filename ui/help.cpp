// The help viewer: a help file of the help folder shown nine lines a page in
// a window across the middle of the screen. The file is opened again for
// every page, so nothing of it is held between pages.
#include "files/dosfile.h"
#include "files/program_folder.h"
#include "records/readers.h"
#include "term/conio.h"
#include "ui/get_key.h"
#include "ui/utils.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

MENU help = {
    8,           1,
    18,          80,
    0x0C,        0,
    "TopicLens", 0x0C,
    nullptr,     0,
    nullptr,     "[ESC] Exit  [Page Up] Page Back   [Page Down] Page Forward   [HOME] Home",
    nullptr};

namespace {

const int HELP_LINE_SIZE = 256; // 255 characters and the terminator
const int HELP_FILE_SIZE = 296;

int window_width(const MENU *menu) {
    return menu->y2 - menu->y1 - 2;
}

bool readable(const char *path) {
    FILE *handle = dos_fopen(path, "r");
    if (handle) std::fclose(handle);
    return handle != nullptr;
}

// The help folders beside the program: the installed one (the program in
// bin/, the texts in share/norvak/help/) and the one of the build tree.
const char *const PROGRAM_HELP_FOLDERS[] = {"/../share/norvak/help/", "/help/"};

// The path of a help file: the current folder's help folder first, as
// always, then the ones beside the program. A file found nowhere keeps the
// current folder's path, which the not-found message shows.
void find_help_file(const char *name, char *help_file) {
    std::snprintf(help_file, HELP_FILE_SIZE, ".\\help\\%s", name);
    if (readable(help_file)) return;
    std::string folder = program_folder();
    if (folder.empty()) return;
    for (const char *below : PROGRAM_HELP_FOLDERS) {
        std::string path = folder + below + name;
        if (path.size() < size_t(HELP_FILE_SIZE) && readable(path.c_str())) {
            std::snprintf(help_file, HELP_FILE_SIZE, "%s", path.c_str());
            return;
        }
    }
}

} // namespace

int8u show_page(MENU *menu, const char *name, int16u line) {
    if (!name || !*name) return 0;
    DOS_READ file;
    if (!dos_open_read(name, file)) return 0;
    // The reader's block is large: it lives on the heap, not on the stack.
    auto lines = std::make_unique<LINE_READER>(file);
    char buffer[HELP_LINE_SIZE];
    // A line that the end of the file cuts off counts as the end.
    for (int16u skipped = 1; skipped < line; ++skipped)
        if (get_line(*lines, buffer, sizeof buffer) == 255) {
            dos_close_read(file);
            return 0;
        }
    if (get_line(*lines, buffer, sizeof buffer) == 255) {
        dos_close_read(file);
        return 0;
    }
    clear_menu(menu);
    textattr(0x0F);
    int help_window_size = menu->x2 - menu->x1 - 1;
    int8u shown = 0;
    do {
        ++shown;
        print_cells(menu->y1 + 2, menu->x1 + shown, buffer, window_width(menu), 0x0F);
    } while (shown < help_window_size && get_line(*lines, buffer, sizeof buffer) != 255);
    dos_close_read(file);
    return shown;
}

void run_help(const char *user_help_file) {
    const int help_window_size = help.x2 - help.x1 - 1;
    char help_file[HELP_FILE_SIZE] = "";
    int16 line = 1;
    if (user_help_file) find_help_file(user_help_file, help_file);

    show_menu(&help);
    if (!user_help_file || show_page(&help, help_file, 1) == 0) {
        char message[HELP_FILE_SIZE + 32];
        if (user_help_file)
            std::snprintf(message, sizeof message, "Help File {%s} Not Found.", help_file);
        else
            std::snprintf(message, sizeof message, "No help on this topic.");
        print_cells(help.y1 + 2, help.x1 + 1, message, window_width(&help), 0x8C);
    }
    for (;;) {
        switch (get_key()) {
        case KEY_ESC_CODE: pop_menu(&help); return;
        case PGDN: {
            line = int16(line + help_window_size);
            int8u real_line = show_page(&help, help_file, int16u(line));
            if (real_line < help_window_size) alert(2);
            // Past the last page: the last page stays on the screen and current.
            if (real_line == 0) line = int16(line - help_window_size);
            break;
        }
        case PGUP:
            if (line == 1) {
                alert(2);
            } else {
                line = int16(std::max(line - help_window_size, 1));
                show_page(&help, help_file, int16u(line));
            }
            break;
        case HOME:
            line = 1;
            show_page(&help, help_file, 1);
            alert(2);
            break;
        default: alert(0); break;
        }
    }
}

void run_topic_help(MENU *menu, int16 selection) {
    bool known = menu->lines && selection >= 0 && selection < menu->size;
    run_help(known ? menu->lines[selection].topic_help : nullptr);
}
