#pragma once
// A label printer on a serial port: the host device behind COM1 to COM4, as
// the environment names it for the programmer.
#include <functional>
#include <string>

struct SERIAL_PRINT_OUTCOME {
    bool printed = false; // every byte went out on the line
    std::string device;   // the device's path, as NORVAK_COMn names it (or the default)
    std::string problem;  // why not, in plain words, e.g.
                          // "COM1 is the programmer's port", "COM2 (/dev/ttyUSB0) is the
                          // programmer's device too (NORVAK_COM1 names it)",
                          // "COM2 is the built-in programmer (NORVAK_COM2=sim), not a printer",
                          // "COM2 (/dev/ttyS1): no such device" (open_failure's words),
                          // "COM2 (/dev/ttyS1): the device cannot take 9600 bit/s 8N1",
                          // "COM2 (/dev/ttyS1): only 812 of 1024 bytes went out in 14 s"
};
// Sends bytes, as they are, to the device behind COM(com + 1) (com 0 to 3)
// at bit_rate, 8N1, and waits until the device has sent them (tcdrain),
// bounded by the time the bytes take at that rate and a few seconds more;
// the device's own settings are put back and it is closed after. Refused,
// with nothing sent, when COM(com + 1) is programmer_com (0 to 3) or is the
// same device as the one behind it, or is the built-in programmer. A
// programmer_com outside 0 to 3 is no port: none is kept from the printer.
// What did not go out by the time is dropped, not left to trickle out later.
SERIAL_PRINT_OUTCOME serial_print(int com, long bit_rate, const std::string &bytes,
                                  int programmer_com);

// Puts back the settings of the device a label is going out on, if any, and
// ends its exclusive use; safe in a signal handler (serial_restore_in_handler
// calls it from the first label on).
void serial_printer_restore_in_handler();

// Tests -------------------------------------------------------------------
// Called once the device has the printer's settings and is this program's
// alone, just before the first byte goes out (empty: no call).
void serial_print_on_sending(std::function<void()> hook);
