#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program in run/, a folder of
# its own that holds help/ and data/, with COM1 on the built-in programmer
# simulator (its pager lives in run/pager.img).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
"$top/scripts/build.sh"
run=$top/run
mkdir -p "$run/help" "$run/data"
cp "$top"/help/*.hlp "$run/help/" 2>/dev/null || true
cd "$run"
export NORVAK_COM1=${NORVAK_COM1:-sim:pager.img}
exec "$top/build/norvak"
