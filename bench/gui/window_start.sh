#!/usr/bin/env bash
# Time from exec to the dialog's window mapped for ktp (the Qt front-end), against a Qt
# hello-world built alike, on an Xvfb display of their own with the card simulator serving
# a fresh device root. Runs interleave the two (see window_start_bench.cpp); the last line
# gives the ratio of the medians and the range of the runs' ratios. Target: 1.15 or less.
#
# usage: bench/gui/window_start.sh [BUILD_DIR]   (a release build: ktp, ktp-card, the bench)
# environment: RUNS (default 15); KTP, another ktp to measure (an older build, say)
set -euo pipefail

if [[ "${1:-}" == "--help" || "${1:-}" == "-h" ]]; then
    sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
fi
BUILD=$(realpath "${1:-build/release}")
RUNS=${RUNS:-15}
KTP=${KTP:-$BUILD/tools/ktp/ktp}
CARD=$BUILD/tools/ktp-card/ktp-card
BENCH=$BUILD/bench/gui/window_start_bench
HELLO=$BUILD/bench/gui/qt_hello
for program in "$KTP" "$CARD" "$BENCH" "$HELLO"; do
    [[ -x $program ]] || { echo "window_start.sh: $program is not built" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "window_start.sh: Xvfb is not installed" >&2; exit 1; }

WORK=$(mktemp -d)
PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

ROOT=$WORK/root
"$CARD" --root "$ROOT" run >"$WORK/journal" 2>"$WORK/card.log" &
PIDS+=($!)
for _ in $(seq 100); do [[ -S $ROOT/dev/SSI1 ]] && break; sleep 0.05; done
[[ -S $ROOT/dev/SSI1 ]] || { echo "window_start.sh: the card simulator did not start" >&2; cat "$WORK/card.log" >&2; exit 1; }

exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1024x768x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
PIDS+=($!)
read -r -t 10 -u "$displayfd" number || { echo "window_start.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$number

TITLE="KTP v$("$KTP" --version | grep -o -m1 '[0-9]\+\.[0-9]\+\.[0-9]\+' | head -n1)"
# Both programs find a runtime directory, as in a desktop session.
export XDG_RUNTIME_DIR=$WORK/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
echo "ktp ($TITLE) against qt_hello, $RUNS runs, on $DISPLAY; load: $(cut -d' ' -f1-3 /proc/loadavg)"
"$BENCH" "$RUNS" "$TITLE" "$KTP" --root "$ROOT" -- hello "$HELLO"
