#!/usr/bin/env bash
# Builds the engine tests (the test programs that link Qt Core and no Gui, Widgets or Network)
# with AddressSanitizer and UndefinedBehaviorSanitizer in the clang tree the fuzz harnesses use
# (sanitized-tree.sh) and runs them; any report fails the run. Arguments go to ctest.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/sanitized-tree.sh"
source "$(dirname "${BASH_SOURCE[0]}")/engine-tests.sh"
echo "Engine tests under ASan and UBSan: ${engine[*]}"
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target "${engine[@]}"

cd "$build"
export QT_QPA_PLATFORM=offscreen
# Leaks: libcrypto keeps its state until exit on purpose.
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
labels="^($(IFS='|'; echo "${engine[*]}"))\$"
ctest --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 600 -L "$labels" "$@"
