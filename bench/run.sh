#!/usr/bin/env bash
# Builds and runs every benchmark program; each area's script (bench/<area>/run.sh) makes its
# inputs and prints our time as a ratio of a peer's on the same input.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/build.sh"
for script in "$root"/bench/*/run.sh "$root"/bench/*/*/run.sh; do
  [ -f "$script" ] || continue
  echo "== ${script#$root/}"
  BUILD_DIR="${BUILD_DIR:-$root/build}" bash "$script"
done
