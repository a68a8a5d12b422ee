#!/usr/bin/env bash
# Installs what is missing, builds, and starts Norvalk with the files named.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
exec "${BUILD_DIR:-$root/build}/norvalk" "$@"
