#!/usr/bin/env bash
# Installs what the benchmarks need (the test packages, and dialog, whiptail
# and lp to measure against), builds them (JOBS=N: with N jobs, by default the
# machine's cores, nproc), and prints their figures.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh" bench
BUILD_TARGETS="terminal_bench form_bench prompt_bench link_bench startup_bench read_kill_bench log_bench label_bench" "$top/scripts/build.sh" -DNORVAK_TESTS=ON
build=${BUILD_DIR:-$top/build}
"$build/bench/terminal/terminal_bench" "$@"
"$build/bench/form/form_bench"
"$build/bench/prompt/prompt_bench"
"$build/bench/link/link_bench"
"$build/bench/startup/startup_bench"
"$build/bench/saves/read_kill_bench"
"$build/bench/log/log_bench"
"$build/bench/labels/label_bench"
