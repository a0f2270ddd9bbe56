#!/usr/bin/env bash
# Configures and builds into build/ (or the folder given in BUILD_DIR); the
# arguments go to cmake's configure step. BUILD_TARGETS names the targets to
# build (all of them when unset). JOBS=N builds with N jobs at once (default:
# the machine's cores, nproc).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
jobs=${JOBS:-$(nproc)}
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
    echo "JOBS=$jobs: give the number of jobs to run at once, 1 or more" >&2
    exit 2
fi
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
targets=()
for t in ${BUILD_TARGETS:-}; do
    targets+=(--target "$t")
done
cmake --build "$build" -j"$jobs" "${targets[@]}"
