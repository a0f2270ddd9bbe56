#pragma once
// DOS files on Linux: '\' separates directories, an existing name is found
// whatever its letter case, and text mode drops carriage returns and stops at
// byte 26 on reading and writes a line feed as carriage return and line feed.
#include "files/stamp.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Whether two names are one for DOS: the same in any letter case.
bool dos_same_name(std::string_view a, std::string_view b);

// mode as for fopen: "r", "w", "a" open in text mode; with 'b' in binary mode.
// Only a regular file opens, and the open never waits: a folder is refused
// with EISDIR, a FIFO, a device or a socket with EINVAL.
FILE *dos_fopen(const char *path, const char *mode);
// The same for a host path, taken as it is ('/' only, its letter case exact).
FILE *host_fopen(const char *path, const char *mode);

// DOS text, as text mode reads it: a byte 26 ends it and carriage returns are
// no part of it. How many of size bytes are text: those before the first
// byte 26.
std::size_t dos_text_length(const char *bytes, std::size_t size);
// Copies the text of size bytes to out without its carriage returns, at most
// room bytes of it, and tells how many it copied; out may be text itself.
std::size_t dos_text_copy(const char *text, std::size_t size, char *out, std::size_t room);

// A regular file read from its start a block at a time, its bytes as the
// disk holds them, stamped as it is read: the stamp tells which file it read,
// with every byte of it (whatever was not read yet, closing reads), so a file
// that changed while it was read does not match the file as it is after.
struct DOS_READ {
    int fd = -1;
    int error = 0; // why it did not open or a read failed
    unsigned long long device = 0, inode = 0;
    DOS_FINGERPRINT print;
    std::string *bytes = nullptr; // every byte read, when asked for
};
// Opens the DOS path for dos_read, as dos_fopen opens a file; false when it
// does not open, errno telling why and file.error as dos_stamp would tell it
// (ENOENT for no such file). With bytes, the bytes read are kept there too,
// for a caller that keeps a copy of the file as it was read.
bool dos_open_read(const char *path, DOS_READ &file, std::string *bytes = nullptr);
// The next bytes of the file, up to size of them, into block: how many; 0 at
// its end or when a read failed (file.error tells why).
std::size_t dos_read(DOS_READ &file, char *block, std::size_t size);
// Closes the file; with stamp, the file's stamp goes there, or why it could
// not be read.
void dos_close_read(DOS_READ &file, DOS_STAMP *stamp = nullptr);
// What the host path names when that is no regular file, for a message: "a
// folder", "a FIFO", "a socket", "a device"; empty for a regular file and for
// nothing at all.
std::string host_file_kind(const char *path);
// Which file the host path names now (its device and inode in one number),
// to tell a file that was removed and made again at the same name; 0 when
// there is nothing there.
unsigned long long host_file_id(const char *path);
int dos_mkdir(const char *path);

// The files of the DOS folder whose names end with ending in any letter case
// (".dat"), each without that ending; a name that is the ending alone is left
// out. Sorted as a DOS listing: by name in any letter case, names that differ
// only in case by their bytes. None when the folder cannot be read.
std::vector<std::string> dos_names_ending(const char *folder, const char *ending);
// The folders in the DOS folder, sorted so too.
std::vector<std::string> dos_folder_names(const char *folder);
// When the DOS path's file last changed, in seconds since 1970; -1 when
// there is none.
long long dos_modified(const char *path);
// How many bytes the DOS path's file holds; -1 when there is none.
long long dos_file_size(const char *path);

// The host path of a DOS path ('\' or '/' between names, relative to the
// current directory): each name that exists is taken with its real letter
// case; the first one that does not, and all after it, stay as given.
std::string dos_host_path(const char *path);
// The folder of a host path: "." for a bare name, "/" for one in the root.
std::string host_folder_of(const std::string &path);

// Replacing a file without ever losing it. dos_fopen_replace opens a write
// stream (mode "w" or "wb") on a new temporary file beside path; path itself
// is not touched. dos_commit then flushes, syncs and closes the stream and,
// only when all of that worked, moves the present file at path to backup
// (replacing the backup) and puts the new file in its place. When the new
// contents cannot be made safe, the file and the backup stay as they were and
// the temporary file is removed; so it is when the stream is closed with
// fclose instead of dos_commit. A backup that cannot be made does not stop
// the new file from taking its place. Only a regular file is replaced: a
// folder, a device, a pipe or a symbolic link at path stays where it is, and
// the save fails.
//
// A save killed at any moment leaves the file whole, the previous version or
// the new one, and what it left beside it is cleared away by the next
// dos_fopen_replace of that path; a version that only such a leftover holds
// becomes the backup (or, with no file left at path, the file) and is never
// removed.
enum {
    DOS_COMMIT_FAILED = -1,
    DOS_COMMIT_NEW = 0,
    DOS_COMMIT_REPLACED = 1,
    DOS_COMMIT_NO_BACKUP = 2
};
FILE *dos_fopen_replace(const char *path, const char *backup, const char *mode);
// DOS_COMMIT_REPLACED: done, the previous file is now the backup.
// DOS_COMMIT_NEW: done, there was no previous file (a stale backup is removed).
// DOS_COMMIT_NO_BACKUP: done, but the previous file could not be kept as the
// backup and is gone; the backup is as it was.
// DOS_COMMIT_FAILED: nothing changed; only on a disk with neither hard links
// nor an exchange of two names in one step can a failure of the very last
// rename have cost the backup. The errno is EISDIR for a folder at path,
// ELOOP for a symbolic link and EINVAL for a device or a pipe.
// When given, *error gets the errno of a failed commit and *backup_error that
// of a backup not made (ENOENT when there was no previous file); 0 otherwise.
int dos_commit(FILE *stream, int *error = nullptr, int *backup_error = nullptr);

// Writes size bytes as the whole of a new file at path, safely on disk,
// never over an existing one: 0, or -1 with errno EEXIST when the name is
// taken (and nothing changed), or another errno when it could not be written.
// The temporary files that killed writes left in that folder, for files with
// path's extension, are removed first.
int dos_write_new(const char *path, const void *bytes, std::size_t size);
