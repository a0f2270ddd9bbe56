#pragma once
// The program-wide globals that every part of the system shares.
#include "pager/pager_info.h"
#include "setup/printer_info.h"
#include "shell/types.h"

enum pagers : int16u { ZAN_VEM = 0, ZAN_QK = 1 };

extern const char *error_defs[6];
extern const char *PAGER_MESSAGE_CHARACTERS;
extern const char *USER_MSG_CODE_CHARACTERS;
extern char file_name[120];
extern int8u data[128];
extern volatile int32u wait_timer;
extern volatile int32u clock_tick;
extern pagers PAGER;
extern PAGER_INFO pager_info;
extern PRINTER_INFO printer_info;
extern int8u DATA_STATUS;

// The program itself: start-up, main menu loop and shutdown.
int pager_main();
