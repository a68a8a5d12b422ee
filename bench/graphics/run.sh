#!/usr/bin/env bash
# Cached glyph and template lookups against the rendering they save; prints cached ÷ render.
set -euo pipefail
build="${BUILD_DIR:-build}"
bin="$build/bench/graphics/graphics_bench"
[ -x "$bin" ] || { echo "graphics_bench not built"; exit 0; }
QT_QPA_PLATFORM=offscreen "$bin" --benchmark_format=csv 2>/dev/null | awk -F, '
  /^"BM_/ { gsub(/"/, "", $1); t[$1] = $3 }
  END {
    split("16 64", sizes, " ")
    for (i in sizes) {
      s = sizes[i]
      c = t["BM_SharedGlyphCached/" s]; r = t["BM_GlyphRender/" s]
      if (r > 0) printf "shared glyph %s pt: cached %.0f ns, render %.0f ns, ratio %.4f\n", s, c, r, c / r
    }
    c = t["BM_TintedTemplateCached"]; r = t["BM_TintedTemplateFresh"]
    if (r > 0) printf "tinted template: cached %.0f ns, fresh %.0f ns, ratio %.4f\n", c, r, c / r
  }'
