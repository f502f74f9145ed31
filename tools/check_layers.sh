#!/usr/bin/env bash
# Fails when a static library takes a symbol that another of the given
# libraries defines but that it does not link, directly or through what it
# links. Each argument is NAME=ARCHIVE=USES, USES a comma-separated list of
# the names that NAME links (empty for none). Symbols that none of the
# libraries defines (the C++ runtime, Allegro, the input source that each
# program adds) are not looked at.
set -euo pipefail

declare -A archive uses
names=()
for entry in "$@"; do
    IFS='=' read -r name file list <<<"$entry"
    names+=("$name")
    archive[$name]="$file"
    uses[$name]="${list//,/ }"
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The symbols each library defines (strong global definitions only: inline
# functions and templates are weak and may be defined in several).
for name in "${names[@]}"; do
    nm -g --defined-only "${archive[$name]}" 2>/dev/null |
        awk 'NF == 3 && $2 ~ /^[BDGRST]$/ { print $3 }' | sort -u >"$work/$name.defined"
    nm -g -u "${archive[$name]}" 2>/dev/null | awk '$1 == "U" { print $2 }' | sort -u \
        >"$work/$name.undefined"
done

# Every library that name may call: itself and what it links, transitively.
reach() {
    local -A seen=()
    local todo=("$1")
    while ((${#todo[@]})); do
        local next="${todo[0]}"
        todo=("${todo[@]:1}")
        [[ -n "${seen[$next]:-}" ]] && continue
        seen[$next]=1
        for used in ${uses[$next]}; do todo+=("$used"); done
    done
    printf '%s\n' "${!seen[@]}"
}

status=0
for name in "${names[@]}"; do
    mapfile -t allowed < <(reach "$name")
    for other in "${names[@]}"; do
        [[ " ${allowed[*]} " == *" $other "* ]] && continue
        wrong="$(comm -12 "$work/$name.undefined" "$work/$other.defined")"
        if [[ -n "$wrong" ]]; then
            echo "layers: $name calls $other, which it does not link:" >&2
            c++filt <<<"$wrong" | sed 's/^/    /' >&2
            status=1
        fi
    done
done
exit "$status"
