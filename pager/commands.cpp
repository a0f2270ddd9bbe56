// Stand-ins for the read and program commands until their message window
// lands: the same exchanges on the same port, without the window.
#include "image/vem.h"
#include "link/vem_io.h"
#include "pager/edit.h"
#include "records/alert.h"
#include "records/printer_info.h"

#include <cstring>

int8u get_com_port() {
    static const char *const NAMES[4] = {"COM1", "COM2", "COM3", "COM4"};
    for (int8u i = 0; i < 4; ++i)
        if (std::strcmp(printer_info.io_port, NAMES[i]) == 0) return int8u(i + 1);
    alert(0);
    return 1;
}

int16 read_vem_pager() {
    return read_vem(data, get_com_port());
}

void write_vem_pager() {
    if (MY_PAGER == 1) write_vem(data, get_com_port());
}
