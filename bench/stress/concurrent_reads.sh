#!/usr/bin/env bash
# Two programs reading two different pagers into one record at the same
# moment, PAIRS times (each pair in a folder of its own, JOBS pairs at once):
# prints how the pairs ended and how many records were lost or mixed. A
# record is lost when a program says it saved the record but another's
# stands in the file without that program having been refused.
set -euo pipefail
norvak=${NORVAK:-$(cd "$(dirname "$0")/../.." && pwd)/build/norvak}
pairs=${PAIRS:-200}
jobs=${JOBS:-8}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Two pagers that differ in their first turn-on message.
(cd "$work" && NORVAK_COM1=sim:first.img "$norvak" read first >/dev/null 2>&1)
cp "$work"/data/reads/*.img "$work/a.img"
cp "$work/a.img" "$work/b.img"
printf 'B' | dd of="$work/b.img" bs=1 seek=24 conv=notrunc status=none

pair() {
    local dir=$work/pair$1
    mkdir -p "$dir"
    cp "$work/a.img" "$work/b.img" "$dir/"
    (cd "$dir" && NORVAK_COM1=sim:a.img "$norvak" read u >a.out 2>&1; echo $? >a.status) &
    (cd "$dir" && NORVAK_COM1=sim:b.img "$norvak" read u >b.out 2>&1; echo $? >b.status) &
    wait
    local a b saved
    a=$(cat "$dir/a.status") b=$(cat "$dir/b.status")
    saved=$(grep -o 'turn_on_message\[0\]=\[.' "$dir/data/u.dat" | tail -c 2)
    echo "$a $b $saved"
}
export -f pair
export work norvak
seq "$pairs" | xargs -P "$jobs" -I{} bash -c 'pair {}' >"$work/results"

awk '
{ n[$1 " " $2]++
  # The one saved must be the one whose program said so; both saying so is
  # a silent loss of one of them.
  if ($1 == 0 && $2 == 0) lost++
  else if ($1 == 0 && $3 != "N") mixed++
  else if ($2 == 0 && $3 != "B") mixed++
}
END {
  for (k in n) printf "exit statuses %s: %d pairs\n", k, n[k]
  printf "silent losses: %d\nrecords not the saver'"'"'s: %d\n", lost + 0, mixed + 0
}' "$work/results"
strays=$(find "$work" -path '*/data/*' -name 'u.dat.*' | wc -l)
echo "strays left beside the records: $strays"
