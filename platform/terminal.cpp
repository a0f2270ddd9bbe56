#include "platform/terminal.h"

#include <cstdio>

bool terminal_start() {
    std::fputs("norvak: no terminal support yet\n", stderr);
    return false;
}
void terminal_end() {}
