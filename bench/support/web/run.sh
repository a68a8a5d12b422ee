#!/usr/bin/env bash
# A 16 MiB POST to a local HTTPS server in its own process, through HTTPSocketBRV and through
# curl in the same run; prints our time as a ratio of curl's. Loopback only.
set -euo pipefail
build="${BUILD_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)/build}"
work="$(mktemp -d)"
trap 'kill "${server_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
head -c $((16 * 1024 * 1024)) /dev/urandom > "$work/body.bin"
"$build/bench/support/web/support_web_bench_server" "$work/ca.pem" > "$work/port" &
server_pid=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
export NORVALK_BENCH_PORT="$(head -1 "$work/port")" NORVALK_BENCH_CA="$work/ca.pem" NORVALK_BENCH_INPUT="$work/body.bin"
"$build/bench/support/web/support_web_bench" --benchmark_format=json > "$work/result.json"
python3 - "$work/result.json" <<'PY'
import json, sys
runs = {b["name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
ours, curl = runs["BM_HTTPSocketPost16MiB"], runs["BM_CurlPost16MiB"]
print(f"16 MiB POST: HTTPSocketBRV {ours['real_time']:.1f} ms, curl {curl['real_time']:.1f} ms, "
      f"ratio {ours['real_time'] / curl['real_time']:.2f} (goal <= 1.5)")
print(f"longest main-loop stall {ours['longest_stall_ms']:.0f} ms (goal <= 50); "
      f"peak memory growth {ours['peak_growth_x_body']:.2f} x body (goal <= 2)")
PY
