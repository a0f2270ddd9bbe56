#include "serial/line_trace.h"
#include "base/host.h"
#include "files/dosfile.h"
#include "serial/port_problems.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct TRACE_LINE : SERIAL_LINE {
    int com = 0;
    SERIAL_LINE *inner = nullptr;
    usec opened = 0;
    void set_format(const LINE_FORMAT &f) override;
    void set_modem(bool dtr, bool rts) override;
    void set_break(bool on) override;
    HANDOVER handover() const override { return inner->handover(); }
    void send(int8u byte, usec when) override;
    int8u modem_status() override { return inner->modem_status(); }
    void hang_up() override { inner->hang_up(); }
};

TRACE_LINE traced[4];
bool tracing[4];
// The trace file is open while a traced port is.
FILE *trace = nullptr;
int ports_traced = 0;

// Opens the file that NORVAK_TRACE names, to append to it; none when it is
// unset or cannot be written (which is told at exit). Only a regular file
// will do, opened without waiting: a FIFO would hold the exchange until
// something read it.
FILE *open_trace(int com) {
    const char *path = std::getenv("NORVAK_TRACE");
    if (!path || !*path) return nullptr;
    FILE *f = host_fopen(path, "ab");
    if (!f) {
        int error = errno;
        std::string kind = host_file_kind(path);
        port_problem_note(com, std::string("NORVAK_TRACE=") + path,
                          kind.empty() ? std::string("the trace cannot be written (") +
                                             std::strerror(error) + ")"
                                       : "not a regular file (" + kind + "); no trace is written");
        return nullptr;
    }
    // Line by line, so the trace of a program that hangs or is killed is whole.
    std::setvbuf(f, nullptr, _IOLBF, 0);
    return f;
}

void write_line(int com, usec when, const std::string &text) {
    if (!trace) return;
    usec since = when > traced[com].opened ? when - traced[com].opened : 0;
    std::fprintf(trace, "COM%d +%llu.%06llu %s\n", com + 1, (unsigned long long)(since / 1000000),
                 (unsigned long long)(since % 1000000), text.c_str());
}

std::string byte_text(const char *direction, int8u byte) {
    char text[24];
    if (byte > 32 && byte < 127)
        std::snprintf(text, sizeof text, "%s %02X '%c'", direction, byte, byte);
    else
        std::snprintf(text, sizeof text, "%s %02X", direction, byte);
    return text;
}

void TRACE_LINE::set_format(const LINE_FORMAT &f) {
    write_line(com, clock_now(), "line " + line_format_text(f));
    inner->set_format(f);
}

void TRACE_LINE::set_modem(bool dtr, bool rts) {
    write_line(com, clock_now(),
               std::string("DTR ") + (dtr ? "on" : "off") + " RTS " + (rts ? "on" : "off"));
    inner->set_modem(dtr, rts);
}

void TRACE_LINE::set_break(bool on) {
    write_line(com, clock_now(), on ? "break on" : "break off");
    inner->set_break(on);
}

void TRACE_LINE::send(int8u byte, usec when) {
    write_line(com, when, byte_text("out", byte));
    inner->send(byte, when);
}

} // namespace

SERIAL_LINE *trace_open(int com, SERIAL_LINE *line, const std::string &choice) {
    if (!trace) trace = open_trace(com);
    if (!trace) return line;
    ++ports_traced;
    TRACE_LINE &t = traced[com];
    t.com = com;
    t.inner = line;
    t.opened = clock_now();
    tracing[com] = true;
    write_line(com, t.opened, "open " + choice + " at " + host_time_text("%Y-%m-%d %H:%M:%S"));
    return &t;
}

void trace_close(int com) {
    if (!tracing[com]) return;
    tracing[com] = false;
    write_line(com, clock_now(), "close");
    if (--ports_traced == 0) {
        std::fclose(trace);
        trace = nullptr;
    }
}

void trace_received(int com, int8u byte, usec when) {
    if (tracing[com]) write_line(com, when, byte_text("in ", byte));
}

void serial_trace(int com, const std::string &text) {
    com &= 3;
    if (tracing[com]) {
        write_line(com, clock_now(), text);
        return;
    }
    // A line about a closed port has no time of its own.
    FILE *f = trace ? trace : open_trace(com);
    if (!f) return;
    std::fprintf(f, "COM%d %s\n", com + 1, text.c_str());
    if (f != trace) std::fclose(f);
}
