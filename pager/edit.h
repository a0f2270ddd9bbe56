#pragma once
// The pager record and its file, and the editor form.
#include "pager/pager_info.h"

void read_pager(const char *name);
void write_pager(const char *name);
void edit_pager();
