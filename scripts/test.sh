#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
# On CI a new compiler warning fails the build; a user's build only prints it.
[ "${CI:-}" = true ] && export NORVALK_WERROR=ON
"$root/scripts/build.sh"
cd "${BUILD_DIR:-$root/build}"
export QT_QPA_PLATFORM=offscreen
# Each test sees only the tests' own fonts (tests/fonts/, named by ctest), whatever the machine
# has; the window tests whose results hang on text metrics run once more with a second
# monospace font, as "<test>@noto".
# No test runs again after it fails: a test that fails once fails the run.
ctest --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 300 "$@"
