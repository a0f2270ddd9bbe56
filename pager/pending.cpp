// Stand-ins for the pager parts that are not built yet; each does nothing
// visible and goes away when the real one lands.
#include "pager/edit.h"

void read_pager(const char *) {}
void write_pager(const char *) {}
void edit_pager() {}
