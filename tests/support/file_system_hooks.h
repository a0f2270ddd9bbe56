#pragma once
// The calls that give files their names (link, rename, renameat2) as the
// file system makes them, or changed for a test: hard links refused as on a
// disk that has none, no exchange of two names in one step, and a process
// that is stopped or killed by a signal just before a given call, as a save
// stopped or killed at that moment. Exactly one source file of a test program includes
// this; its definitions then stand in for the C library's.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

// Every hard link fails with this error number; 0: links work.
inline int link_fails_with = 0;
// The file system cannot exchange two names.
inline bool exchange_fails = false;
// The process gets stop_signal just before its naming call number stop_at
// (from 1) counted from when the moment was set; never while it is 0.
inline int stop_at = 0;
inline int stop_signal = SIGKILL;
inline int naming_calls = 0;

// The process gets signal just before the call-th naming call from now.
inline void stop_before_call(int call, int signal) {
    naming_calls = 0;
    stop_signal = signal;
    stop_at = call;
}

namespace file_system_hooks {
inline void count() {
    if (stop_at > 0 && ++naming_calls == stop_at) raise(stop_signal);
}
} // namespace file_system_hooks

extern "C" int link(const char *from, const char *to) noexcept {
    file_system_hooks::count();
    if (link_fails_with) {
        errno = link_fails_with;
        return -1;
    }
    return linkat(AT_FDCWD, from, AT_FDCWD, to, 0);
}

extern "C" int renameat2(int from_dir, const char *from, int to_dir, const char *to,
                         unsigned flags) noexcept {
    file_system_hooks::count();
    if (exchange_fails && (flags & RENAME_EXCHANGE)) {
        errno = EINVAL;
        return -1;
    }
    return int(syscall(SYS_renameat2, from_dir, from, to_dir, to, flags));
}

extern "C" int rename(const char *from, const char *to) noexcept {
    file_system_hooks::count();
    return int(syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0));
}
