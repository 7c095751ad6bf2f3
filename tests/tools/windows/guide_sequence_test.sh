#!/usr/bin/env bash
# The Windows guide's Wine sequence (docs/windows.md), run exactly as written (the lines between its wine-sequence
# markers) from a shell without a display, in a scratch folder whose build/windows is this
# build: the dialog must show on the sequence's own virtual display, where this test closes
# it as a user would (Escape), and the status query after it must find the card.
#
#   guide_sequence_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2

lines=$(awk '/<!-- wine-sequence -->/ {on = 1; next} /<!-- \/wine-sequence -->/ {on = 0} on' \
  "$source_dir/docs/windows.md" | sed -n 's/^    //p')
[[ -n $lines ]] || { echo "no wine-sequence block in docs/windows.md" >&2; exit 1; }

work=$(mktemp -d)
job=
# The sequence runs in a process group of its own: whatever of it is left (the card
# simulator, a dialog, the virtual display) goes with the group, then the prefix's server.
cleanup() {
  if [[ -n $job ]]; then
    kill -- "-$job" 2>/dev/null || true
    WINEPREFIX=$build_dir/wineprefix wineserver -k 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/build"
ln -s "$build_dir" "$work/build/windows"

# A server that some earlier program of the prefix started without this display must be gone
# first, or the dialog would meet the very fault the sequence avoids.
if ! WINEPREFIX=$build_dir/wineprefix timeout 120 wineserver -w; then
  echo "a program of the build's Wine prefix still runs: this test runs alone" >&2
  exit 1
fi

echo "== the guide's sequence:"
echo "$lines"
(cd "$work" && exec setsid env -u DISPLAY -u WAYLAND_DISPLAY bash -c "$lines") \
  >"$work/output.txt" 2>&1 &
job=$!

# The sequence's virtual display: the Xvfb that its xvfb-run started.
descendants() {
  local children
  children=$(ps -o pid= --ppid "$1" 2>/dev/null || true)
  for child in $children; do
    echo "$child"
    descendants "$child"
  done
}
display=
for _ in $(seq 1 120); do
  for pid in $(descendants "$job"); do
    if [[ $(ps -o comm= -p "$pid" 2>/dev/null) == Xvfb ]]; then
      display=$(tr '\0' '\n' <"/proc/$pid/cmdline" | grep -m1 '^:[0-9]')
      # xvfb-run's display takes only clients with its cookie.
      export XAUTHORITY=$(tr '\0' '\n' <"/proc/$pid/cmdline" | grep -A1 -x -- -auth | tail -n 1)
    fi
  done
  [[ -n $display ]] && break
  sleep 0.5
done
[[ -n $display ]] || { echo "the sequence started no virtual display" >&2; cat "$work/output.txt"; exit 1; }

echo "== waiting for the dialog on $display"
window=
for _ in $(seq 1 240); do
  window=$(DISPLAY=$display xdotool search --name '^KTP v3\.02\.09$' 2>/dev/null | head -n 1 || true)
  [[ -n $window ]] && break
  kill -0 "$job" 2>/dev/null || break
  sleep 0.5
done
if [[ -z $window ]]; then
  echo "the dialog never showed; windows on $display:" >&2
  for shown in $(DISPLAY=$display xdotool search --onlyvisible --name '.' 2>/dev/null); do
    DISPLAY=$display xdotool getwindowname "$shown" >&2 || true
  done
  cat "$work/output.txt" >&2
  exit 1
fi
sleep 1
DISPLAY=$display xdotool windowfocus --sync "$window" key Escape

for _ in $(seq 1 120); do
  kill -0 "$job" 2>/dev/null || break
  sleep 0.5
done
if kill -0 "$job" 2>/dev/null; then
  echo "the sequence did not end after the dialog was closed" >&2
  cat "$work/output.txt" >&2
  exit 1
fi
status=0
wait "$job" || status=$?
job=
cat "$work/output.txt"
[[ $status -eq 0 ]] || { echo "the sequence ended with status $status" >&2; exit 1; }
grep -q '"CardState": 1' "$work/output.txt" || { echo "the status query found no card" >&2; exit 1; }
grep -q '"event"' "$work/ktp-card.log" || { echo "the card simulator wrote no journal" >&2; exit 1; }
echo "== the guide's Wine sequence showed the dialog and found the card"
