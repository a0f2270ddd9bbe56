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

bool keep_read_copy(const int8u image[128], char *kept, std::size_t size) {
    // A folder that cannot be made gives its own reason (a read-only disk),
    // not that of a file with no folder to go in.
    for (const char *folder : {"data", READS_FOLDER})
        if (dos_mkdir(folder) != 0 && errno != EEXIST) return false;
    std::string stamp = host_time_text("%Y-%m-%d_%H-%M-%S");
    // Reads in one second are few; a folder of thousands of copies of one
    // second is something else, and is not filled further.
    for (int n = 1; n < 1000; ++n) {
        std::string name = std::string(READS_FOLDER) + "\\" + stamp +
                           (n > 1 ? "_" + std::to_string(n) : std::string()) + ".img";
        if (dos_write_new(name.c_str(), image, 128) == 0) {
            if (kept) copy_fixed(kept, size, name.c_str());
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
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
