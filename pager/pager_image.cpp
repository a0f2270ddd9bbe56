#include "pager/pager_image.h"
#include "base/host.h"
#include "files/dosfile.h"
#include "records/fixed_text.h"
#include "records/printer_info.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

const char *const READS_FOLDER = "data\\reads";

int8u is_my_pager(const char *security_code, const PRINTER_INFO &setup) {
    return std::strcmp(security_code, setup.security_code) == 0 ? 1 : 0;
}

namespace {

// Keeps size bytes in a new file of READS_FOLDER named by the date and time
// and ending: 2024-05-01_14-23-05.img, a second of the same second _2, the
// next _3; never over a file that is there.
bool keep_new_copy(const void *bytes, std::size_t size, const std::string &ending, char *kept,
                   std::size_t kept_size) {
    dos_mkdir("data");
    dos_mkdir(READS_FOLDER);
    std::string stamp = host_time_text("%Y-%m-%d_%H-%M-%S");
    // Reads in one second are few; a folder of thousands of copies of one
    // second is something else, and is not filled further.
    for (int n = 1; n < 1000; ++n) {
        std::string name = std::string(READS_FOLDER) + "\\" + stamp +
                           (n > 1 ? "_" + std::to_string(n) : std::string()) + ending;
        if (dos_write_new(name.c_str(), bytes, size) == 0) {
            if (kept) copy_fixed(kept, kept_size, name.c_str());
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

} // namespace

bool keep_read_copy(const int8u image[128], char *kept, std::size_t size) {
    return keep_new_copy(image, 128, ".img", kept, size);
}

bool keep_record_before(const char *name, const std::string &bytes, const char *kept_read,
                        char *kept, std::size_t size) {
    std::string ending = std::string("-") + name + ".dat";
    std::replace(ending.begin(), ending.end(), '\\', '-');
    std::string read = kept_read ? kept_read : "";
    if (read.size() > 4 && read.compare(read.size() - 4, 4, ".img") == 0) {
        std::string beside = read.substr(0, read.size() - 4) + ending;
        if (dos_write_new(beside.c_str(), bytes.data(), bytes.size()) == 0) {
            if (kept) copy_fixed(kept, size, beside.c_str());
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return keep_new_copy(bytes.data(), bytes.size(), ending, kept, size);
}

long load_image(const char *path, int8u image[128]) {
    FILE *f = dos_fopen(path, "rb");
    if (!f) return -1;
    int8u bytes[128];
    long length = long(std::fread(bytes, 1, sizeof bytes, f));
    char more[4096];
    std::size_t n;
    while ((n = std::fread(more, 1, sizeof more, f)) > 0)
        length += long(n);
    bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) {
        errno = EIO;
        return -1;
    }
    if (length == 128) std::memcpy(image, bytes, 128);
    return length;
}
