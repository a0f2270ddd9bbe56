// Stand-ins for the help viewer until it is built; they do nothing visible.
#include "ui/utils.h"

void run_help(const char *) {}
void run_topic_help(MENU *, int16) {}
