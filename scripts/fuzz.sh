#!/usr/bin/env bash
# Fuzzes the parsers: installs clang if missing, builds the harnesses of tests/fuzz with
# libFuzzer, ASan and UBSan in the clang tree (sanitized-tree.sh), runs each for SECONDS (default 30)
# from its corpus, and exits non-zero naming the input of any crash, sanitizer report, timeout,
# memory blow-up or broken property. New inputs that reach new code go to the build folder's
# corpora, not the repository's. FUZZ_JOBS (default 6) harnesses run at once; FUZZ_ONLY picks
# some by name ("json xml").
set -euo pipefail
seconds="${1:-30}"
jobs="${FUZZ_JOBS:-6}"
source "$(dirname "${BASH_SOURCE[0]}")/sanitized-tree.sh"
mapfile -t harnesses < <(sed -n 's/^norvalk_add_fuzzer(\([a-z_0-9]*\) .*/\1/p' "$root/tests/fuzz/CMakeLists.txt")
if [ -n "${FUZZ_ONLY:-}" ]; then read -r -a harnesses <<<"$FUZZ_ONLY"; fi
cmake --build "$build" -j "${JOBS:-6}" --target "${harnesses[@]/#/fuzz_}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM=offscreen
out="$build/fuzz-out"
rm -rf "$out"
mkdir -p "$out"

run() {
  local name="$1" work="$out/$1"
  mkdir -p "$work/corpus" "$work/findings"
  local dict=()
  [ -f "$root/tests/fuzz/$name.dict" ] && dict=(-dict="$root/tests/fuzz/$name.dict")
  # A binary property list whose references repeat needs some KiB to show what it costs; the
  # others keep libFuzzer's length (4 KiB or the largest seed), which runs many more inputs.
  local length=()
  [ "$name" = plist ] && length=(-max_len=65536)
  (cd "$work" && "$build/tests/fuzz/fuzz_$name" "$work/corpus" "$root/tests/fuzz/corpus/$name" "${dict[@]}" "${length[@]}" \
    -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$work/findings/" >"$work/log" 2>&1)
}

status=0
pids=()
names=()
for name in "${harnesses[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run "$name" &
  pids+=($!)
  names+=("$name")
done
for i in "${!pids[@]}"; do
  name="${names[$i]}"
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$name/log")
    echo "fuzz $name: ${seconds}s, ${runs:-?} inputs, no finding"
  else
    status=1
    found=$(ls "$out/$name/findings/"* 2>/dev/null | head -1)
    echo "fuzz $name: FINDING ${found:-(see $out/$name/log)}" >&2
    grep -m3 -E 'ERROR: |runtime error|property failed|SUMMARY' "$out/$name/log" >&2 || true
  fi
done
exit $status
