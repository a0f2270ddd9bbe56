#include "files/stamp.h"

#include <cerrno>
#include <unistd.h>
#if defined(__x86_64__) && __has_include(<xxh_x86dispatch.h>)
// xxHash's own choice of the widest vector unit the processor has: a damaged
// 10 MB record is fingerprinted at start, and SSE2 alone takes four times as
// long. Elsewhere the library's build chose it. The plain calls stay plain
// (the header would otherwise make every call a dispatched one).
#define XXH_DISPATCH_DISABLE_REPLACE
#include <xxh_x86dispatch.h>
#define FINGERPRINT_UPDATE XXH3_64bits_update_dispatch
#else
#define FINGERPRINT_UPDATE XXH3_64bits_update
#endif

bool dos_same_stamp(const DOS_STAMP &a, const DOS_STAMP &b) {
    if (a.error != b.error) return false;
    if (a.error == ENOENT) return true;
    return a.error == 0 && a.device == b.device && a.inode == b.inode && dos_same_bytes(a, b);
}

bool dos_same_bytes(const DOS_STAMP &a, const DOS_STAMP &b) {
    return a.error == 0 && b.error == 0 && a.size == b.size && a.print == b.print;
}

void fingerprint_add(DOS_FINGERPRINT &print, const void *bytes, std::size_t size) {
    print.size += size;
    // The library finds the widest unit with a few questions to the processor
    // the first time, each some microseconds on a virtual machine: asked only
    // for a large block,
    // not for a start with records of a few lines. Both give the same
    // fingerprint.
    if (size >= 65536)
        FINGERPRINT_UPDATE(&print.state, bytes, size);
    else
        XXH3_64bits_update(&print.state, bytes, size);
}

std::uint64_t fingerprint_value(const DOS_FINGERPRINT &print) {
    return XXH3_64bits_digest(&print.state);
}

DOS_STAMP stamp_rest(int fd, unsigned long long device, unsigned long long inode,
                     DOS_FINGERPRINT &print, std::string *bytes) {
    DOS_STAMP stamp;
    unsigned char block[65536];
    for (;;) {
        ssize_t n = read(fd, block, sizeof block);
        if (n > 0) {
            fingerprint_add(print, block, std::size_t(n));
            if (bytes) bytes->append(reinterpret_cast<const char *>(block), std::size_t(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            stamp.error = errno;
            return stamp;
        }
    }
    stamp.device = device;
    stamp.inode = inode;
    stamp.size = print.size;
    stamp.print = fingerprint_value(print);
    return stamp;
}
