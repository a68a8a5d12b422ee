#!/usr/bin/env bash
# Window opening from the command line under Xvfb: the built program against a bare Qt 6 window
# and kate on the same generated files (start-up, 9 MiB prose, a 25 MB file after the large-file
# question, long lines), as time to 300 ms of idleness and peak resident memory.
#   run.sh --xml DIR   instead the 100 MB XML records files (plain and with a document type) in
#                      DIR, made by docengine_bench --generate: open to idle, then the root
#                      expanded, with the resident memory then.
# Installs its own peers, so the test machine's package list stays as it is.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
ours="$build/norvalk"
bare="$build/bench/app/bare_text_window"
[ -x "$ours" ] && [ -x "$bare" ] || { echo "build norvalk and bare_text_window first" >&2; exit 1; }
need=()
command -v Xvfb >/dev/null || need+=(xvfb)
command -v xdotool >/dev/null || need+=(xdotool)
# xwd takes the screenshots that tell when text is on show.
command -v xwd >/dev/null || need+=(x11-apps)
command -v kate >/dev/null || need+=(kate)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
  else
    echo "needs: ${need[*]} (apt-get install as root)" >&2
    exit 1
  fi
fi
work="$(mktemp -d "${TMPDIR:-/tmp}/norvalk-window-bench.XXXXXX")"
display=":$((90 + RANDOM % 400))"
Xvfb "$display" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 50); do DISPLAY="$display" xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
DISPLAY="$display" python3 "$root/bench/app/window_open.py" --ours "$ours" --bare "$bare" \
  --kate "$(command -v kate)" --work "$work" "$@"
