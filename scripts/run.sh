#!/usr/bin/env bash
# Opens the KTP dialog on this machine's handheld, the device root of $KTP_ROOT (else
# ${XDG_STATE_HOME:-$HOME/.local/state}/ktp): installs what KTP needs, builds the release
# preset, starts a card simulator on that root unless one already serves it, and runs ktp
# (or ktp-term when there is no display).
# The simulator keeps running afterwards: power-cycle the "handheld" with
#   build/release/tools/ktp-card/ktp-card power-cycle
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
  sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
fi
if [ $# -gt 0 ]; then
  echo "run.sh: takes no arguments (see --help)" >&2
  exit 1
fi
# The window when there is a display, else the same dialog in this terminal.
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  front=ktp
  program=build/release/src/app/ktp
else
  front=ktp-term
  program=build/release/tools/ktp-term/ktp-term
fi

bash scripts/deps.sh run
echo "== building (release preset)"
# The programs only: the test and benchmark libraries are not needed to run KTP.
cmake --preset release -DKTP_BUILD_TESTS=OFF -DKTP_BUILD_BENCH=OFF >/dev/null
cmake --build --preset release -j "$(nproc)" --target "$front" ktp-card ktp-reg ktp-diag

card=build/release/tools/ktp-card/ktp-card
root="${KTP_ROOT:-${XDG_STATE_HOME:-$HOME/.local/state}/ktp}"
if "$card" status >/dev/null 2>&1; then
  echo "== a card simulator already serves $root"
else
  mkdir -p "$root"
  log="$root/card-journal.log"
  "$card" run >"$log" 2>&1 &
  pid=$!
  printf "== starting a card simulator on %s (journal: %s) " "$root" "$log"
  for _ in $(seq 1 50); do
    if "$card" status >/dev/null 2>&1; then break; fi
    if ! kill -0 "$pid" 2>/dev/null; then
      echo
      echo "run.sh: the card simulator did not start:" >&2
      tail -n 5 "$log" >&2
      exit 1
    fi
    printf "."
    sleep 0.2
  done
  if ! "$card" status >/dev/null 2>&1; then
    echo
    echo "run.sh: the card simulator (pid $pid) does not answer; see $log" >&2
    exit 1
  fi
  echo " ready (pid $pid; stop it with: kill $pid)"
fi

echo "== opening the dialog ($front)"
exec "$program"
