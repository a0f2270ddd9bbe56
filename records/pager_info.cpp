/*
 * Defines the shared pager configuration, zeroed at start, so its texts begin empty.
 */
#include "records/pager_info.h"

PAGER_INFO pager_info;
