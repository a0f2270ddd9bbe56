#include "pager/pager_image.h"
#include "base/host.h"
#include "files/dosfile.h"
#include "records/fixed_text.h"
#include "records/printer_info.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

const char *const READS_FOLDER = "data\\reads";

int8u is_my_pager(const char *security_code, const PRINTER_INFO &setup) {
    return std::strcmp(security_code, setup.security_code) == 0 ? 1 : 0;
}

namespace {

// A new file of READS_FOLDER: stem, with _2, _3 ... after it while the name
// is taken, and ending. Its name into kept. Copies in one second are few; a
// folder of thousands of copies of one second is something else, and is not
// filled further.
bool keep_new_copy(const void *bytes, std::size_t size, const std::string &stem, const char *ending,
                   std::string &kept) {
    // A folder that cannot be made gives its own reason (a read-only disk),
    // not that of a file with no folder to go in.
    for (const char *folder : {"data", READS_FOLDER})
        if (dos_mkdir(folder) != 0 && errno != EEXIST) return false;
    for (int n = 1; n < 1000; ++n) {
        std::string name = std::string(READS_FOLDER) + "\\" + stem +
                           (n > 1 ? "_" + std::to_string(n) : std::string()) + ending;
        if (dos_write_new(name.c_str(), bytes, size) == 0) {
            kept = name;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

std::string now_stem() {
    return host_time_text("%Y-%m-%d_%H-%M-%S");
}

} // namespace

bool keep_read_copy(const int8u image[128], char *kept, std::size_t size) {
    std::string name;
    if (!keep_new_copy(image, 128, now_stem(), ".img", name)) return false;
    if (kept) copy_fixed(kept, size, name.c_str());
    return true;
}

bool keep_record_version(const std::string &bytes, const char *read_kept, std::string &kept) {
    // The read's own name without its folder and ending, when it was kept.
    std::string stem = read_kept ? read_kept : "";
    std::size_t folder = stem.rfind('\\');
    if (folder != std::string::npos) stem.erase(0, folder + 1);
    std::size_t ending = stem.rfind('.');
    if (ending != std::string::npos) stem.erase(ending);
    if (stem.empty()) stem = now_stem();
    return keep_new_copy(bytes.data(), bytes.size(), stem, ".dat", kept);
}

RECORD_COPY keep_record_copy(const char *file, const char *read_kept, std::string &kept) {
    kept.clear();
    FILE *f = dos_fopen(file, "rb");
    if (!f) return errno == ENOENT ? RECORD_COPY_NONE : RECORD_COPY_FAILED;
    std::string bytes;
    char block[4096];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0)
        bytes.append(block, n);
    bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) return RECORD_COPY_FAILED;
    return keep_record_version(bytes, read_kept, kept) ? RECORD_COPY_KEPT : RECORD_COPY_FAILED;
}

long load_image(const char *path, int8u image[128]) {
    FILE *f = dos_fopen(path, "rb");
    if (!f) return -1;
    int8u bytes[128];
    long length = long(std::fread(bytes, 1, sizeof bytes, f));
    char more[4096];
    std::size_t n;
    // The rest is read only to be counted: a 200-byte file returns 200 and leaves image untouched.
    while ((n = std::fread(more, 1, sizeof more, f)) > 0)
        length += long(n);
    // The error flag must be fetched before fclose, which ends the stream.
    bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) {
        errno = EIO;
        return -1;
    }
    if (length == 128) std::memcpy(image, bytes, 128);
    return length;
}
