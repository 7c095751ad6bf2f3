#!/usr/bin/env bash
# The walkthrough after `cmake --install --prefix ~/.local` with the simulator's user unit:
# the unit's own start line runs as systemd's user manager would run it (its %S and %h
# expanded, the manager's bare environment, no terminal), then the installed ktp-handheld
# plays a Tx test on channel 36 on the default device root. It must join the unit's
# simulator and flood: frames counted on the air, datagrams in the record. Usage:
# user_unit_test.sh BUILD_DIR. Exit status 77: skipped (what is missing is said).
set -euo pipefail
build=$1
skip() { echo "skipped: $*"; exit 77; }
fail() { echo "user_unit_test: $*" >&2; exit 1; }

unshare -rn true 2>/dev/null || skip "no private network namespace here (unshare -rn)"
command -v ip >/dev/null || skip "ip (iproute2) is not installed"
# A build of some targets only (the sanitizer builds' tests) has nothing whole to install.
for program in ktp-card/ktp-card ktp-term/ktp-term ktp-handheld/ktp-handheld; do
  [ -e "$build/tools/$program" ] || skip "this build has no $program to install"
done

work=$(mktemp -d)
service_pid=
cleanup() {
  if [ -n "$service_pid" ]; then kill "$service_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
home="$work/home"
prefix="$home/.local"
mkdir -p "$home"
HOME="$home" cmake --install "$build" --prefix "$prefix" >"$work/install.log"
unit="$prefix/share/systemd/user/ktp-card.service"
[ -f "$unit" ] || fail "the user unit is not installed"

# systemd's specifiers for a user unit: %S the state directory, %h the home directory.
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
[ -n "$exec_start" ] || fail "the unit has no ExecStart"
exec_start=${exec_start//%S/$home/.local/state}
exec_start=${exec_start//%h/$home}
read -r -a command <<<"$exec_start"
env -i HOME="$home" PATH=/usr/local/bin:/usr/bin:/bin setsid "${command[@]}" \
  </dev/null >"$work/service.log" 2>&1 &
service_pid=$!

root="$home/.local/state/ktp"
card="$prefix/bin/ktp-card"
for _ in $(seq 1 50); do
  "$card" status --root "$root" >/dev/null 2>&1 && break
  kill -0 "$service_pid" 2>/dev/null || fail "the unit's simulator ended: $(cat "$work/service.log")"
  sleep 0.2
done
"$card" status --root "$root" >/dev/null 2>&1 || fail "the unit's simulator does not answer"
# A second start (the unit started twice, or by hand beside it) is refused: one card a root.
if env -i HOME="$home" PATH=/usr/local/bin:/usr/bin:/bin "${command[@]}" \
  </dev/null >"$work/second.log" 2>&1; then
  fail "a second simulator started on the unit's root"
fi
grep -q "already serves" "$work/second.log" || fail "the second start said: $(cat "$work/second.log")"

cat >"$work/tx36.kts" <<'SCRIPT'
auto-power-cycle
select Test Tx
select Channel 36
select "Connection Rate" "6 Mbps"
select "Tx Timeout" None
commit
pause 3
exit
SCRIPT
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u KTP_ROOT -u XDG_STATE_HOME HOME="$home" \
  "$prefix/bin/ktp-handheld" --script "$work/tx36.kts" >"$work/test.out" 2>&1 || status=$?
cat "$work/test.out"
[ "$status" -eq 0 ] || fail "ktp-handheld --script ended with status $status"
grep -q '^== a card simulator already serves' "$work/test.out" ||
  fail "ktp-handheld started a simulator of its own instead of joining the unit's"
if grep -q '^\[error\]' "$work/test.out"; then fail "the test ended in an error box"; fi

frames=$(grep -F '"event": "air"' "$root/card-journal.log" |
  sed -n 's/.*"arrived_total": \([0-9]*\).*/\1/p' | sort -n | tail -n 1)
[ "${frames:-0}" -gt 100 ] || fail "${frames:-0} frames arrived on the air end"
datagrams=$(sed -n 's/.*"mode": "Tx".*"datagrams": \([0-9]*\).*/\1/p' "$root/test-record.jsonl")
[ "${datagrams:-0}" -gt 100 ] || fail "the record files ${datagrams:-0} datagrams offered"

# systemctl --user stop: SIGTERM to the service's process, the simulator itself.
kill "$service_pid"
wait "$service_pid" || true
service_pid=
"$card" status --root "$root" >/dev/null 2>&1 && fail "the simulator outlived its service"
echo "the unit's simulator flooded: $frames frames reached the air end, $datagrams datagrams offered"
