#!/usr/bin/env bash
# Builds the Debian package from the release preset, installs it with apt-get, runs the
# installed programs (ktp-diag --version, and a transmit test that ktp-term --script plays
# against the installed ktp-card on a temporary device root), then removes the package.
# Needs root (or sudo) for apt-get; the test runs in a private network namespace when
# `unshare -rn` works, so that the flood leaves on a veth pair, else as a receive test.
set -euo pipefail
cd "$(dirname "$0")/.."

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

echo "== release package"
cmake --preset release -DKTP_BUILD_TESTS=OFF -DKTP_BUILD_BENCH=OFF >/dev/null
cmake --build --preset release -j "$(nproc)"
rm -f build/release/ktp_*.deb
(cd build/release && cpack -G DEB >/dev/null)
package=$(ls build/release/ktp_*_*.deb)
echo "built $package"
dpkg-deb -f "$package" Package Version Architecture Depends

echo "== installing it"
work=$(mktemp -d)
cleanup() {
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get purge -y -qq ktp >/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# --reinstall: a package of the same version left by an earlier run is replaced, not kept.
(cd build/release && DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" \
  apt-get install -y -qq --reinstall --no-install-recommends ./ktp_*.deb >/dev/null)

fail() { echo "package_test.sh: $*" >&2; exit 1; }

version=$(/usr/bin/ktp-diag --version)
echo "$version"
[[ $version == "ktp-diag (KTP) 3.02.09, build "* ]] || fail "unexpected ktp-diag --version"
for program in ktp ktp-term ktp-reg ktp-diag ktp-card; do
  [ -x "/usr/bin/$program" ] || fail "$program is not installed"
  [ -f "/usr/share/man/man1/$program.1.gz" ] || fail "$program has no man page"
  "/usr/bin/$program" --help >/dev/null || fail "$program --help failed"
done
unit=/usr/lib/systemd/user/ktp-card.service
[ -f "$unit" ] || fail "the simulator's user unit is missing"
# The unit's check also opens its man page reference.
if command -v systemd-analyze >/dev/null && command -v man >/dev/null; then
  systemd-analyze verify "$unit" || fail "the simulator's user unit does not verify"
fi
[ -f /usr/share/ktp/default-device.reg ] || fail "the default device registry is missing"

echo "== a scripted test with the installed programs"
export KTP_ROOT="$work/handheld"
journal="$work/test.journal"
output="$work/test.out"
if unshare -rn true 2>/dev/null; then
  test_mode=Tx
  netns=(unshare -rn)
else
  echo "(no private network namespace here: a receive test, which sends nothing)"
  test_mode=Rx
  netns=()
fi
cat >"$work/test.kts" <<EOF
auto-power-cycle
select Test $test_mode
select Channel 36
select "Connection Rate" "6 Mbps"
select "Tx Timeout" None
commit
pause 2
exit
EOF
# The handheld: the installed simulator on the root, the installed ktp-term playing the
# script. In a namespace of its own, the card's adapter is one end of a veth pair and the
# other end plays the air, whose received frames are counted (/proc/net is the namespace's).
cat >"$work/handheld.sh" <<'EOF'
set -euo pipefail
work=$1 air=$2
card_options=()
if [ "$air" = yes ]; then
  ip link set lo up
  ip link add NRXQB7TX1 type veth peer name air0
  ip link set air0 up
  card_options=(--netdev NRXQB7TX1)
fi
/usr/bin/ktp-card run "${card_options[@]}" >"$work/test.journal" 2>"$work/card-errors.log" &
card=$!
for _ in $(seq 1 50); do
  /usr/bin/ktp-card status >/dev/null 2>&1 && break
  sleep 0.2
done
status=0
/usr/bin/ktp-term --script "$work/test.kts" >"$work/test.out" 2>&1 || status=$?
if [ "$air" = yes ]; then awk '$1 == "air0:" { print $3 }' /proc/net/dev >"$work/test.air"; fi
kill "$card"
wait "$card" || true
exit "$status"
EOF
status=0
"${netns[@]}" bash "$work/handheld.sh" "$work" "$([ "$test_mode" = Tx ] && echo yes || echo no)" ||
  status=$?
cat "$output"
[ "$status" -eq 0 ] || fail "ktp-term --script ended with status $status; journal: $(cat "$journal")"
if grep -q '^\[error\]' "$output"; then fail "the test ended in an error box"; fi
grep -q '^\[info\] Power cycle then reset unit to fully get out of test mode$' "$output" ||
  fail "the dialog did not take the radio out of test mode"
# Journal lines by their fields, whatever else a line holds.
journal_has() {
  local lines
  lines=$(cat "$journal")
  for field in "$@"; do lines=$(grep -F -- "$field" <<<"$lines" || true); done
  [ -n "$lines" ]
}
mode=$([ "$test_mode" = Tx ] && echo 1 || echo 3)
journal_has '"event": "driver-start"' '"card_state": 4' "\"mode\": $mode," '"channel": 36,' \
  '"rate": 12,' || fail "the driver never came up in the $test_mode test; journal: $(cat "$journal")"
journal_has '"event": "test-command"' '"mode": 0,' ||
  fail "Exit sent no off command; journal: $(cat "$journal")"
if [ "$test_mode" = Tx ]; then
  frames=$(cat "$work/test.air")
  frames=${frames:-0}
  echo "frames on the air: $frames"
  [ "$frames" -gt 100 ] || fail "the transmit test sent $frames frames"
fi
echo "== the installed package works; removing it"
