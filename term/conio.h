#pragma once
// The PC text console, keyboard, speaker and clock as a DOS program sees them.
// Coordinates are 1-based; x is the column and y the row, as in conio.

#include "term/screen.h" // the cursor shapes NOCURSOR, SOLIDCURSOR, NORMALCURSOR

// Console: an 80x25 screen of cells (a code page 437 character and an attribute).
void clrscr();             // clear the text window, cursor to its top left
void delline();            // delete the cursor's line inside the text window
void gotoxy(int x, int y); // relative to the text window; ignored outside it
int wherex();              // cursor column inside the text window
int wherey();              // cursor row inside the text window
void textattr(int attr);   // attribute of everything printed or cleared next
void window(int left, int top, int right, int bottom); // absolute; ignored when invalid
void putch(int c);                                     // one character; \a \b \n \r act as on DOS
void cputs(const char *s);                             // a text, with putch's rules
int gettext(int left, int top, int right, int bottom, void *dest);
int puttext(int left, int top, int right, int bottom, const void *source);
void setcursortype(int shape); // NOCURSOR, SOLIDCURSOR or NORMALCURSOR

// Keyboard: a PC keyboard's bytes, 0 and a scan code for extended keys.
int kbhit(); // a key is waiting; does not consume it
int getch(); // next byte, without echo; waits for it

// Speaker and time.
void sound(unsigned frequency);
void nosound();
void delay(unsigned milliseconds);
// A tone of that length: sound, delay and nosound on a speaker that has a
// length; where the speaker is the terminal bell, one bell and back at once.
void sound_tone(unsigned frequency, unsigned milliseconds);
