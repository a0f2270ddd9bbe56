#pragma once
// The program's name and version, as the main menu's title and
// `norvak --version` give them.
extern const char PROGRAM_VERSION[]; // 1.4
extern const char PROGRAM_TITLE[];   // Norvak Programming Software (V1.4) Oct 05 1994
