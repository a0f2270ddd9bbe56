#!/usr/bin/env bash
# Runs killed at random moments and resumed, KILLS times in all (in FOLDERS
# folders at once): prints how many pagers were programmed, any capcode that
# two pagers got, and any capcode skipped without a line of the programming
# log saying why.
set -euo pipefail
norvak=${NORVAK:-$(cd "$(dirname "$0")/../.." && pwd)/build/norvak}
kills=${KILLS:-200}
folders=${FOLDERS:-8}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

one_folder() {
    local dir=$work/f$1 rounds=$2
    mkdir -p "$dir/data"
    printf 'begin edit\r\n\tsecurity_code=58316\r\n\tcapcode[0]=[1000000][\xfb][ON ][OFF][OFF][OFF]\r\nend edit;\r\n' \
        >"$dir/data/u.dat"
    cd "$dir"
    for ((r = 0; r < rounds; r++)); do
        if [ -e data/u.run ]; then args=(run u --resume); else args=(run u --count 100000); fi
        NORVAK_COM1=sim:pager.img "$norvak" "${args[@]}" < <(yes '') >/dev/null 2>&1 &
        local pid=$!
        sleep "0.$((RANDOM % 10))$((RANDOM % 10))"
        sleep "$((RANDOM % 3))"
        kill -9 "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}
export -f one_folder
export work norvak
seq "$folders" | xargs -P "$folders" -I{} bash -c "one_folder {} $((kills / folders))"

python3 - "$work" <<'PY'
import csv, glob, sys
programmed = dupes = gaps = given_up = 0
for log in glob.glob(sys.argv[1] + '/f*/data/log.csv'):
    rows = [r for r in csv.DictReader(open(log, newline='')) if r['operation'] == 'run']
    ok = [int(r['capcode_1']) for r in rows if r['result'] == '0']
    programmed += len(ok)
    dupes += len(ok) - len(set(ok))
    given_up += sum(1 for r in rows if r['result'] == '')
    seen = {int(r['capcode_1']) for r in rows if r['capcode_1']}
    if seen:
        gaps += sum(1 for c in range(1000000, max(seen) + 1, 8) if c not in seen)
print(f"{programmed} pagers programmed; {dupes} capcodes two pagers got; "
      f"{gaps} capcodes skipped without a log line; {given_up} given up with a line saying why")
PY
