#!/usr/bin/env bash
# A gigabyte of JSON and of XML from launch to idle under Xvfb: this build (and OLD, another
# build's program) against `jq .`, `xmllint --stream` and `cksum` on the same files, pinned to
# the same cores, all four taking turns at going first, median of the rounds (large_open.py). A
# build's run counts only when its window showed the file.
#   OLD     another build's norvalk to compare with   INPUTS  where the inputs go (default: a temp dir)
#   CORES   taskset's core list (default 0-4)          ROUNDS  rounds (default 4)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
ours="$build/norvalk"
[ -x "$ours" ] || { echo "build norvalk first" >&2; exit 1; }
for tool in Xvfb xdotool jq xmllint taskset cksum; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done
work="$(mktemp -d "${TMPDIR:-/tmp}/norvalk-large-bench.XXXXXX")"
# A display of its own: Xvfb takes a free number itself and writes it once it accepts clients,
# so no other program's windows (or another run of this one) share the screen.
Xvfb -displayfd 5 -screen 0 1600x1200x24 -nolisten tcp 5>"$work/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
display=":$(head -1 "$work/display")"
old=()
[ -n "${OLD:-}" ] && old=(--old "$OLD")
DISPLAY="$display" python3 "$root/bench/app/large_open.py" --ours "$ours" "${old[@]}" --work "$work" \
  --inputs "${INPUTS:-$work}" --cores "${CORES:-0-4}" --rounds "${ROUNDS:-4}" "$@"
