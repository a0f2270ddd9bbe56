// The fingerprint is a 64-bit multiply-and-rotate hash over four lanes of
// 8-byte words, fast enough to run beside the reading of a large file.
#include "files/stamp.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

const std::uint64_t P1 = 0x9E3779B185EBCA87ull, P2 = 0xC2B2AE3D27D4EB4Full,
                    P3 = 0x165667B19E3779F9ull, P4 = 0x85EBCA77C2B2AE63ull,
                    P5 = 0x27D4EB2F165667C5ull;

std::uint64_t rotate(std::uint64_t x, int r) {
    return (x << r) | (x >> (64 - r));
}

std::uint64_t mix(std::uint64_t lane, std::uint64_t word) {
    return rotate(lane + word * P2, 31) * P1;
}

std::uint64_t word_at(const unsigned char *p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

void take_stripe(DOS_FINGERPRINT &print, const unsigned char *p) {
    for (int i = 0; i < 4; ++i)
        print.lane[i] = mix(print.lane[i], word_at(p + 8 * i));
}

} // namespace

bool dos_same_stamp(const DOS_STAMP &a, const DOS_STAMP &b) {
    if (a.error != b.error) return false;
    if (a.error == ENOENT) return true;
    return a.error == 0 && a.device == b.device && a.inode == b.inode && dos_same_bytes(a, b);
}

bool dos_same_bytes(const DOS_STAMP &a, const DOS_STAMP &b) {
    return a.error == 0 && b.error == 0 && a.size == b.size && a.print == b.print;
}

void fingerprint_add(DOS_FINGERPRINT &print, const void *bytes, std::size_t size) {
    const auto *p = static_cast<const unsigned char *>(bytes);
    print.size += size;
    if (print.pending_size) {
        std::size_t take = std::min(sizeof print.pending - print.pending_size, size);
        std::memcpy(print.pending + print.pending_size, p, take);
        print.pending_size += take;
        p += take;
        size -= take;
        if (print.pending_size < sizeof print.pending) return;
        take_stripe(print, print.pending);
        print.pending_size = 0;
    }
    for (; size >= sizeof print.pending; p += sizeof print.pending, size -= sizeof print.pending)
        take_stripe(print, p);
    std::memcpy(print.pending, p, size);
    print.pending_size = size;
}

std::uint64_t fingerprint_value(const DOS_FINGERPRINT &print) {
    const std::uint64_t *l = print.lane;
    std::uint64_t h = rotate(l[0], 1) + rotate(l[1], 7) + rotate(l[2], 12) + rotate(l[3], 18);
    for (int i = 0; i < 4; ++i)
        h = (h ^ mix(0, l[i])) * P1 + P4;
    h += print.size;
    const unsigned char *p = print.pending;
    std::size_t n = print.pending_size;
    for (; n >= 8; p += 8, n -= 8)
        h = rotate(h ^ mix(0, word_at(p)), 27) * P1 + P4;
    for (; n; ++p, --n)
        h = rotate(h ^ (*p * P5), 11) * P1;
    h ^= h >> 33;
    h *= P2;
    h ^= h >> 29;
    h *= P3;
    return h ^ (h >> 32);
}

DOS_STAMP stamp_rest(int fd, unsigned long long device, unsigned long long inode,
                     DOS_FINGERPRINT &print, std::string *bytes) {
    DOS_STAMP stamp;
    unsigned char block[16384];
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
