// Stand-ins for the setup parts that are not built yet; each does nothing
// visible and goes away when the real one lands.
#include "setup/setup.h"

void edit_printer() {}
