// DOS files: names found whatever their letter case, and text-mode streams
// built on stdio cookies over plain file descriptors.
#include "platform/dosfile.h"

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
#include <vector>

namespace {

bool same_name(const char *a, const char *b) {
    for (;; ++a, ++b) {
        unsigned char x = (unsigned char)*a, y = (unsigned char)*b;
        if (x >= 'A' && x <= 'Z') x = x - 'A' + 'a';
        if (y >= 'A' && y <= 'Z') y = y - 'A' + 'a';
        if (x != y) return false;
        if (!x) return true;
    }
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
        size_t kept = 0;
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] == 26) {
                s->ended = true;
                break;
            }
            if (buffer[i] != '\r') buffer[kept++] = buffer[i];
        }
        if (kept) return ssize_t(kept);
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
    cookie_io_functions_t functions = {stream_read, stream_write, nullptr, stream_close};
    FILE *stream = fopencookie(s, mode, functions);
    s->stream = stream;
    if (!stream) {
        close(s->fd);
        delete s;
    }
    return stream;
}

// The folder part of a host path, for syncing it; "." for a bare name.
std::string folder_of(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes the renames in a folder last through a power cut. They have taken
// effect already, so a failure here changes nothing the caller can mend.
void sync_folder(const std::string &folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Puts the new file in place of an existing one and the existing one in
// place of the backup. With a hard link the file is never missing: the
// present file, already linked under a spare name, has the new one renamed
// over it, then the spare name is renamed over the backup. Without one (a DOS
// disk, for one, or any error from making the link) the present file moves
// to the backup first and comes back if the new one cannot follow; the old
// backup is lost then. When no backup can be made at all (a folder of that
// name, for one) the new file still takes the place of the present one, whose
// contents are then gone: the save stands, and the caller is told.
//
// Where the file system can exchange two names in one step, the new file and
// the present one trade places and the present one, now under the temporary
// name, becomes the backup: a save killed at any moment leaves at most the
// one temporary file behind.
int rotate(const DOS_STREAM &s, int *error, int *backup_error) {
    auto failed = [error](int result) {
        *error = errno;
        return result;
    };
    auto no_backup = [backup_error](int result) {
        *backup_error = errno;
        return result;
    };
    if (renameat2(AT_FDCWD, s.temp.c_str(), AT_FDCWD, s.target.c_str(), RENAME_EXCHANGE) == 0) {
        if (rename(s.temp.c_str(), s.backup.c_str()) == 0) return DOS_COMMIT_REPLACED;
        no_backup(0);
        unlink(s.temp.c_str());
        return DOS_COMMIT_NO_BACKUP;
    }
    std::string spare = s.temp + "~";
    if (link(s.target.c_str(), spare.c_str()) == 0) {
        if (rename(s.temp.c_str(), s.target.c_str()) != 0) {
            failed(0);
            unlink(spare.c_str());
            return DOS_COMMIT_FAILED;
        }
        if (rename(spare.c_str(), s.backup.c_str()) == 0) return DOS_COMMIT_REPLACED;
        no_backup(0);
        unlink(spare.c_str());
        return DOS_COMMIT_NO_BACKUP;
    }
    if (rename(s.target.c_str(), s.backup.c_str()) == 0) {
        if (rename(s.temp.c_str(), s.target.c_str()) == 0) return DOS_COMMIT_REPLACED;
        failed(0);
        rename(s.backup.c_str(), s.target.c_str());
        return DOS_COMMIT_FAILED;
    }
    no_backup(0);
    return rename(s.temp.c_str(), s.target.c_str()) == 0 ? DOS_COMMIT_NO_BACKUP
                                                         : failed(DOS_COMMIT_FAILED);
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
    struct stat st;
    int result;
    if (lstat(paths.target.c_str(), &st) != 0) {
        *error = errno;
        result = errno == ENOENT && rename(paths.temp.c_str(), paths.target.c_str()) == 0
                     ? DOS_COMMIT_NEW
                     : DOS_COMMIT_FAILED;
        if (result == DOS_COMMIT_FAILED && *error == ENOENT) *error = errno;
        // A backup left from a file of that name that is gone is no earlier
        // version of this one.
        if (result == DOS_COMMIT_NEW) unlink(paths.backup.c_str());
    } else {
        result = rotate(paths, error, backup_error);
    }
    if (result == DOS_COMMIT_FAILED)
        unlink(paths.temp.c_str());
    else
        sync_folder(folder_of(paths.target));
    close(paths.lock_fd);
    return result;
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

// Removes what saves of target that were killed or cut off left beside it.
// A temporary file that a running save is writing is locked, and stays.
void remove_strays(const std::string &target) {
    std::string folder = folder_of(target);
    std::string base =
        target.substr(target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1);
    DIR *dir = opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> strays;
    while (dirent *entry = readdir(dir))
        if (temp_of(entry->d_name, base)) strays.push_back(folder + "/" + entry->d_name);
    closedir(dir);
    for (const std::string &path : strays) {
        int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held, named;
        if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            stat(path.c_str(), &named) == 0 && named.st_ino == held.st_ino &&
            named.st_dev == held.st_dev)
            unlink(path.c_str());
        close(fd);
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

} // namespace

std::vector<std::string> dos_names_ending(const char *folder, const char *ending) {
    std::vector<std::string> names;
    std::string host = dos_host_path(folder);
    if (host.empty()) host = ".";
    DIR *dir = opendir(host.c_str());
    if (!dir) return names;
    std::size_t cut = std::strlen(ending);
    while (dirent *entry = readdir(dir)) {
        std::size_t length = std::strlen(entry->d_name);
        if (length <= cut || !same_name(entry->d_name + length - cut, ending)) continue;
        // Only files: a folder called x.dat is no record.
        struct stat st;
        std::string path = host + "/" + entry->d_name;
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        names.emplace_back(entry->d_name, length - cut);
    }
    closedir(dir);
    auto folded = [](const std::string &name) {
        std::string out = name;
        for (char &c : out)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        return out;
    };
    std::sort(names.begin(), names.end(), [&](const std::string &a, const std::string &b) {
        std::string x = folded(a), y = folded(b);
        return x != y ? x < y : a < b;
    });
    return names;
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
    OPEN_MODE m;
    if (!parse_mode(mode, &m)) return nullptr;
    auto *s = new DOS_STREAM;
    s->text = m.text;
    // Not blocking: a FIFO in the place of a record would otherwise hold the
    // program until something writes to it, deaf to Ctrl-C. Nor may a
    // terminal device become the program's own. Both are refused below.
    s->fd = open(path, m.flags | O_NONBLOCK | O_NOCTTY, 0666);
    if (s->fd < 0) {
        delete s;
        return nullptr;
    }
    // A folder opens on Linux but is no file on DOS; nor is a FIFO, a device
    // or a socket, which could wait for ever or never end.
    struct stat st {};
    if (fstat(s->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        bool folder = S_ISDIR(st.st_mode);
        close(s->fd);
        delete s;
        errno = folder ? EISDIR : EINVAL;
        return nullptr;
    }
    // A regular file does not wait anyway; cleared so that no file system
    // can answer EAGAIN in the middle of a record.
    fcntl(s->fd, F_SETFL, fcntl(s->fd, F_GETFL) & ~O_NONBLOCK);
    return open_stream(s, mode);
}

std::string host_file_kind(const char *path) {
    struct stat st;
    if (stat(path, &st) != 0 || S_ISREG(st.st_mode)) return "";
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    return "a device";
}

int dos_remove(const char *path) {
    return unlink(dos_host_path(path).c_str()) == 0 ? 0 : -1;
}

int dos_rename(const char *from, const char *to) {
    return rename(dos_host_path(from).c_str(), dos_host_path(to).c_str()) == 0 ? 0 : -1;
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
    remove_strays(s->target);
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
    std::string temp;
    int fd = make_temp(target, &temp);
    if (fd < 0) return -1;
    mode_t mask = umask(0);
    umask(mask);
    bool written = fchmod(fd, 0666 & ~mask) == 0 &&
                   write_all(fd, static_cast<const char *>(bytes), size) && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    int error = EIO;
    // The new name is taken in one step, and only when it is free.
    if (written) {
        if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            sync_folder(folder_of(target));
            return 0;
        }
        error = errno;
        if (error == EINVAL || error == ENOSYS) { // a file system without it: a hard link
            if (link(temp.c_str(), target.c_str()) == 0) {
                unlink(temp.c_str());
                sync_folder(folder_of(target));
                return 0;
            }
            error = errno;
        }
    }
    unlink(temp.c_str());
    errno = error;
    return -1;
}
