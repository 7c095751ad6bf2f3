#!/usr/bin/env bash
# Opens the KTP dialog on this machine's handheld, the device root of $KTP_ROOT (else
# ${XDG_STATE_HOME:-$HOME/.local/state}/ktp): installs what KTP needs, builds the release
# preset, starts a card simulator on that root unless one already serves it, and runs ktp
# (or ktp-term when there is no display). The simulator and the dialog share a private
# network namespace where the card's adapter (NRXQB7TX1) is one end of a veth pair and the
# air (mon0) the other, so a Tx test floods real frames (scripts/start-handheld.sh).
# The simulator keeps running afterwards, detached: power-cycle the "handheld" with
#   build/release/tools/ktp-card/ktp-card power-cycle
# and stop it with kill $(cat $ROOT/ktp-card.pid).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
  sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
fi
if [ $# -gt 0 ]; then
  echo "run.sh: takes no arguments (see --help)" >&2
  exit 1
fi
# The window when there is a display, else the same dialog in this terminal.
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  front=ktp
else
  front=ktp-term
fi

bash scripts/deps.sh run
echo "== building (release preset)"
# The programs only: the test and benchmark libraries are not needed to run KTP.
cmake --preset release -DKTP_BUILD_TESTS=OFF -DKTP_BUILD_BENCH=OFF >/dev/null
cmake --build --preset release -j "$(nproc)" --target "$front" ktp-card ktp-reg ktp-diag

exec bash scripts/start-handheld.sh build/release
