#!/usr/bin/env bash
# Ctrl keys held in a window with a big document, offscreen: per key the time of the key as the
# user presses it (the check before the shortcut fires, then the command) beside the time of the
# command alone, for a key whose command runs (Ctrl+C on a short selection) and one whose
# command is off (Ctrl+S on an unchanged file). The goal: the key costs no more than the command.
#   BUILD_DIR         build folder (default: build)
#   NORVALK_BENCH_MB       size of the JSON document in MB (default 100)
#   NORVALK_BENCH_TEXT_MB  size of the text in MB (default 9)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bench="$build/bench/app/keys/shortcut_keys_bench"
[ -x "$bench" ] || { echo "build shortcut_keys_bench first" >&2; exit 1; }
QT_QPA_PLATFORM=offscreen "$bench" "$@"
