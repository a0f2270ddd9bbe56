#pragma once
// The pager record and its file, and the editor form.
#include "records/pager_info.h"

#include <cstdio>

// The name of the current pager record, without folder and extension.
extern char file_name[120];

void read_pager(const char *name);
// True when the record is safely on disk under its name.
bool write_pager(const char *name);

// The editor form.
void edit_pager();
// 1 while the record on the form is the operator's own (its security code is
// the setup's); set by the form as it fills its fields.
extern int8u MY_PAGER;

// The read and program commands of the form, through the programmer on the
// port that the setup's I/O port names (1 to 4).
int8u get_com_port();
int16 read_vem_pager();
void write_vem_pager();

// The lines of the record file of pager_info, as write_pager saves them.
void print_pager(FILE *stream);
// Whether the record file data\NAME.dat is there to be read.
bool pager_file_exists(const char *name);
