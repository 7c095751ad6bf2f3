#!/usr/bin/env bash
# Makes the Debian package of an optimised build, installs it with apt-get, runs the
# installed programs (ktp-diag --version, the user unit through systemd-analyze verify, and
# a transmit test that ktp-handheld --script plays on a temporary device root: the installed
# simulator in its private network namespace, the frames counted on its air end), then
# removes the package. Needs root (or sudo) for apt-get; where `unshare -rn` does not work
# the test is a receive test, which sends nothing. The test `debian_package` of the preset
# package (cmake --preset package && cmake --build --preset package && ctest --preset package).
#
#   bash scripts/package_test.sh [BUILD_DIR]      # default build/package, built
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build/package}" && pwd)

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

echo "== release package"
rm -f "$build"/ktp_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
package=$(ls "$build"/ktp_*_*.deb)
echo "built $package"
dpkg-deb -f "$package" Package Version Architecture Depends
# ktp-handheld makes the veth pair with ip.
dpkg-deb -f "$package" Depends | tr ',' '\n' | grep -qx ' *iproute2' ||
  { echo "package_test.sh: iproute2 is not in Depends" >&2; exit 1; }

echo "== installing it"
work=$(mktemp -d)
cleanup() {
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get purge -y -qq ktp >/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# --reinstall: a package of the same version left by an earlier run is replaced, not kept.
(cd "$build" && DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" \
  apt-get install -y -qq --reinstall --no-install-recommends ./ktp_*.deb >/dev/null)

fail() { echo "package_test.sh: $*" >&2; exit 1; }

version=$(/usr/bin/ktp-diag --version)
echo "$version"
[[ $version == "ktp-diag (KTP) 3.02.09, build "* ]] || fail "unexpected ktp-diag --version"
for program in ktp ktp-term ktp-reg ktp-diag ktp-card ktp-handheld; do
  [ -x "/usr/bin/$program" ] || fail "$program is not installed"
  [ -f "/usr/share/man/man1/$program.1.gz" ] || fail "$program has no man page"
  "/usr/bin/$program" --help >/dev/null || fail "$program --help failed"
done
unit=/usr/lib/systemd/user/ktp-card.service
[ -f "$unit" ] || fail "the simulator's user unit is missing"
grep -qx 'ExecStart=/usr/bin/ktp-handheld --serve --root %S/ktp' "$unit" ||
  fail "the unit does not start /usr/bin/ktp-handheld --serve: $(grep ExecStart= "$unit")"
# The unit's check also opens its man page reference; systemd's user manager wants a
# runtime directory of its own.
if command -v systemd-analyze >/dev/null && command -v man >/dev/null; then
  mkdir -m 0700 "$work/run"
  XDG_RUNTIME_DIR="$work/run" systemd-analyze --user verify "$unit" ||
    fail "the simulator's user unit does not verify"
else
  echo "(systemd-analyze or man is not installed: the user unit is not verified)"
fi
[ -f /usr/share/ktp/default-device.reg ] || fail "the default device registry is missing"

echo "== a scripted test with the installed programs: ktp-handheld --script"
root="$work/handheld"
if unshare -rn true 2>/dev/null; then
  test_mode=Tx
else
  echo "(no private network namespace here: a receive test, which sends nothing)"
  test_mode=Rx
fi
cat >"$work/test.kts" <<SCRIPT
auto-power-cycle
select Test $test_mode
select Channel 36
select "Connection Rate" "6 Mbps"
select "Tx Timeout" None
commit
pause 3
exit
SCRIPT
# The launcher starts the installed simulator on the root (in its own namespace, with the
# air on mon0) and plays the script with the installed ktp-term; the simulator stays.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/ktp-handheld --root "$root" --script "$work/test.kts" \
  >"$work/test.out" 2>&1 || status=$?
cat "$work/test.out"
journal="$root/card-journal.log"
/usr/bin/ktp-handheld --root "$root" --stop || fail "ktp-handheld --stop did not stop the simulator"
[ "$status" -eq 0 ] || fail "ktp-handheld --script ended with status $status; journal: $(cat "$journal")"
if grep -q '^\[error\]' "$work/test.out"; then fail "the test ended in an error box"; fi
grep -q '^\[info\] Power cycle then reset unit to fully get out of test mode$' "$work/test.out" ||
  fail "the dialog did not take the radio out of test mode"
# The root and the simulator's logs are the user's alone.
[ "$(stat -c %a "$root")" = 700 ] || fail "the device root has mode $(stat -c %a "$root")"
for log in card-journal.log ktp-card.log; do
  [ "$(stat -c %a "$root/$log")" = 600 ] || fail "$log has mode $(stat -c %a "$root/$log")"
done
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
  # The frames the simulator counted on its air end (mon0) during the test.
  frames=$(grep -F '"event": "air"' "$journal" |
    sed -n 's/.*"arrived_total": \([0-9]*\).*/\1/p' | sort -n | tail -n 1)
  frames=${frames:-0}
  echo "frames on the air: $frames"
  [ "$frames" -gt 100 ] || fail "the transmit test sent $frames frames"
fi
# The test's report as a PDF, through the PDF writer the package installs beside the programs.
/usr/bin/ktp-diag --root "$root" report --pdf "$work/report.pdf" ||
  fail "ktp-diag report --pdf did not write the test's report"
[ "$(head -c 5 "$work/report.pdf")" = "%PDF-" ] || fail "ktp-diag report --pdf wrote no PDF"
echo "== the installed package works; removing it"
