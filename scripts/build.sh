#!/usr/bin/env bash
# Configures and builds into ${BUILD_DIR:-build}: the targets named, else everything.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# Configure every time: it is quick, and it picks up areas and tests added since the last run.
# NORVALK_WERROR=ON (CI only) turns warnings into errors.
# No debug information by default: with it, the build and its test programs take 4.7 GB of disk,
# against 0.3 GB without. Profiling wants BUILD_TYPE=RelWithDebInfo, at the same -O2.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" \
  -DNORVALK_WERROR="${NORVALK_WERROR:-OFF}" "${launcher[@]}" >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$build" -j "${JOBS:-$(nproc)}" "${targets[@]}"
