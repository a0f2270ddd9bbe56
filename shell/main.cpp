#include "platform/terminal.h"
#include "shell/pager.h"

int main() {
    if (!terminal_start()) return 1;
    int status = pager_main();
    terminal_end();
    return status;
}
