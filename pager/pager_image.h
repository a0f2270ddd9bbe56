#pragma once
// The pager's 128-byte image outside an exchange: whether a configuration
// is the operator's own, the kept copy of every read, and image files.
#include "base/types.h"

#include <cstddef>
#include <string>

#include "records/printer_info.h"

// 1 when a configuration with this security code is the operator's own: the
// code is exactly the setup's (the one in force, unless another is given).
// Only such a configuration is programmed into a pager.
int8u is_my_pager(const char *security_code, const PRINTER_INFO &setup = printer_info);

// Where the kept copies go: a folder below the record folder.
extern const char *const READS_FOLDER;
// Keeps the 128 bytes of image, as a successful read has just left them, in
// a new file of READS_FOLDER named by the date and time,
// 2024-05-01_14-23-05.img; a second of the same second gets _2, the next _3.
// It never writes over a file that is there. True when the copy is safely on
// disk; its name (data\reads\...) goes into kept, of size bytes, if given.
bool keep_read_copy(const int8u image[128], char *kept = nullptr, std::size_t size = 0);

// A record's version before a read goes over it (bytes, its file as it was),
// kept as a new file of READS_FOLDER beside that read: the read's kept name
// with .dat in place of .img (read_kept, data\reads\2024-05-01_14-23-05.img),
// or the date and time now when the read has no kept copy; _2, _3 ... while
// the name is taken. Never over a file that is there, so no later save or
// read writes over it. True when it is safely on disk; kept gets its name
// (data\reads\...).
bool keep_record_version(const std::string &bytes, const char *read_kept, std::string &kept);
// The same for the record file (data\NAME.dat) as it is now; kept is empty
// when there was no file to keep.
enum RECORD_COPY { RECORD_COPY_KEPT, RECORD_COPY_NONE, RECORD_COPY_FAILED };
RECORD_COPY keep_record_copy(const char *file, const char *read_kept, std::string &kept);

// Reads the image file at path (a host path, or a DOS one) into image when
// it holds exactly 128 bytes. Returns how many it holds (128: read), or -1
// when it cannot be read, with errno telling why; image is changed only on 128.
long load_image(const char *path, int8u image[128]);
