#!/usr/bin/env bash
# Checks that the batch command carries the engine core only: none of the
# toolkit's symbols (gfx_, ui_, tree_, dlg_, evt_, filesel_, alert_,
# menubar_, res_, font_ names) and no Allegro library among the shared
# libraries it loads.
set -euo pipefail
program="${1:?usage: check_batch_links.sh PROGRAM}"
[[ -x "$program" ]] || { echo "check_batch_links: $program is not built" >&2; exit 1; }

status=0
toolkit="$(nm -C "$program" | awk '{ print $NF }' |
    grep -E '(^|[^A-Za-z0-9_])(gfx|ui|tree|dlg|evt|filesel|alert|menubar|res|font)_' || true)"
if [[ -n "$toolkit" ]]; then
    echo "check_batch_links: $program holds toolkit symbols:" >&2
    sed 's/^/    /' <<<"$toolkit" >&2
    status=1
fi
allegro="$(ldd "$program" | grep -i alleg || true)"
if [[ -n "$allegro" ]]; then
    echo "check_batch_links: $program loads Allegro:" >&2
    sed 's/^/    /' <<<"$allegro" >&2
    status=1
fi
[[ $status -eq 0 ]] && echo "check_batch_links: $program: engine core only"
exit "$status"
