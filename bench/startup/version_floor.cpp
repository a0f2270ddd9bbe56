// The floor for `norvak --version`: a C++ program that links only its
// runtime, the C library and ncurses; with --version it prints a version
// line as norvak does, without it it opens the screen and closes it.
#include <curses.h>

#include <cstdio>
#include <string>

int main(int argc, char **argv) {
    if (argc > 1 && std::string(argv[1]) == "--version") {
        std::string line = std::string("version_floor 1.0, ") + curses_version() + "\n";
        return std::fputs(line.c_str(), stdout) < 0 ? 1 : 0;
    }
    initscr();
    endwin();
    return 0;
}
