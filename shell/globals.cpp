// Storage and initial values of the program-wide globals.
#include "image/vem.h"
#include "link/uart.h"
#include "link/vem_io.h"
#include "pager/edit.h"
#include "records/pager_info.h"
#include "records/printer_info.h"
#include "shell/pager.h"
#include "ui/edit.h"

// Indexed by an exchange's result code, 0 to 5, so the order here must follow those codes.
const char *error_defs[6] = {"Success",     "Port Not Responding", "Read Error",
                             "Write Error", "Verify Error",        "User Aborted"};

// 89 characters, ending in a space; of printable ASCII, only + - = [ ] _ are absent.
const char *PAGER_MESSAGE_CHARACTERS = "abcdefghijklmnopqrstuvwxyz"
                                       "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                       "0123456789"
                                       "\\.~`!@#$%^&*(){}|;:'\"/?,<> ";
const char *USER_MSG_CODE_CHARACTERS = "0123456789*U -)(";

char file_name[120];
int8u data[128];
// volatile makes each read go to memory, so a waiting loop sees a change; it does not make updates
// atomic.
volatile int32u wait_timer;
volatile int32u clock_tick;
pagers PAGER = ZAN_VEM;
PAGER_INFO pager_info;
PRINTER_INFO printer_info;
int8u DATA_STATUS;
int8u MY_PAGER;
