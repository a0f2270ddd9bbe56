#include "platform/terminal.h"
#include "shell/command_line.h"
#include "shell/pager.h"
#include "sim/line.h"

#include <cstdio>

int main(int argc, char **argv) {
    sim_install(); // `sim` and `sim:FILE` ports are the built-in programmer
    // With arguments: a command, without the screen.
    if (argc > 1) return command_line(argc, argv, stdout, stderr);
    if (!terminal_start()) return 1;
    int status = pager_main();
    terminal_end();
    return status;
}
