#!/usr/bin/env bash
# Checks that the tree's C++ (the *.cpp and *.h that git knows) is as
# clang-format makes it with the repository's .clang-format, and names each
# file that is not, with the change it wants. --fix formats those files
# instead. Installs clang-format (Debian package clang-format) when it is
# missing; CLANG_FORMAT names another binary. Versions of clang-format format
# differently; the tree follows Debian 12's, clang-format 14. JOBS=N runs N
# clang-formats at once (default: the machine's cores, nproc).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
fix=""
case "${1:-}" in
"") ;;
--fix) fix=1 ;;
*)
    echo "usage: $0 [--fix]" >&2
    exit 2
    ;;
esac
format=${CLANG_FORMAT:-clang-format}
command -v "$format" >/dev/null || "$top/scripts/deps.sh" format
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
else
    mapfile -d '' files < <(find . \( -name '.*' -o -name 'build*' -o -name run \) -prune -o \
        \( -name '*.cpp' -o -name '*.h' \) -print0)
fi
# A few files to each job; a file deleted but not yet committed is skipped.
mapfile -t unformatted < <(printf '%s\0' "${files[@]}" | xargs -0 -r -n 8 -P "${JOBS:-$(nproc)}" sh -c '
    for file; do
        [ -f "$file" ] || continue
        "$0" --style=file "$file" | cmp -s - "$file" || echo "$file"
    done' "$format" | sort)
if [ ${#unformatted[@]} -eq 0 ]; then
    echo "${#files[@]} C++ files as $("$format" --version | sed 's/^.*version //') formats them."
    exit 0
fi
if [ -n "$fix" ]; then
    "$format" --style=file -i "${unformatted[@]}"
    printf 'formatted %s\n' "${unformatted[@]}"
    exit 0
fi
for file in "${unformatted[@]}"; do
    "$format" --style=file "$file" | diff -u --label "$file" --label "$file (clang-format)" \
        "$file" - || true
done
echo "Not formatted as .clang-format says ($("$format" --version)):" >&2
printf '  %s\n' "${unformatted[@]}" >&2
echo "scripts/format.sh --fix formats them." >&2
exit 1
