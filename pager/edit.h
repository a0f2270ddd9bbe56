#pragma once
// The pager record and its file, and the editor form.
#include "records/pager_info.h"

// The name of the current pager record, without folder and extension.
extern char file_name[120];

void read_pager(const char *name);
// True when the record is safely on disk under its name.
bool write_pager(const char *name);
void edit_pager();
