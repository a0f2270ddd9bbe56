// Stand-ins for the pager parts that are not built yet; each does nothing
// visible and goes away when the real one lands.
#include "pager/edit.h"

int8u MY_PAGER;

void edit_pager() {}
