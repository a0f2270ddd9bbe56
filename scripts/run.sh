#!/usr/bin/env bash
# Installs what building and running need, builds the program and the
# simulator (no tests), and runs the program in run/, a folder of its own that
# holds help/ and data/, with COM1 on the built-in programmer simulator (its
# pager lives in run/pager.img). JOBS=N builds with N jobs (default: the
# machine's cores, nproc).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
BUILD_TARGETS="norvak norvak-sim" "$top/scripts/build.sh" -DNORVAK_TESTS=OFF
run=$top/run
mkdir -p "$run/help" "$run/data"
cp "$top"/help/*.hlp "$run/help/" 2>/dev/null || true
cd "$run"
export NORVAK_COM1=${NORVAK_COM1:-sim:pager.img}
exec "${BUILD_DIR:-$top/build}/norvak"
