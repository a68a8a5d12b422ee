#!/usr/bin/env bash
# Installs what is missing, builds the program alone (the test command builds the rest), and
# starts Norvalk with the files named.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" norvalk
exec "${BUILD_DIR:-$root/build}/norvalk" "$@"
