#pragma once
// The program itself and the model choice.
#include "base/types.h"

enum pagers : int16u { ZAN_VEM = 0, ZAN_QK = 1 };
extern pagers PAGER;

// The main menu (menu1, with its lines) and the splash window (menu2), kept
// inside the shell; tests draw them through these.
struct MENU;
struct ELEMENT;
extern MENU *const MAIN_MENU;
extern MENU *const SPLASH_WINDOW;
extern ELEMENT *const MAIN_MENU_LINES;

// The program itself: start-up, main menu loop and shutdown.
int pager_main();
