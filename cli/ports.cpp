// norvak ports: what COM1 to COM4 are, whether each can be used, and which
// one the programmer is on.
#include "cli/command_parts.h"
#include "cli/commands.h"
#include "serial/serial.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace cli {

namespace {

// What a USB adapter's latency timer costs a write, each of whose answers it
// holds back: "latency timer 16 ms: about 2.0 s added to a write".
std::string latency_cost(int ms) {
    char text[80];
    std::snprintf(text, sizeof text, "latency timer %d ms: about %.1f s added to a write", ms,
                  ms * WRITE_WAITS / 1000.0);
    return text;
}

} // namespace

int run_ports(const COMMAND_OPTIONS &o) {
    PRINTER_INFO setup;
    int status = 0;
    if (!take_setup(setup, status)) return status;
    int16u programmer = exchange_port(o, setup);
    PORT_CHECK checks[4];
    std::size_t width = 0;
    for (int com = 0; com < 4; ++com) {
        checks[com] = serial_check(com);
        if (!checks[com].chosen) checks[com].choice += " (default)";
        if (checks[com].latency_ms >= 0)
            checks[com].state += ", " + latency_cost(checks[com].latency_ms);
        width = std::max(width, checks[com].choice.size());
    }
    for (int com = 0; com < 4; ++com) {
        const PORT_CHECK &c = checks[com];
        char lead[16];
        std::snprintf(lead, sizeof lead, "COM%d  ", com + 1);
        std::string choice = c.choice;
        choice.resize(std::max(width, choice.size()), ' ');
        // Device paths and the names of the processes that hold them come
        // from outside.
        put_text(out,
                 lead + choice + "  " + (c.ready ? "ready: " : "not ready: ") + c.state + "\n");
    }
    std::fprintf(out, "The programmer is on COM%d (%s).\n", programmer,
                 o.port ? "--port" : "the setup's I/O port");
    return checks[programmer - 1].ready ? 0 : 1;
}

} // namespace cli
