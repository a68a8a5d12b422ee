# Sourced by sanitize.sh and tsan.sh: sets the array engine to the test programs of the configured
# tree $build whose link inputs name no Qt library beyond Core (and Test). The crash capture's own
# tests are left out: a sanitizer takes over its fatal signals and changes the frames it records.
# The harnesses are fuzz.sh's.
mapfile -t programs < <(ninja -C "$build" -t targets all | sed -n 's/^\(tests\/[^:]*\/\([a-z0-9_]*\)\): CXX_EXECUTABLE_LINKER.*/\2/p' | sort -u)
engine=()
for program in "${programs[@]}"; do
  inputs="$(ninja -C "$build" -t inputs "$program" 2>/dev/null)"
  case "$program" in norvalk_support_crash_tests | support_crash_child | fuzz_*) continue ;; esac
  grep -qE 'libQt6(Gui|Widgets|Network|Svg|OpenGL|TextToSpeech|DBus)' <<<"$inputs" || engine+=("$program")
done
