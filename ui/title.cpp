// The program's name and version, with the version of the build.
#include "ui/title.h"

const char PROGRAM_VERSION[] = NORVAK_VERSION;
const char PROGRAM_TITLE[] = "Norvak Programming Software (V" NORVAK_VERSION ") Oct 05 1994";
