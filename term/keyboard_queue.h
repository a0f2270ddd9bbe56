#pragma once
// Bytes as a PC keyboard delivers them, waiting to be read by getch. The
// terminal's input decoder and the tests' scripts both fill it.
void key_queue_push(unsigned char byte);
