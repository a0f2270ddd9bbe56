#include "cli/command_line.h"
#include "shell/pager.h"
#include "sim/line.h"
#include "term/terminal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
    sim_install(); // `sim` and `sim:FILE` ports are the built-in programmer
    // With arguments: a command, without the screen.
    if (argc > 1) {
        int status = command_line(argc, argv, stdout, stderr);
        // The output has been flushed and checked; closing is its last step,
        // where a file on a network disk may still fail.
        if (std::fclose(stdout) != 0 && status == 0) {
            std::fprintf(stderr, "norvak: cannot write the output: %s\n", std::strerror(errno));
            status = EXIT_OUTPUT;
        }
        return status;
    }
    if (!terminal_start()) return 1;
    int status = pager_main();
    terminal_end();
    return status;
}
