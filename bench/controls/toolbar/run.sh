#!/usr/bin/env bash
# A cached toolbar glyph against drawing its pair afresh; prints cached ÷ drawn.
set -euo pipefail
build="${BUILD_DIR:-build}"
bin="$build/bench/controls/toolbar/toolbar_bench"
[ -x "$bin" ] || { echo "toolbar_bench not built"; exit 0; }
QT_QPA_PLATFORM=offscreen "$bin" --benchmark_format=csv 2>/dev/null | awk -F, '
  /^"BM_/ { gsub(/"/, "", $1); t[$1] = $3 }
  END {
    c = t["BM_ToolbarGlyphCached"]; d = t["BM_ToolbarGlyphDrawn"]
    if (d > 0) printf "toolbar glyph: cached %.0f ns, drawn %.0f ns, ratio %.4f\n", c, d, c / d
    w = t["BM_ToolbarCommandsOfAWindow"]
    if (w > 0) printf "six command items of a window: %.0f ns\n", w
  }'
