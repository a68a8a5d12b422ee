#!/usr/bin/env bash
# Installs the build into a private prefix and checks what a desktop reads from it: the desktop
# entry and the AppStream metadata (validated), the icons, the default application of every
# declared MIME type, and the class of the program's windows against the entry's StartupWMClass.
# Usage: desktop-install-test.sh BUILD_DIR APPLICATION_ID
set -euo pipefail
build="$1"
id="$2"
work="$(mktemp -d)"
pid=""
xvfb=""
# The program and the display are waited for, so nothing writes into the folder being removed.
cleanup() {
  local status=$?
  for p in $pid $xvfb; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null; done
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "install"; }
entry="$prefix/share/applications/$id.desktop"
metainfo="$prefix/share/metainfo/$id.metainfo.xml"
[ -x "$prefix/bin/norvalk" ] || fail "bin/norvalk not installed"
[ -f "$entry" ] || fail "desktop entry not installed"
[ -f "$metainfo" ] || fail "metainfo not installed"

# Hints and warnings count as faults too: the validator prints nothing for a clean entry.
report="$(desktop-file-validate "$entry" 2>&1)" || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate: $report"
report="$(appstreamcli validate --no-net --strict "$metainfo" 2>&1)" || fail "appstreamcli: $report"
echo "$report"

# A PNG's width and height are the big-endian words at bytes 16 and 20.
for side in 16 32 48 64 128 256; do
  png="$prefix/share/icons/hicolor/${side}x${side}/apps/$id.png"
  [ -f "$png" ] || fail "no ${side}px icon"
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$w" = "$side" ] && [ "$h" = "$side" ] || fail "${side}px icon is ${w}x${h}"
done
svg="$prefix/share/icons/hicolor/scalable/apps/$id.svg"
grep -q "<svg" "$svg" 2>/dev/null || fail "no scalable icon"
icon="$(sed -n 's/^Icon=//p' "$entry")"
[ "$icon" = "$id" ] || fail "entry names icon '$icon'"

# Only this prefix is on the data path, and no mimeapps.list overrides the cache.
mkdir -p "$work/home" "$work/config" "$work/data"
desktop_env=(env -i PATH="$PATH" HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CONFIG_DIRS="$work/config"
             XDG_DATA_HOME="$work/data" XDG_DATA_DIRS="$prefix/share")
"${desktop_env[@]}" update-desktop-database "$prefix/share/applications"
types="$(sed -n 's/^MimeType=//p' "$entry")"
[ -n "$types" ] || fail "entry has no MimeType"
IFS=';' read -r -a list <<<"$types"
for type in "${list[@]}"; do
  [ -z "$type" ] && continue
  answer="$("${desktop_env[@]}" xdg-mime query default "$type")"
  [ "$answer" = "$id.desktop" ] || fail "default for $type is '$answer'"
done
echo "default application of ${#list[@]} types: $id.desktop"

# The window class a desktop matches against the entry.
class="$(sed -n 's/^StartupWMClass=//p' "$entry")"
[ -n "$class" ] || fail "entry has no StartupWMClass"
mkdir -p "$work/runtime" && chmod 700 "$work/runtime"
# A display of its own: Xvfb picks a free number and writes it once it accepts clients.
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
display=":$(head -1 "$work/display")"
env HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/home/state" \
  XDG_CACHE_HOME="$work/home/cache" XDG_RUNTIME_DIR="$work/runtime" DISPLAY="$display" QT_QPA_PLATFORM=xcb \
  "$prefix/bin/norvalk" >"$work/norvalk.log" 2>&1 &
pid=$!
# WM_CLASS is (instance, class); desktops match the class, exactly.
window=""
for _ in $(seq 300); do
  window="$(DISPLAY="$display" xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1)" && [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$work/norvalk.log"; fail "norvalk ended before showing a window"; }
  sleep 0.1
done
[ -n "$window" ] || fail "norvalk showed no window"
shown="$(DISPLAY="$display" xprop -id "$window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p')"
[ "$shown" = "$class" ] || fail "window class '$shown', entry's StartupWMClass '$class'"
echo "window class: $class"
