// DOS files: names found whatever their letter case, and text-mode streams
// built on stdio cookies over plain file descriptors.
#include "files/dosfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

bool dos_same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
        if (x >= 'A' && x <= 'Z') x = x - 'A' + 'a';
        if (y >= 'A' && y <= 'Z') y = y - 'A' + 'a';
        if (x != y) return false;
    }
    return true;
}

namespace {

bool same_name(const char *a, const char *b) {
    return dos_same_name(a, b);
}

// The real name in folder of an entry called name in any letter case; the
// name as given when there is none. Of several, the exact one wins, then
// the first in byte order, so the choice does not depend on the folder's
// order.
bool find_name(const std::string &folder, const std::string &name, std::string *real) {
    struct stat st;
    std::string exact = folder.empty() ? name : folder + "/" + name;
    if (lstat(exact.c_str(), &st) == 0) {
        *real = name;
        return true;
    }
    DIR *dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return false;
    bool found = false;
    while (dirent *entry = readdir(dir))
        if (same_name(entry->d_name, name.c_str()) && (!found || *real > entry->d_name)) {
            *real = entry->d_name;
            found = true;
        }
    closedir(dir);
    return found;
}

// One stream of this layer. fd is the open file; text streams translate.
struct DOS_STREAM {
    int fd = -1;
    bool text = false;
    bool ended = false; // a byte 26 was read
    FILE *stream = nullptr;
    // A replacing stream: the temporary file, removed on close unless kept,
    // the file it is to replace and that file's backup.
    bool replacing = false;
    bool keep_temp = false;
    // Holds the lock that tells other saves the temporary file is being
    // written, from its making until the save has ended.
    int lock_fd = -1;
    std::string temp, target, backup;
};

std::vector<DOS_STREAM *> replacing_streams;

ssize_t stream_read(void *cookie, char *buffer, size_t size) {
    auto *s = static_cast<DOS_STREAM *>(cookie);
    while (!s->ended) {
        ssize_t n = read(s->fd, buffer, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || !s->text) return n;
        size_t length = dos_text_length(buffer, size_t(n));
        s->ended = length < size_t(n);
        if (size_t kept = dos_text_copy(buffer, length, buffer, length)) return ssize_t(kept);
    }
    return 0;
}

bool write_all(int fd, const char *bytes, size_t size) {
    while (size) {
        ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

// stdio takes anything short of size as an error and marks the stream.
ssize_t stream_write(void *cookie, const char *buffer, size_t size) {
    auto *s = static_cast<DOS_STREAM *>(cookie);
    if (!s->text) return write_all(s->fd, buffer, size) ? ssize_t(size) : 0;
    char out[1024];
    size_t used = 0;
    for (size_t i = 0; i < size; ++i) {
        if (used + 2 > sizeof out) {
            if (!write_all(s->fd, out, used)) return 0;
            used = 0;
        }
        if (buffer[i] == '\n') out[used++] = '\r';
        out[used++] = buffer[i];
    }
    return write_all(s->fd, out, used) ? ssize_t(size) : 0;
}

int stream_close(void *cookie) {
    auto *s = static_cast<DOS_STREAM *>(cookie);
    int result = close(s->fd);
    if (s->replacing) {
        if (!s->keep_temp) {
            unlink(s->temp.c_str());
            close(s->lock_fd);
        }
        std::erase(replacing_streams, s);
    }
    delete s;
    return result;
}

// Back to the start, say, for a second pass over a file; a text stream's
// offsets are the file's, as on DOS.
int stream_seek(void *cookie, off64_t *offset, int whence) {
    auto *s = static_cast<DOS_STREAM *>(cookie);
    off_t at = lseek(s->fd, off_t(*offset), whence);
    if (at < 0) return -1;
    *offset = at;
    s->ended = false;
    return 0;
}

struct OPEN_MODE {
    int flags;
    bool text;
};

bool parse_mode(const char *mode, OPEN_MODE *out) {
    bool plus = std::strchr(mode, '+') != nullptr;
    out->text = std::strchr(mode, 'b') == nullptr;
    switch (mode[0]) {
    case 'r': out->flags = plus ? O_RDWR : O_RDONLY; break;
    case 'w': out->flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': out->flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: errno = EINVAL; return false;
    }
    out->flags |= O_CLOEXEC;
    return true;
}

FILE *open_stream(DOS_STREAM *s, const char *mode) {
    cookie_io_functions_t functions = {stream_read, stream_write, stream_seek, stream_close};
    FILE *stream = fopencookie(s, mode, functions);
    s->stream = stream;
    if (!stream) {
        close(s->fd);
        delete s;
    }
    return stream;
}

// The folder part of a host path, for syncing it; "." for a bare name.

// Makes the renames in a folder last through a power cut. They have taken
// effect already, so a failure here changes nothing the caller can mend.
void sync_folder(const std::string &folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

bool same_file(const struct stat &a, const struct stat &b) {
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

// The last six letters of a temporary file's name, as mkostemp makes them,
// or as the inode number of the file it is to hold (its low digits in base
// 62): the name then tells a save killed later which file it holds.
std::string inode_letters(ino_t inode) {
    static const char LETTERS[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::string letters(6, '0');
    for (int i = 5; i >= 0; --i) {
        letters[size_t(i)] = LETTERS[inode % 62];
        inode /= 62;
    }
    return letters;
}

// Renames from to to only when no file has that name: a stray of another
// save is never overwritten. -1 with EEXIST when one has it.
int take_name(const std::string &from, const std::string &to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // A file system without it. The name is one that only a save holding
    // the lock of the present file uses, so the look and the rename do not
    // race with another save's.
    struct stat st;
    if (lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return rename(from.c_str(), to.c_str());
}

// Removes name when it still holds the file of st: after a rename that found
// both names on one file, which leaves both as they were.
void drop_if_same(const std::string &name, const struct stat &st) {
    struct stat now;
    if (lstat(name.c_str(), &now) == 0 && same_file(now, st)) unlink(name.c_str());
}

// Puts the new file (temp) in place of the present one and the present one in
// place of the backup. temp follows the new file's name. Of the present file
// it is told what it was when locked.
//
// First the new file takes a name made of the present file's inode number.
// Where the file system can exchange two names in one step, the new file and
// the present one then trade places, and the present one, now under that
// name, becomes the backup: a save killed at any moment leaves at most that
// one temporary file, and the name tells the next save whether it is the new
// version, never put in place (its inode is not the one its name gives), or
// the version before, which is kept nowhere else (it is), and so becomes the
// backup (see recover_strays).
//
// Else, with a hard link the file is never missing: the present file, linked
// under a spare name (temp~), has the new one renamed over it, then the spare
// name is renamed over the backup. A save killed between the two leaves the
// version before under the spare name only; the next save makes it the backup.
//
// Without either (a DOS disk, for one) the present file moves to the backup
// first and the new one follows; one that cannot follow puts the present file
// back, and the old backup is lost then. A save killed between the two leaves
// no record, the version before as the backup and the new one under the name
// that tells so; the next save puts the new one in place.
//
// When the backup cannot take the present file (a folder of that name, for
// one) the new file still takes its place, and the present one's contents
// are then gone: the save stands, and the caller is told why.
int rotate(std::string &temp, const std::string &target, const std::string &backup,
           const struct stat &present, int *error, int *backup_error) {
    std::string held = target + "." + inode_letters(present.st_ino);
    bool named = take_name(temp, held) == 0;
    if (named) temp = held;
    // Without that name an exchange would leave a version the next save
    // cannot tell from a new one.
    if (named &&
        renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        if (rename(temp.c_str(), backup.c_str()) == 0) {
            drop_if_same(temp, present);
            return DOS_COMMIT_REPLACED;
        }
        *backup_error = errno;
        unlink(temp.c_str());
        return DOS_COMMIT_NO_BACKUP;
    }
    std::string spare = temp + "~";
    if (link(target.c_str(), spare.c_str()) == 0) {
        if (rename(temp.c_str(), target.c_str()) != 0) {
            *error = errno;
            unlink(spare.c_str());
            return DOS_COMMIT_FAILED;
        }
        if (rename(spare.c_str(), backup.c_str()) == 0) {
            drop_if_same(spare, present);
            return DOS_COMMIT_REPLACED;
        }
        *backup_error = errno;
        unlink(spare.c_str());
        return DOS_COMMIT_NO_BACKUP;
    }
    if (rename(target.c_str(), backup.c_str()) == 0) {
        if (rename(temp.c_str(), target.c_str()) == 0) return DOS_COMMIT_REPLACED;
        *error = errno;
        rename(backup.c_str(), target.c_str());
        return DOS_COMMIT_FAILED;
    }
    *backup_error = errno;
    if (rename(temp.c_str(), target.c_str()) == 0) return DOS_COMMIT_NO_BACKUP;
    *error = errno;
    return DOS_COMMIT_FAILED;
}

// Why a file at a record's name is none that a save may put aside: only a
// regular file is a record; a folder, a device, a pipe or what a symbolic
// link points to stays where it is.
int not_a_record(mode_t mode) {
    if (S_ISDIR(mode)) return EISDIR;
    if (S_ISLNK(mode)) return ELOOP;
    return EINVAL;
}

// Opens and locks the present file at target for the rest of the save, so
// that another save's removal of strays leaves alone what this one puts
// aside under another name: it is still this file. true with *fd (-1 when
// the file cannot be read, and so not locked) and *present; false with
// errno, ENOENT when there is no file.
bool hold_present(const std::string &target, int *fd, struct stat *present) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        if (lstat(target.c_str(), present) != 0) return false;
        if (!S_ISREG(present->st_mode)) {
            errno = not_a_record(present->st_mode);
            return false;
        }
        *fd = open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (*fd < 0) {
            if (errno == ENOENT || errno == ELOOP) continue; // replaced meanwhile
            return errno == EACCES || errno == EPERM;
        }
        // Another save of the record holds it only while it puts its own
        // file in place, a few renames. Where there are no locks the save
        // goes on without.
        while (flock(*fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        struct stat held;
        if (fstat(*fd, &held) == 0 && lstat(target.c_str(), present) == 0 &&
            same_file(held, *present) && S_ISREG(held.st_mode))
            return true;
        close(*fd);
        *fd = -1;
    }
    errno = EBUSY;
    return false;
}

// Makes the written stream safe on disk and puts it in place (see rotate).
int commit(DOS_STREAM *s, FILE *stream, int *error, int *backup_error) {
    bool written = std::fflush(stream) == 0 && !std::ferror(stream) && fsync(s->fd) == 0;
    if (!written) *error = errno;
    // The paths outlive the stream, which goes with fclose.
    DOS_STREAM paths = *s;
    bool kept = written; // the lock then outlives the stream
    s->keep_temp = kept;
    if (std::fclose(stream) != 0 && written) {
        *error = errno;
        written = false;
    }
    if (!written) {
        unlink(paths.temp.c_str());
        if (kept) close(paths.lock_fd);
        return DOS_COMMIT_FAILED;
    }
    struct stat present;
    int held = -1;
    int result;
    if (hold_present(paths.target, &held, &present)) {
        result = rotate(paths.temp, paths.target, paths.backup, present, error, backup_error);
    } else if (errno == ENOENT) {
        result = rename(paths.temp.c_str(), paths.target.c_str()) == 0 ? DOS_COMMIT_NEW
                                                                       : DOS_COMMIT_FAILED;
        *error = errno;
        // A backup left from a file of that name that is gone is no earlier
        // version of this one.
        if (result == DOS_COMMIT_NEW) unlink(paths.backup.c_str());
    } else {
        *error = errno;
        result = DOS_COMMIT_FAILED;
    }
    if (result == DOS_COMMIT_FAILED)
        unlink(paths.temp.c_str());
    else
        sync_folder(host_folder_of(paths.target));
    if (held >= 0) close(held);
    close(paths.lock_fd);
    return result;
}

// The name of a file in its folder.
std::string base_of(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether name is that of a temporary file of a save of the file called base
// (base.XXXXXX, or base.XXXXXX~ for the spare name of its present version).
bool temp_of(const std::string &name, const std::string &base) {
    if (name.size() < base.size() + 7 || name.compare(0, base.size() + 1, base + ".") != 0)
        return false;
    std::string rest = name.substr(base.size() + 1);
    if (rest.size() == 7 && rest[6] == '~') rest.pop_back();
    return rest.size() == 6 && std::all_of(rest.begin(), rest.end(), [](unsigned char c) {
               return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
           });
}

// A file that a save made beside its target and left: open, locked (so no
// living save is writing or holding it) and still at its name.
struct STRAY {
    std::string path, name;
    int fd = -1;
    struct stat st = {};
};

// The files in folder whose names match, each opened and locked; those a
// living save holds are left out.
std::vector<STRAY> dead_strays(const std::string &folder,
                               bool (*match)(const std::string &, const std::string &),
                               const std::string &base) {
    std::vector<STRAY> strays;
    DIR *dir = opendir(folder.c_str());
    if (!dir) return strays;
    while (dirent *entry = readdir(dir))
        if (match(entry->d_name, base)) {
            STRAY stray;
            stray.name = entry->d_name;
            stray.path = folder + "/" + stray.name;
            strays.push_back(stray);
        }
    closedir(dir);
    std::vector<STRAY> dead;
    for (STRAY &stray : strays) {
        stray.fd = open(stray.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (stray.fd < 0) continue;
        struct stat named;
        if (fstat(stray.fd, &stray.st) == 0 && S_ISREG(stray.st.st_mode) &&
            flock(stray.fd, LOCK_EX | LOCK_NB) == 0 && stat(stray.path.c_str(), &named) == 0 &&
            same_file(named, stray.st))
            dead.push_back(stray);
        else
            close(stray.fd);
    }
    return dead;
}

// Clears away what saves of target that were killed or cut off left beside
// it, and keeps every version that only such a file holds (see rotate):
// - a spare name (base.XXXXXX~) on another file than the record holds the
//   version before the record's, and becomes the backup;
// - a temporary file whose name gives its own inode number is the version
//   before, put aside by an exchange, and becomes the backup;
// - with no record at all, a temporary file whose name gives the backup's
//   inode number is the new version of a save that had moved the record to
//   the backup, and becomes the record;
// - any other is a new version never put in place, or a second name of the
//   record, and goes.
// A version that cannot become the backup (a folder in its way, for one)
// stays, and so does one left when the record itself is gone. Those in
// order of their time, so that the newest ends as the backup.
void recover_strays(const std::string &target, const std::string &backup) {
    std::string folder = host_folder_of(target);
    std::string base = base_of(target);
    std::vector<STRAY> strays = dead_strays(folder, temp_of, base);
    std::sort(strays.begin(), strays.end(), [](const STRAY &a, const STRAY &b) {
        return std::pair(a.st.st_mtim.tv_sec, a.st.st_mtim.tv_nsec) <
               std::pair(b.st.st_mtim.tv_sec, b.st.st_mtim.tv_nsec);
    });
    bool moved = false;
    for (STRAY &stray : strays) {
        std::string letters = stray.name.substr(base.size() + 1, 6);
        bool spare = stray.name.back() == '~';
        struct stat record, kept;
        bool has_record = lstat(target.c_str(), &record) == 0;
        if (spare || letters == inode_letters(stray.st.st_ino)) {
            if (has_record && same_file(record, stray.st)) {
                unlink(stray.path.c_str());
            } else if (has_record && rename(stray.path.c_str(), backup.c_str()) == 0) {
                drop_if_same(stray.path, stray.st);
                moved = true;
            }
        } else if (!has_record && lstat(backup.c_str(), &kept) == 0 &&
                   letters == inode_letters(kept.st_ino)) {
            moved = take_name(stray.path, target) == 0 || moved;
        } else {
            unlink(stray.path.c_str());
        }
        close(stray.fd);
    }
    if (moved) sync_folder(folder);
}

// Whether name is that of a temporary file of dos_write_new for a file
// beside path's with the same extension (NAME.EXT.XXXXXX).
bool write_temp_like(const std::string &name, const std::string &like) {
    size_t dot = like.rfind('.');
    if (dot == std::string::npos || dot == 0 || name.size() < 8) return false;
    std::string stem = name.substr(0, name.size() - 7);
    std::string extension = like.substr(dot);
    return stem.size() > extension.size() &&
           stem.compare(stem.size() - extension.size(), extension.size(), extension) == 0 &&
           temp_of(name, stem);
}

// Removes the temporary files that killed writes of new files left in
// path's folder: none of them was ever in place. One whose name gives its
// own inode number is a record's version before, which a save put aside
// (see recover_strays), and stays.
void remove_dead_writes(const std::string &path) {
    for (STRAY &stray : dead_strays(host_folder_of(path), write_temp_like, base_of(path))) {
        if (stray.name.substr(stray.name.size() - 6) != inode_letters(stray.st.st_ino))
            unlink(stray.path.c_str());
        close(stray.fd);
    }
}

// A new temporary file beside target, locked for this save. A file that a
// stray removal of another save was looking at the same moment is given up
// and another made.
int make_temp(const std::string &target, std::string *temp) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::vector<char> name(target.begin(), target.end());
        for (char c : std::string(".XXXXXX"))
            name.push_back(c);
        name.push_back(0);
        int fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        struct stat held, named;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 &&
            stat(name.data(), &named) == 0 && named.st_ino == held.st_ino &&
            named.st_dev == held.st_dev) {
            *temp = name.data();
            return fd;
        }
        close(fd);
    }
    errno = EEXIST;
    return -1;
}

// The regular file at the host path opened with flags, or -1 (errno tells
// why); st tells which file it is.
int open_regular(const char *path, int flags, struct stat *st) {
    // Not blocking: a FIFO in the place of a record would otherwise hold the
    // program until something writes to it, deaf to Ctrl-C. Nor may a
    // terminal device become the program's own. Both are refused below.
    int fd = open(path, flags | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) return -1;
    // A folder opens on Linux but is no file on DOS; nor is a FIFO, a device
    // or a socket, which could wait for ever or never end.
    *st = {};
    if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        bool folder = S_ISDIR(st->st_mode);
        close(fd);
        errno = folder ? EISDIR : EINVAL;
        return -1;
    }
    // A regular file does not wait anyway; cleared so that no file system
    // can answer EAGAIN in the middle of a record.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// A stream on the regular file at the host path.
FILE *open_file(const char *path, const char *mode) {
    OPEN_MODE m;
    if (!parse_mode(mode, &m)) return nullptr;
    struct stat st;
    int fd = open_regular(path, m.flags, &st);
    if (fd < 0) return nullptr;
    auto *s = new DOS_STREAM;
    s->text = m.text;
    s->fd = fd;
    return open_stream(s, mode);
}

} // namespace

namespace {

// The entries of a DOS folder that are files whose names end with ending
// (each without it), or its folders: sorted as a DOS listing.
std::vector<std::string> dos_listing(const char *folder, const char *ending, bool folders) {
    // Each name with its key, the name in lower case, made once: a sort
    // of a large folder compares them many times.
    struct LISTED {
        std::string key, name;
    };
    std::vector<LISTED> listed;
    std::string host = dos_host_path(folder);
    if (host.empty()) host = ".";
    DIR *dir = opendir(host.c_str());
    if (!dir) return {};
    std::size_t cut = std::strlen(ending);
    while (dirent *entry = readdir(dir)) {
        std::size_t length = std::strlen(entry->d_name);
        if (folders &&
            (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0))
            continue;
        if (length <= cut || !same_name(entry->d_name + length - cut, ending)) continue;
        // Only files: a folder called x.dat is no record. The folder tells
        // the kind of most entries itself; a link is followed.
        bool file = entry->d_type == DT_REG, is_folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat st;
            std::string path = host + "/" + entry->d_name;
            bool there = stat(path.c_str(), &st) == 0;
            file = there && S_ISREG(st.st_mode);
            is_folder = there && S_ISDIR(st.st_mode);
        }
        if (folders ? !is_folder : !file) continue;
        LISTED &l = listed.emplace_back();
        l.name.assign(entry->d_name, length - cut);
        l.key = l.name;
        for (char &c : l.key)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    closedir(dir);
    std::sort(listed.begin(), listed.end(), [](const LISTED &a, const LISTED &b) {
        int order = a.key.compare(b.key);
        return order != 0 ? order < 0 : a.name < b.name;
    });
    std::vector<std::string> names;
    names.reserve(listed.size());
    for (LISTED &l : listed)
        names.push_back(std::move(l.name));
    return names;
}

} // namespace

std::vector<std::string> dos_names_ending(const char *folder, const char *ending) {
    return dos_listing(folder, ending, false);
}

std::vector<std::string> dos_folder_names(const char *folder) {
    return dos_listing(folder, "", true);
}

long long dos_modified(const char *path) {
    struct stat st;
    if (stat(dos_host_path(path).c_str(), &st) != 0) return -1;
    return (long long)st.st_mtim.tv_sec;
}

long long dos_file_size(const char *path) {
    struct stat st;
    if (stat(dos_host_path(path).c_str(), &st) != 0) return -1;
    return (long long)st.st_size;
}

std::string host_folder_of(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string dos_host_path(const char *path) {
    std::string result;
    std::string folder;
    bool lookup = true;
    const char *p = path;
    if (*p == '\\' || *p == '/') result = folder = "/";
    while (*p) {
        while (*p == '\\' || *p == '/')
            ++p;
        const char *end = p;
        while (*end && *end != '\\' && *end != '/')
            ++end;
        if (end == p) break;
        std::string name(p, end);
        if (lookup && name != "." && name != "..") lookup = find_name(folder, name, &name);
        if (!result.empty() && result.back() != '/') result += '/';
        result += name;
        folder = result;
        p = end;
    }
    // A trailing separator names a folder; keep it.
    if (p > path && (p[-1] == '\\' || p[-1] == '/') && !result.empty() && result.back() != '/')
        result += '/';
    return result;
}

FILE *dos_fopen(const char *path, const char *mode) {
    return host_fopen(dos_host_path(path).c_str(), mode);
}

FILE *host_fopen(const char *path, const char *mode) {
    return open_file(path, mode);
}

std::size_t dos_text_length(const char *bytes, std::size_t size) {
    const void *end = std::memchr(bytes, 26, size);
    return end ? std::size_t(static_cast<const char *>(end) - bytes) : size;
}

std::size_t dos_text_copy(const char *text, std::size_t size, char *out, std::size_t room) {
    std::size_t kept = 0;
    while (size && kept < room) {
        // Only the bytes that can still be kept are looked at: a long line's
        // rest is not copied anyway.
        std::size_t look = std::min(size, room - kept);
        const void *cr = std::memchr(text, '\r', look);
        std::size_t run = cr ? std::size_t(static_cast<const char *>(cr) - text) : look;
        if (out + kept != text) std::memmove(out + kept, text, run);
        kept += run;
        text += run + (cr ? 1 : 0);
        size -= run + (cr ? 1 : 0);
    }
    return kept;
}

bool dos_open_read(const char *path, DOS_READ &file, std::string *bytes) {
    file = DOS_READ{};
    file.bytes = bytes;
    if (bytes) bytes->clear();
    struct stat st;
    file.fd = open_regular(dos_host_path(path).c_str(), O_RDONLY | O_CLOEXEC, &st);
    if (file.fd < 0) {
        file.error = errno == ENOTDIR ? ENOENT : errno;
        return false;
    }
    file.device = st.st_dev;
    file.inode = st.st_ino;
    return true;
}

std::size_t dos_read(DOS_READ &file, char *block, std::size_t size) {
    while (file.fd >= 0 && !file.error) {
        ssize_t n = read(file.fd, block, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            file.error = errno;
            return 0;
        }
        fingerprint_add(file.print, block, std::size_t(n));
        if (file.bytes) file.bytes->append(block, std::size_t(n));
        return std::size_t(n);
    }
    return 0;
}

void dos_close_read(DOS_READ &file, DOS_STAMP *stamp) {
    if (file.fd < 0) {
        if (stamp) *stamp = DOS_STAMP{file.error ? file.error : EBADF};
        return;
    }
    if (stamp)
        *stamp = file.error ? DOS_STAMP{file.error}
                            : stamp_rest(file.fd, file.device, file.inode, file.print, file.bytes);
    close(file.fd);
    file.fd = -1;
}

unsigned long long host_file_id(const char *path) {
    struct stat st;
    if (stat(path, &st) != 0) return 0;
    return (static_cast<unsigned long long>(st.st_dev) << 40) ^
           static_cast<unsigned long long>(st.st_ino) ^ 1ULL << 63;
}

std::string host_file_kind(const char *path) {
    struct stat st;
    if (stat(path, &st) != 0 || S_ISREG(st.st_mode)) return "";
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    return "a device";
}

int dos_mkdir(const char *path) {
    return mkdir(dos_host_path(path).c_str(), 0777) == 0 ? 0 : -1;
}

FILE *dos_fopen_replace(const char *path, const char *backup, const char *mode) {
    OPEN_MODE m;
    if (!parse_mode(mode, &m) || mode[0] != 'w') {
        errno = EINVAL;
        return nullptr;
    }
    auto *s = new DOS_STREAM;
    s->text = m.text;
    s->replacing = true;
    s->target = dos_host_path(path);
    s->backup = dos_host_path(backup);
    recover_strays(s->target, s->backup);
    s->fd = make_temp(s->target, &s->temp);
    if (s->fd < 0) {
        delete s;
        return nullptr;
    }
    s->lock_fd = fcntl(s->fd, F_DUPFD_CLOEXEC, 0);
    // The new file gets the permissions of any newly made file, not the
    // private ones of a temporary file.
    mode_t mask = umask(0);
    umask(mask);
    std::string temp = s->temp;
    int lock_fd = s->lock_fd;
    if (lock_fd < 0 || fchmod(s->fd, 0666 & ~mask) != 0) {
        close(s->fd);
        delete s;
    } else if (FILE *stream = open_stream(s, m.text ? "w" : "wb")) {
        replacing_streams.push_back(s);
        return stream;
    }
    unlink(temp.c_str());
    if (lock_fd >= 0) close(lock_fd);
    return nullptr;
}

int dos_commit(FILE *stream, int *error_out, int *backup_error_out) {
    int error = 0, backup_error = 0;
    int result = DOS_COMMIT_FAILED;
    auto found = std::find_if(replacing_streams.begin(), replacing_streams.end(),
                              [stream](DOS_STREAM *s) { return s->stream == stream; });
    if (found == replacing_streams.end()) {
        error = EBADF;
        if (stream) std::fclose(stream);
    } else {
        result = commit(*found, stream, &error, &backup_error);
    }
    if (result == DOS_COMMIT_FAILED && error == 0) error = EIO;
    if (result == DOS_COMMIT_NEW) backup_error = ENOENT;
    if (result != DOS_COMMIT_FAILED) error = 0;
    if (result == DOS_COMMIT_REPLACED) backup_error = 0;
    if (result == DOS_COMMIT_NO_BACKUP && backup_error == 0) backup_error = EIO;
    if (error_out) *error_out = error;
    if (backup_error_out) *backup_error_out = backup_error;
    errno = error;
    return result;
}

int dos_write_new(const char *path, const void *bytes, std::size_t size) {
    std::string target = dos_host_path(path);
    remove_dead_writes(target);
    std::string temp;
    int fd = make_temp(target, &temp);
    if (fd < 0) return -1;
    // The lock outlives the closing, until the file has its name: another
    // write's removal of dead ones leaves it alone.
    int lock_fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    mode_t mask = umask(0);
    umask(mask);
    bool written = lock_fd >= 0 && fchmod(fd, 0666 & ~mask) == 0 &&
                   write_all(fd, static_cast<const char *>(bytes), size) && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    int error = EIO;
    int result = -1;
    // The new name is taken in one step, and only when it is free.
    if (written) {
        if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            result = 0;
        } else {
            error = errno;
            // A file system without it: a hard link.
            if ((error == EINVAL || error == ENOSYS) && link(temp.c_str(), target.c_str()) == 0) {
                unlink(temp.c_str());
                result = 0;
            } else if (error == EINVAL || error == ENOSYS) {
                error = errno;
            }
        }
    }
    if (result == 0)
        sync_folder(host_folder_of(target));
    else
        unlink(temp.c_str());
    if (lock_fd >= 0) close(lock_fd);
    if (result != 0) errno = error;
    return result;
}
