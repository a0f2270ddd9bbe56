// The built-in programmer as the line behind a UART.
#include "sim/line.h"
#include "pc/pc_chips.h"
#include "serial/serial.h"

namespace {

PROGRAMMER programmers[4];
bool powered[4];

struct SIM_LINE : SERIAL_LINE {
    int com = 0;
    std::string file; // empty: the pager lives only for this run
    void set_format(const LINE_FORMAT &f) override {
        sim_programmer(com).line_matches = programmer_answers(f);
    }
    void set_break(bool on) override { programmer_break(sim_programmer(com), on); }
    void send(int8u byte, usec when) override { programmer_hear(sim_programmer(com), byte, when); }
    // The programmer is on: carrier, data set ready, clear to send.
    int8u modem_status() override { return MSR_DCD | MSR_DSR | MSR_CTS; }
    // Bytes still queued are cancelled first. The pager is saved only if a programming stored
    // something since the port opened, as programmer_session clears written then; a failed save is
    // noted for the port.
    void hang_up() override {
        PROGRAMMER &p = sim_programmer(com);
        programmer_hang_up(p);
        if (p.written && !file.empty() && !programmer_save(p, file))
            serial_note_problem(com, "sim:" + file, "the pager could not be saved");
    }
};

SIM_LINE sim_lines[4];

SERIAL_LINE *open_sim(int com, const std::string &file) {
    PROGRAMMER &p = sim_programmer(com);
    // A new session clears written but keeps the memory, so a FILE that is absent or shorter than
    // 128 bytes leaves the pager as it was.
    programmer_session(p);
    if (!file.empty()) programmer_load(p, file);
    p.emit = [com](int8u byte, usec when) { machine_line_receive(com, byte, when); };
    sim_lines[com].com = com;
    sim_lines[com].file = file;
    return &sim_lines[com];
}

} // namespace

void sim_install() {
    serial_register_sim(open_sim);
}

// Powers the programmer on at its first use, which gives it the factory memory; later calls return
// it as it stands. The mask keeps the index within 0 to 3.
PROGRAMMER &sim_programmer(int com) {
    com &= 3;
    if (!powered[com]) {
        powered[com] = true;
        programmer_power_on(programmers[com]);
    }
    return programmers[com];
}

void sim_reset() {
    serial_reset();
    for (int com = 0; com < 4; ++com) {
        // With the mark cleared, sim_programmer powers it on anew, dropping its faults, logs and
        // memory.
        powered[com] = false;
        sim_programmer(com);
    }
    sim_install();
}
