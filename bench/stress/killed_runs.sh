#!/usr/bin/env bash
# Runs killed at random moments and resumed, KILLS times in all (in FOLDERS
# folders at once), on the standalone programmer simulator, which outlives
# the program as a programmer does: prints how many pagers were programmed,
# any capcode that two pagers may hold, and any capcode skipped without a
# line of the programming log saying why; then the same from each folder's
# register (data/register.db): an individual capcode that two live pagers
# have, a pager programmed (by the log, or found holding it in the
# programmer after a kill) whose capcode the register does not hold for a
# pager of that capcode. Exits 1 when there is any of these.
#
# A pager may hold a capcode when the log says it was programmed with it, and
# when it was in the programmer as the run was killed and holds it there,
# programmed or not: each round puts a new pager in the simulator (its
# memory kept in pager.img), and what that pager holds after the kill is
# looked at. A run that programs before it has saved the capcode as taken
# gives that one to the next pager again.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
norvak=${NORVAK:-$top/build/norvak}
sim=${NORVAK_SIM:-$top/build/sim/norvak-sim}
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
        # A new pager: the simulator makes pager.img at its first programming.
        rm -f pager.img
        : >sim.out
        "$sim" --pager pager.img >sim.out 2>/dev/null &
        local sim_pid=$! tty="" t
        for ((t = 0; t < 500; t++)); do
            if [ "$(wc -l <sim.out)" -gt 0 ]; then
                read -r tty <sim.out
                break
            fi
            sleep 0.01
        done
        [ -n "$tty" ] || {
            echo "norvak-sim gave no line" >&2
            exit 1
        }
        # Where this round's lines of the log begin.
        local at=0
        [ -e data/log.csv ] && at=$(stat -c %s data/log.csv)
        if [ -e data/u.run ]; then args=(run u --resume); else args=(run u --count 100000); fi
        NORVAK_COM1=$tty "$norvak" "${args[@]}" < <(yes '') >/dev/null 2>&1 &
        local pid=$!
        sleep "0.$((RANDOM % 10))$((RANDOM % 10))"
        sleep "$((RANDOM % 3))"
        kill -9 "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        # The bytes still on the line reach the pager, then the programmer goes.
        sleep 0.5
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
        local held=-
        if [ -e pager.img ]; then
            held=$("$norvak" decode pager.img 2>/dev/null | grep -a -o 'capcode\[0\]=\[[0-9]*' |
                sed 's/.*\[//') || held=-
        fi
        echo "$at ${held:--}" >>rounds
    done
}
export -f one_folder
export work norvak sim
seq "$folders" | xargs -P "$folders" -I{} bash -c "one_folder {} $((kills / folders))"

python3 - "$work" <<'PY'
import collections, csv, glob, io, os, sqlite3, sys
programmed = dupes = gaps = given_up = killed_holding = 0
shared = unheld = 0  # from the registers
for log in glob.glob(sys.argv[1] + '/f*/data/log.csv'):
    folder = os.path.dirname(os.path.dirname(log))
    data = open(log, 'rb').read()
    header = next(csv.reader(io.StringIO(data.decode(), newline='')))
    rounds = [line.split() for line in open(folder + '/rounds')]
    starts = [int(at) for at, _ in rounds] + [len(data)]
    holders = collections.Counter()
    seen = set()
    for r, (_, held) in enumerate(rounds):
        chunk = data[starts[r]:starts[r + 1]].decode()
        rows = [row for row in csv.DictReader(io.StringIO(chunk, newline=''), fieldnames=header)
                if row['operation'] == 'run']
        ok = [int(row['capcode_1']) for row in rows if row['result'] == '0']
        programmed += len(ok)
        holders.update(ok)
        given_up += sum(1 for row in rows if row['result'] == '')
        seen |= {int(row['capcode_1']) for row in rows if row['capcode_1']}
        # The pager in the programmer at the kill, unless it is the one the
        # round's last line says was programmed.
        if held != '-' and (not ok or int(held) != ok[-1]):
            holders[int(held)] += 1
            killed_holding += 1
    dupes += sum(n - 1 for n in holders.values() if n > 1)
    if seen:
        gaps += sum(1 for c in range(1000000, max(seen) + 1, 8) if c not in seen)
    # The register: each live pager's own capcode 1 (the run advances it),
    # and who holds each capcode.
    db = sqlite3.connect(f'file:{folder}/data/register.db?mode=ro', uri=True)
    live = collections.Counter(int(c) for (c,) in db.execute(
        "SELECT capcode_1 FROM pagers WHERE state IN ('reserved', 'programmed', 'unknown') "
        "AND individual LIKE '%1%' AND capcode_1 <> ''"))
    shared += sum(n - 1 for n in live.values() if n > 1)
    held = {c for (c,) in db.execute(
        "SELECT h.capcode FROM holds h JOIN pagers p ON p.id = h.pager "
        "WHERE CAST(p.capcode_1 AS BIGINT) = h.capcode")}
    db.close()
    unheld += sum(1 for c in holders if c not in held)
print(f"{programmed} pagers programmed, {killed_holding} more killed in the programmer holding "
      f"their capcode; {dupes} capcodes two pagers may hold; {gaps} capcodes skipped without a "
      f"log line; {given_up} given up with a line saying why")
print(f"register: {shared} individual capcodes two live pagers have; {unheld} capcodes a pager "
      f"got without the register holding them for it")
sys.exit(1 if dupes or gaps or shared or unheld else 0)
PY
