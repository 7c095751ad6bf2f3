#!/usr/bin/env bash
# Usage: scripts/start-handheld.sh BUILD_DIR
# Opens the KTP dialog on the handheld of the device root $KTP_ROOT (else
# ${XDG_STATE_HOME:-$HOME/.local/state}/ktp) with the programs built in BUILD_DIR, starting
# the card simulator first unless one already serves that root.
#
# The simulator runs in a private network namespace of its own (`unshare -rn`, no privilege
# needed) with a veth pair: NRXQB7TX1 is the card's adapter, mon0 the air it sends into.
# The dialog joins that namespace, so a Tx test floods real frames that the simulator counts
# on mon0. Without namespaces the simulator runs without an interface (and this says so).
# The simulator is detached from this terminal and keeps running; it appends its journal to
# $ROOT/card-journal.log and its own messages to $ROOT/ktp-card.log. Stop it with
# `kill $(cat $ROOT/ktp-card.pid)`. The window (ktp) opens when there is a display, the
# terminal form (ktp-term) otherwise.
set -euo pipefail

if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
  sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
fi
if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "start-handheld.sh: needs the build directory (see --help)" >&2
  exit 1
fi
build=$(cd "$1" && pwd)
card="$build/tools/ktp-card/ktp-card"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  front=ktp
  program="$build/tools/ktp/ktp"
else
  front=ktp-term
  program="$build/tools/ktp-term/ktp-term"
fi
for needed in "$card" "$program"; do
  if [ ! -x "$needed" ]; then
    echo "start-handheld.sh: $needed is not built" >&2
    exit 1
  fi
done

root="${KTP_ROOT:-${XDG_STATE_HOME:-$HOME/.local/state}/ktp}"
mkdir -p "$root"
root=$(cd "$root" && pwd)
# Both programs must see the same handheld, whatever HOME is inside the namespace.
export KTP_ROOT="$root"
journal="$root/card-journal.log"
messages="$root/ktp-card.log"
pidfile="$root/ktp-card.pid"
adapter=NRXQB7TX1
air=mon0

serving() { "$card" status --root "$root" >/dev/null 2>&1; }

# The namespace the simulator of this root runs in, if it is not ours: the pid to join.
namespace_of_simulator() {
  local pid
  pid=$(cat "$pidfile" 2>/dev/null) || return 1
  [ -n "$pid" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = ktp-card ] || return 1
  [ "$(readlink "/proc/$pid/ns/net")" != "$(readlink /proc/self/ns/net)" ] || return 1
  echo "$pid"
}

start_simulator() {
  local why
  if why=$(unshare -rn ip link show lo 2>&1); then
    # Inside: the user is root of the namespace (CAP_NET_ADMIN for the addresses,
    # CAP_NET_RAW for the flood). IPv6 off, so that the air carries only the test's frames.
    setsid unshare -rn bash -c '
      set -e
      for f in /proc/sys/net/ipv6/conf/default/disable_ipv6 /proc/sys/net/ipv6/conf/all/disable_ipv6; do
        echo 1 >"$f" 2>/dev/null || true
      done
      ip link set lo up
      ip link add "$2" type veth peer name "$3"
      ip link set "$2" up
      ip link set "$3" up
      exec "$1" run --root "$4" --netdev "$2" --air "$3"' \
      start "$card" "$adapter" "$air" "$root" </dev/null >>"$journal" 2>>"$messages" &
    echo "== starting a card simulator on $root in a private network namespace"
    echo "   (adapter $adapter, air $air; journal: $journal)"
  else
    echo "start-handheld.sh: no private network namespace here, so the simulated card"
    echo "   gets no network interface: a Tx test transmits nothing, and Exit then waits"
    echo "   5 s for the generator and says \"Failed to stop Tx!!!!\"."
    echo "   (unshare -rn: ${why%%$'\n'*})"
    setsid "$card" run --root "$root" </dev/null >>"$journal" 2>>"$messages" &
    echo "== starting a card simulator on $root (journal: $journal)"
  fi
  # setsid and unshare exec in place: this is the simulator's own pid.
  local pid=$!
  echo "$pid" >"$pidfile"
  for _ in $(seq 1 50); do
    if serving; then
      echo "   ready (pid $pid; stop it with: kill $pid)"
      return 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "start-handheld.sh: the card simulator did not start:" >&2
      tail -n 5 "$messages" >&2
      exit 1
    fi
    sleep 0.2
  done
  echo "start-handheld.sh: the card simulator (pid $pid) does not answer; see $messages" >&2
  exit 1
}

if serving; then
  echo "== a card simulator already serves $root"
else
  start_simulator
fi

echo "== opening the dialog ($front)"
if pid=$(namespace_of_simulator); then
  exec nsenter --target "$pid" --user --net --preserve-credentials "$program"
fi
if ! "$card" status --root "$root" 2>/dev/null | grep -q '"netdev"'; then
  echo "   (the simulator has no network interface here: a Tx test transmits nothing)"
fi
exec "$program"
