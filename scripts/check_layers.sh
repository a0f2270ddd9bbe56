#!/usr/bin/env bash
# Fails on an #include in the system's folders that climbs with ../, is an
# absolute path, or names a folder that its own folder may not use. A folder
# may include its own folder and the folders below it; the build's libraries
# already refuse the rest, but a relative or absolute path gets past them.
# Usage: check_layers.sh SOURCE_DIR FOLDER=ALLOWED,ALLOWED... ...
# CMake passes one FOLDER=... for each folder, from its table of layers.
set -euo pipefail
top=$1
shift
declare -A may
order=()
for layer in "$@"; do
    order+=("${layer%%=*}")
    may[${layer%%=*}]=",${layer#*=},"
done
# The project's own folders, which a system header in <> cannot be.
folders=",$(
    IFS=,
    echo "${order[*]}"
),tests,bench,"
include='^[[:space:]]*#[[:space:]]*include[[:space:]]*([<"])([^>"]*)[>"]'
bad=0
for dir in "${order[@]}"; do
    [ -d "$top/$dir" ] || continue
    while IFS= read -r hit; do
        file=${hit%%:*} rest=${hit#*:}
        line=${rest%%:*} text=${rest#*:}
        [[ $text =~ $include ]] || continue
        quote=${BASH_REMATCH[1]} name=${BASH_REMATCH[2]}
        first=${name%%/*}
        why=""
        if [[ $name == /* ]]; then
            why="is an absolute path"
        elif [[ /$name/ == */../* ]]; then
            why="climbs with ../"
        elif [[ $name == */* && ${may[$dir]} != *",$first,"* ]]; then
            if [[ $quote == '"' || $folders == *",$first,"* ]]; then
                why="names $first/, which $dir/ may not use (only ${may[$dir]:1:-1})"
            fi
        fi
        if [ -n "$why" ]; then
            [ "$quote" = '"' ] && shown="\"$name\"" || shown="<$name>"
            echo "${file#"$top"/}:$line: #include $shown $why" >&2
            bad=1
        fi
    done < <(grep -rnE --include='*.cpp' --include='*.cc' --include='*.c' --include='*.h' \
        --include='*.hpp' --include='*.inc' '^[[:space:]]*#[[:space:]]*include' "$top/$dir" || true)
done
if [ "$bad" -ne 0 ]; then
    echo "A folder includes only its own folder and those below it, by their names." >&2
    exit 1
fi
echo "Every include in ${order[*]} stays in its folder or goes below it."
