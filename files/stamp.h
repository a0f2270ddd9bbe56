#pragma once
// What a file was at one moment, to tell later whether it is still that:
// which file it was, how many bytes it held and a fingerprint of them, made
// as the bytes are read, so a file is never held in memory to be compared.
// The state of a fingerprint lives in the stamp's own stream.
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <cstddef>
#include <cstdint>
#include <string>

struct DOS_STAMP {
    int error = 0; // 0: read whole; ENOENT: there was none; else why it could not be read
    unsigned long long device = 0, inode = 0;
    unsigned long long size = 0;
    std::uint64_t print = 0; // the fingerprint of its bytes
};

// Whether two stamps are of the same file with the same bytes, or both of
// no file at all.
bool dos_same_stamp(const DOS_STAMP &a, const DOS_STAMP &b);
// Whether two files read whole held the same bytes, whichever files they were.
bool dos_same_bytes(const DOS_STAMP &a, const DOS_STAMP &b);

// The fingerprint of bytes taken in pieces of any size (xxHash's XXH3, 64
// bits): the same bytes give the same fingerprint however they were cut.
// Fingerprints live only in memory, so one made by another build never meets
// this one's.
struct DOS_FINGERPRINT {
    XXH3_state_t state;
    unsigned long long size = 0;
    DOS_FINGERPRINT() { XXH3_64bits_reset(&state); }
};
void fingerprint_add(DOS_FINGERPRINT &print, const void *bytes, std::size_t size);
std::uint64_t fingerprint_value(const DOS_FINGERPRINT &print);

// Reads what is left of the open file fd into print, and onto bytes when
// given: the stamp of that file (device, inode) with every byte print has
// taken, or the reason a read failed.
DOS_STAMP stamp_rest(int fd, unsigned long long device, unsigned long long inode,
                     DOS_FINGERPRINT &print, std::string *bytes = nullptr);
