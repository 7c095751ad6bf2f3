#!/usr/bin/env bash
# Usage: scripts/start-handheld.sh BUILD_DIR [ktp-handheld's options]
# Opens the KTP dialog on the handheld of the device root $KTP_ROOT (else
# ${XDG_STATE_HOME:-$HOME/.local/state}/ktp) with the programs built in BUILD_DIR: the
# build's ktp-handheld, which starts the card simulator in a private network namespace first
# unless one already serves that root (BUILD_DIR/tools/ktp-handheld/ktp-handheld --help
# tells the rest). Stop the simulator with `kill $(cat $ROOT/ktp-card.pid)`, $ROOT being
# that device root.
set -euo pipefail

if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
  sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
fi
if [ $# -lt 1 ] || [ ! -d "$1" ]; then
  echo "start-handheld.sh: needs the build directory (see --help)" >&2
  exit 1
fi
launcher="$1/tools/ktp-handheld/ktp-handheld"
if [ ! -x "$launcher" ]; then
  echo "start-handheld.sh: $launcher is not there (configure $1 again)" >&2
  exit 1
fi
shift
exec "$launcher" "$@"
