#!/usr/bin/env bash
# The documents' pictures, taken from the programs themselves: a Tx test on channel 36 at
# 6 Mbps, flooding, in the window (ktp under a virtual X server, grabbed through the GUI
# tests' probe) and in the terminal form (ktp-term in tmux, drawn by headless Chromium).
# Each picture NAME.png in docs/pictures has NAME.txt beside it: the text its screen showed.
#
#   bash scripts/pictures.sh [BUILD_DIR]           # refresh docs/pictures (default build/dev)
#   bash scripts/pictures.sh --check [BUILD_DIR]   # the screens again, text only: exit 1 when
#                                                  # a checked-in picture's text is out of date
#
# The check compares the text word by word with every figure and the device root's path
# masked, since counts and times differ from run to run. Needs the build's ktp-term,
# ktp-card, ktp-handheld (and ktp with the probe for the window), tmux, a private network
# namespace (unshare -rn), Xvfb; the refresh needs Chromium too. Exit status 77: something
# needed is missing (said on standard output).
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

check=no
if [ "${1:-}" = --check ]; then
  check=yes
  shift
fi
if [ "${1:-}" = --help ] || [ "${1:-}" = -h ]; then
  sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
fi
build=$(cd "${1:-build/dev}" && pwd)
pictures="$source_dir/docs/pictures"

skip() { echo "skipped: $*"; exit 77; }
fail() { echo "pictures.sh: $*" >&2; exit 1; }

handheld="$build/tools/ktp-handheld/ktp-handheld"
card="$build/tools/ktp-card/ktp-card"
probe="$build/tests/app/libktp_gui_probe.so"
for program in "$handheld" "$card" "$build/tools/ktp-term/ktp-term" "$build/tools/ktp/ktp" "$probe"; do
  [ -e "$program" ] || skip "$program is not built"
done
command -v tmux >/dev/null || skip "tmux is not installed"
command -v xvfb-run >/dev/null || skip "xvfb-run is not installed"
unshare -rn ip link show lo >/dev/null 2>&1 || skip "no private network namespace here (unshare -rn)"
chromium=/usr/bin/chromium
[ "$check" = yes ] || [ -x "$chromium" ] || skip "no $chromium to draw the terminal's picture"

