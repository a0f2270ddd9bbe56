#!/usr/bin/env bash
# Installs the Debian packages that are missing, without the packages they
# only recommend. With no argument: what building and running the program
# needs (the headers of libcups, cairo and zint among them, which the program
# loads when a label needs them). "test": also what the tests need (GoogleTest, libvterm, clang with
# its fuzzing runtime, the terminal descriptions that the key tests read:
# xterm, screen, tmux, linux, vt100, vt220 and rxvt-unicode are all in
# ncurses-base; the printing service's scheduler, which the label printing
# tests run privately: cups-daemon has cupsd, cups-exec and the MIME types,
# and the tests bring their own backend, so none of the printing service's
# recommended packages is needed, not even for a queue with a driver, whose
# PPD the tests write and whose printer takes the PDF itself; poppler-utils
# (pdftoppm, pdfinfo, pdftotext) and zbar-tools (zbarimg), with which the
# tests render a label's PDF page and scan its bar code; postgresql, for the programs of the
# PostgreSQL server, initdb, pg_ctl and createdb under
# /usr/lib/postgresql/*/bin, with which the register's tests make a private
# server in a temporary folder, on a Unix socket only: the cluster that the
# package makes itself, and starts where services may start, is never used,
# and the tests do not need it running); mandoc, whose lint checks the manual
# pages. "bench": the test packages and the
# programs the benchmarks measure against (dialog and whiptail for the
# terminal, lp of cups-client for a label through a print queue). "format":
# only clang-format, for scripts/format.sh. Uses sudo when not run as root.
# When another package manager holds apt's or dpkg's lock (an upgrade that
# runs by itself, another install), waits for it up to five minutes before
# giving up.
set -euo pipefail
packages=(g++ make cmake pkg-config libncurses-dev libcups2-dev libxxhash-dev libhwy-dev libsqlite3-dev libpq-dev
    libcairo2-dev libzint-dev)
case "${1:-}" in
"") ;;
test) packages+=(libvterm-dev libgtest-dev libgmock-dev clang libclang-rt-dev ncurses-base cups-daemon postgresql
    poppler-utils zbar-tools mandoc) ;;
bench) packages+=(libvterm-dev libgtest-dev libgmock-dev clang libclang-rt-dev ncurses-base cups-daemon postgresql
    poppler-utils zbar-tools mandoc dialog whiptail cups-client) ;;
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
lock_wait=300
echo "Installing: ${missing[*]}"
# apt-get install waits for dpkg's locks itself; apt-get update does not wait
# for the lock on the package lists, so it is tried again every few seconds
# until the same time is up. Its messages in English, to tell that one.
until=$((SECONDS + lock_wait))
while ! said=$($sudo env LC_ALL=C apt-get update -qq 2>&1); do
    if [[ $said != *"Could not get lock"* ]] || [ $SECONDS -ge $until ]; then
        echo "$said" >&2
        exit 1
    fi
    [ -n "${told:-}" ] || echo "Waiting for another package manager to let go of the package lists"
    told=1
    sleep 5
done
[ -z "$said" ] || echo "$said"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    -o DPkg::Lock::Timeout=$lock_wait "${missing[@]}"
