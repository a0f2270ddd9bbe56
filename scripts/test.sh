#!/usr/bin/env bash
# Installs what is missing, builds, and runs the tests: every one but those
# labelled budget, which sit out a time budget on the real clock that tests
# on the manual clock already check (`ctest -L budget` in the build folder
# runs them). SANITIZE=address, undefined or thread builds and tests with that
# sanitizer in build-SANITIZE/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh" test
if [ -n "${SANITIZE:-}" ]; then
    export BUILD_DIR=$top/build-$SANITIZE
    "$top/scripts/build.sh" -DNORVAK_TESTS=ON -DNORVAK_SANITIZE="$SANITIZE"
else
    "$top/scripts/build.sh" -DNORVAK_TESTS=ON
fi
cd "${BUILD_DIR:-$top/build}"
# Each test brings its own time-out; one registered without it still ends.
ctest --output-on-failure --timeout 300 -j"$(nproc)" -LE budget