work=$(mktemp -d)
tmux_socket="$work/tmux"
cleanup() {
  tmux -S "$tmux_socket" kill-server 2>/dev/null || true
  for root in "$work"/root-*; do
    [ -d "$root" ] && "$handheld" --root "$root" --stop >/dev/null 2>&1 || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

# The air has carried frames of the running test: the flood is on, the panel has figures.
air_flows() {
  grep -F '"event": "air"' "$1/card-journal.log" 2>/dev/null | tail -n 1 |
    grep -q '"arrived": [1-9]'
}

# The screen's text as the check compares it: the device root's path (a temporary one) and
# figures (digits with their separators: 1,072,246, 95.3) masked, then a word a line, since
# where a terminal's status row wraps moves with the figures' widths.
normalised() {
  sed -E -e 's#/[^ ]*/root-(term|window)#ROOT#g' -e 's/[0-9]([0-9,.]*[0-9])?/#/g' "$1" |
    tr -s '[:space:]' '\n'
}

# A simulator serving ROOT in its private network namespace, as the user unit runs it.
serve() {
  setsid "$handheld" --serve --root "$1" </dev/null >"$work/serve-${1##*/}.log" 2>&1 &
  wait_for 20 "$card" --root "$1" status >/dev/null 2>&1 ||
    fail "the simulator did not start: $(cat "$work/serve-${1##*/}.log")"
}

# --- the terminal form, in tmux ----------------------------------------------------------
term_screen() {
  local root="$work/root-term" out=$1
  serve "$root"
  # A UTF-8 terminal, so that the form's frame is drawn in box-drawing characters.
  LC_ALL=C.UTF-8 tmux -u -S "$tmux_socket" new-session -d -x 80 -y 24 \
    "env -u DISPLAY -u WAYLAND_DISPLAY LC_ALL=C.UTF-8 NCURSES_NO_UTF8_ACS=1 TERM=xterm-256color '$handheld' --root '$root'; sleep 60"
  screen() { LC_ALL=C.UTF-8 tmux -u -S "$tmux_socket" capture-pane -p; }
  shows() { screen | grep -qF "$1"; }
  keys() { tmux -S "$tmux_socket" send-keys "$@"; }
  wait_for 30 shows "[ Commit Changes ]" || fail "the terminal form did not open: $(screen)"
  # Test Tx, Channel 36, Connection Rate 6 Mbps, Tx Timeout None; then Commit Changes.
  keys Tab Tab t Down 3 6 Down 6 Down N
  wait_for 10 shows "[None" || fail "the selection did not take: $(screen)"
  keys BTab BTab BTab BTab Enter
  wait_for 20 shows "Power Cycle Device" || fail "no power-cycle box: $(screen)"
  keys Enter
  wait_for 10 shows "Click Ok to continue" || fail "no second box: $(screen)"
  keys Enter
  sleep 1
  "$card" --root "$root" power-cycle >/dev/null
  wait_for 30 air_flows "$root" || fail "the Tx test did not flood: $(screen)"
  sleep 3
  screen >"$out"
  # Exit, the last box, and the simulator stopped.
  keys BTab Enter
  wait_for 20 shows "Power cycle then reset unit" || fail "Exit did not end the test: $(screen)"
  keys Enter
  "$handheld" --root "$root" --stop >/dev/null
  tmux -S "$tmux_socket" kill-server 2>/dev/null || true
}

# --- the window, under Xvfb with the probe -----------------------------------------------
window_screen() {
  local root="$work/root-window" out_text=$1 out_png=$2 probe_dir="$work/probe"
  mkdir -p "$probe_dir"
  serve "$root"
  # In the simulator's namespace, as ktp-handheld opens it, with the probe in ktp alone.
  xvfb-run -a -s "-screen 0 1024x768x24" \
    nsenter --target "$(cat "$root/ktp-card.pid")" --user --net --preserve-credentials \
    env KTP_GUI_PROBE_DIR="$probe_dir" LD_PRELOAD="$probe" "$build/tools/ktp/ktp" --root "$root" \
    >"$work/window.log" 2>&1 &
  local pid=$!
  snapshot() { cat "$probe_dir/windows.txt" 2>/dev/null; }
  shows() { snapshot | grep -qF "$1"; }
  probe_do() {
    echo "$1" >"$probe_dir/command.new"
    mv "$probe_dir/command.new" "$probe_dir/command"
    wait_for 5 test ! -e "$probe_dir/command" || fail "the probe did not take '$1'"
  }
  wait_for 60 shows "button	Commit Changes" || fail "the window did not open: $(cat "$work/window.log")"
  # The dialog's control ids: Test 1005, Channel 1010, Rate 1032, Tx Timeout 1030, Commit
  # Changes 1020, Exit 1.
  probe_do "select 1005 Tx"
  probe_do "select 1010 36"
  probe_do "select 1032 6 Mbps"
  probe_do "select 1030 None"
  probe_do "click 1020"
  wait_for 20 shows "Power Cycle Device" || fail "no power-cycle box: $(snapshot)"
  probe_do ok
  wait_for 10 shows "Click Ok to continue" || fail "no second box: $(snapshot)"
  probe_do ok
  sleep 1
  "$card" --root "$root" power-cycle >/dev/null
  wait_for 30 air_flows "$root" || fail "the Tx test did not flood: $(snapshot)"
  sleep 3
  # What the window shows, without where each control sits or the cursor.
  snapshot | grep -E '^(dialog|control|state|panel|box)	' >"$out_text"
  if [ -n "$out_png" ]; then
    probe_do "grab $out_png"
    wait_for 10 test -s "$out_png" || fail "no picture of the window"
  fi
  probe_do "click 1"
  wait_for 20 shows "Power cycle then reset unit" || fail "Exit did not end the test: $(snapshot)"
  probe_do ok
  wait_for 20 bash -c "! kill -0 $pid 2>/dev/null" || fail "ktp did not end"
  wait "$pid" || true
  "$handheld" --root "$root" --stop >/dev/null
}

# The terminal's text drawn as a terminal shows it, by headless Chromium.
draw_terminal() {
  local text=$1 png=$2 page="$work/term.html" profile="$work/chromium"
  {
    echo '<!doctype html><meta charset="utf-8"><style>'
    echo 'body{margin:0;background:#1e1e1e}'
    echo 'pre{margin:0;padding:8px;color:#d8d8d8;font:15px/18px "DejaVu Sans Mono",monospace}'
    echo '</style><pre>'
    sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' "$text"
    echo '</pre>'
  } >"$page"
  timeout 60 "$chromium" --headless --no-sandbox --disable-gpu --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --hide-scrollbars --user-data-dir="$profile" --window-size=740,450 \
    --screenshot="$png" "file://$page" >/dev/null 2>&1 || fail "Chromium did not draw $png"
}

if [ "$check" = yes ]; then
  term_screen "$work/term-tx.txt"
  window_screen "$work/window-tx.txt" ""
  status=0
  for name in term-tx window-tx; do
    [ -f "$pictures/$name.txt" ] || fail "docs/pictures/$name.txt is missing"
    if ! diff -u <(normalised "$pictures/$name.txt") <(normalised "$work/$name.txt") \
      >"$work/$name.diff"; then
      echo "docs/pictures/$name.png is out of date: its screen now reads otherwise" >&2
      cat "$work/$name.diff" >&2
      status=1
    fi
  done
  if [ "$status" -eq 0 ]; then
    echo "the pictures in docs/pictures show what the programs show now"
  else
    echo "refresh them with: bash scripts/pictures.sh $build" >&2
  fi
  exit "$status"
fi

mkdir -p "$pictures"
term_screen "$pictures/term-tx.txt"
draw_terminal "$pictures/term-tx.txt" "$pictures/term-tx.png"
window_screen "$pictures/window-tx.txt" "$pictures/window-tx.png"
ls -l "$pictures"
