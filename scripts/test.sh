#!/usr/bin/env bash
# Installs what is missing, builds, and runs the tests: every one but those
# labelled budget, which sit out a time budget on the real clock that tests
# on the manual clock already check (`ctest -L budget` in the build folder
# runs them). SANITIZE=address,undefined (or address, undefined, thread)
# builds and tests with that sanitizer in build-address-undefined/ and so on,
# and fails when a process that a test ran had a sanitizer report (kept in
# sanitizer-reports/ of that folder).
# WERROR=1 makes every compiler warning an error; QUICK=1 runs only the quick
# tests (ctest -LE slow); LABEL=threads runs only the tests with that label
# (ctest -L threads). JOBS=N builds with N jobs and runs N tests at once
# (default: the machine's cores, nproc).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh" test
export JOBS=${JOBS:-$(nproc)}
options=(-DNORVAK_TESTS=ON -DNORVAK_WERROR="$([ -n "${WERROR:-}" ] && echo ON || echo OFF)")
if [ -n "${SANITIZE:-}" ]; then
    export BUILD_DIR=${BUILD_DIR:-$top/build-${SANITIZE//,/-}}
    options+=(-DNORVAK_SANITIZE="$SANITIZE")
fi
# build.sh refuses a JOBS that is not a number of jobs.
"$top/scripts/build.sh" "${options[@]}"
cd "${BUILD_DIR:-$top/build}"
labels=(-LE budget)
[ -z "${QUICK:-}" ] || labels=(-LE slow)
[ -z "${LABEL:-}" ] || labels+=(-L "$LABEL")
reports=""
if [ -n "${SANITIZE:-}" ]; then
    # A program that a test runs on a terminal of its own tells a sanitizer's
    # finding on that terminal, where the trace is lost: every report goes to
    # a file here instead, and is shown after the tests.
    reports=$PWD/sanitizer-reports
    rm -rf "$reports"
    mkdir -p "$reports"
    # The leak checker's list of the suppressions it used (fontconfig's
    # cache, which cairo loads for a label's page) is no fault to report.
    export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0
    for tool in ASAN UBSAN TSAN; do
        setting="${tool}_OPTIONS"
        export "$setting=${!setting:+${!setting}:}log_path=$reports/${tool,,}"
    done
fi
# Each test brings its own time-out; one registered without it still ends.
status=0
ctest --output-on-failure --timeout 300 -j"$JOBS" "${labels[@]}" || status=$?
if [ -n "$reports" ] && [ -n "$(ls -A "$reports")" ]; then
    for report in "$reports"/*; do
        echo "=== $report"
        cat "$report"
    done
    echo "The sanitizers found the faults above (one file for each process)." >&2
    status=1
fi
exit $status
