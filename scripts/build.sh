#!/usr/bin/env bash
# Configures and builds into build/ (or the folder given in BUILD_DIR); the
# arguments go to cmake's configure step. BUILD_TARGETS names the targets to
# build (all of them when unset).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
targets=()
for t in ${BUILD_TARGETS:-}; do
    targets+=(--target "$t")
done
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
