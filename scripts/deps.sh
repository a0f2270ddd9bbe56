#!/usr/bin/env bash
# Installs the Debian packages that are missing. With no argument: what
# building and running the program needs. "test": also what the tests need
# (GoogleTest, libvterm, clang with its fuzzing runtime, the terminal
# descriptions that the key tests read: xterm, screen, tmux, linux, vt100,
# vt220 and rxvt-unicode are all in ncurses-base; the printing service's
# scheduler, which the label printing tests run privately). "bench": the test
# packages and the programs the benchmarks measure against (dialog, whiptail).
# "format": only clang-format, for scripts/format.sh. Uses sudo when not run
# as root.
set -euo pipefail
packages=(g++ make cmake pkg-config libncurses-dev libcups2-dev)
case "${1:-}" in
"") ;;
test) packages+=(libvterm-dev libgtest-dev libgmock-dev clang libclang-rt-dev ncurses-base cups-daemon) ;;
bench) packages+=(libvterm-dev libgtest-dev libgmock-dev clang libclang-rt-dev ncurses-base cups-daemon
    dialog whiptail) ;;
format) packages=(clang-format) ;;
*)
    echo "usage: $0 [test|bench|format]" >&2
    exit 2
    ;;
esac
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
