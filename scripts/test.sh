#!/usr/bin/env bash
# Installs what is missing, builds, and runs the tests: every one but those
# labelled budget, which sit out a time budget on the real clock that tests
# on the manual clock already check (`ctest -L budget` in the build folder
# runs them). SANITIZE=address,undefined (or address, undefined, thread)
# builds and tests with that sanitizer in build-address-undefined/ and so on.
# WERROR=1 makes every compiler warning an error; QUICK=1 runs only the quick
# tests (ctest -LE slow).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh" test
options=(-DNORVAK_TESTS=ON -DNORVAK_WERROR="$([ -n "${WERROR:-}" ] && echo ON || echo OFF)")
if [ -n "${SANITIZE:-}" ]; then
    export BUILD_DIR=${BUILD_DIR:-$top/build-${SANITIZE//,/-}}
    options+=(-DNORVAK_SANITIZE="$SANITIZE")
fi
"$top/scripts/build.sh" "${options[@]}"
cd "${BUILD_DIR:-$top/build}"
labels=(-LE budget)
[ -z "${QUICK:-}" ] || labels=(-LE slow)
# Each test brings its own time-out; one registered without it still ends.
ctest --output-on-failure --timeout 300 -j"$(nproc)" "${labels[@]}"
