#!/usr/bin/env bash
# A gigabyte of JSON and of XML from launch to idle under Xvfb: this build (and OLD, another
# build's program) against `jq .`, `xmllint --stream` and `cksum` on the same files, pinned to
# the same cores, in turns, median of the rounds (large_open.py).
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
display=":$((90 + RANDOM % 400))"
Xvfb "$display" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 50); do DISPLAY="$display" xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
old=()
[ -n "${OLD:-}" ] && old=(--old "$OLD")
DISPLAY="$display" python3 "$root/bench/app/large_open.py" --ours "$ours" "${old[@]}" --work "$work" \
  --inputs "${INPUTS:-$work}" --cores "${CORES:-0-4}" --rounds "${ROUNDS:-4}" "$@"
