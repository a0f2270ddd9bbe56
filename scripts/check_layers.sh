#!/usr/bin/env bash
# Fails on an #include in the system's folders that climbs with ../, is an
# absolute path, or names a folder that its own folder may not use. A folder
# may include its own folder and the folders below it; the build's libraries
# already refuse the rest, but a relative or absolute path gets past them.
# Fails too on a cycle of includes between modules (a header and the source
# file of the same name, folder/name.h and folder/name.cpp, are one module),
# inside a folder or across folders.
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
declare -A edges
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
        if [[ -z $why && $quote == '"' && $name == */* ]]; then
            from=${file#"$top"/}
            from=${from%.*}
            to=${name%.*}
            [ "$from" = "$to" ] || edges[$from]+=" $to"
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

# Depth-first through the modules' includes: a module met again while it is
# still on the path closes a cycle.
declare -A state # 1: on the path, 2: done
path=()
visit() {
    local module=$1 next
    state[$module]=1
    path+=("$module")
    for next in ${edges[$module]:-}; do
        if [ "${state[$next]:-0}" = 1 ]; then
            local cycle="" m started=""
            for m in "${path[@]}"; do
                [ "$m" = "$next" ] && started=1
                [ -n "$started" ] && cycle+="$m -> "
            done
            echo "include cycle: $cycle$next" >&2
            bad=1
        elif [ -z "${state[$next]:-}" ]; then
            visit "$next"
        fi
    done
    unset 'path[${#path[@]}-1]'
    state[$module]=2
}
for module in "${!edges[@]}"; do
    [ -n "${state[$module]:-}" ] || visit "$module"
done
if [ "$bad" -ne 0 ]; then
    echo "Modules include each other only one way." >&2
    exit 1
fi
echo "Every include in ${order[*]} stays in its folder or goes below it, and no modules include each other in a cycle."
