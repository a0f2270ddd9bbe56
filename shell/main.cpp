#include "platform/terminal.h"
#include "shell/pager.h"
#include "sim/line.h"

int main() {
    sim_install(); // `sim` and `sim:FILE` ports are the built-in programmer
    if (!terminal_start()) return 1;
    int status = pager_main();
    terminal_end();
    return status;
}
