#!/usr/bin/env bash
# The Windows Installer package under Wine, as a user meets it: installs
# BUILD_DIR/ktp-<version>.msi with `msiexec /i ... /qn` into a Wine prefix of its own, checks
# the programs, the README and the Start-menu entry are where they belong, runs the installed
# `ktp-diag.exe --version` and a scripted test from the installed paths (the card simulator
# serving a root, a test staged and taken by a power cycle, and a lab script through
# ktp-term.exe --script), then removes it with `msiexec /x ... /qn` while that simulator
# still runs and checks that it was stopped, nothing is left of the package, and the
# handheld's registry (HKCU\Software\KTP\Roots, the user's data) stays.
#
#   bash scripts/msi_test.sh [BUILD_DIR]      # default build/windows-release
set -euo pipefail

build=$(cd "${1:-build/windows-release}" && pwd)
msi=$(ls "$build"/ktp-*.msi 2>/dev/null | head -n 1 || true)
[[ -n $msi ]] || {
  echo "msi_test: no ktp-*.msi in $build (cmake --build --preset windows-release)" >&2
  exit 1
}
version=$(basename "$msi" .msi)
version=${version#ktp-}

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
card_pid=
cleanup() {
  if [[ -n $card_pid ]]; then kill "$card_pid" 2>/dev/null || true; fi
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "msi_test: $*" >&2
  exit 1
}

echo "msi_test: a fresh Wine prefix (about 20 s)..."
wine wineboot --init >/dev/null 2>&1
wineserver -w

installed="$WINEPREFIX/drive_c/Program Files/KTP"
# The Start menu's KTP folder: the common one, or (as Wine places it) the user's.
start_menus=("$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
  "$WINEPREFIX/drive_c/users/${USER:-$(id -un)}/AppData/Roaming/Microsoft/Windows/Start Menu/Programs")
menu_entry() {
  local folder
  for folder in "${start_menus[@]}"; do
    if [[ -e $folder/KTP ]]; then
      echo "$folder/KTP"
      return
    fi
  done
}
msi_path=$(winepath -w "$msi")

echo "msi_test: msiexec /i $(basename "$msi") /qn"
wine msiexec /i "$msi_path" /qn
wineserver -w
for file in ktp.exe ktp-reg.exe ktp-diag.exe ktp-card.exe ktp-term.exe README.md docs/windows.md \
  docs/pictures/window-tx.png; do
  [[ -f $installed/$file ]] || fail "not installed: Program Files\\KTP\\$file"
done
menu=$(menu_entry)
[[ -n $menu && -f "$menu/KTP $version.lnk" ]] ||
  fail "no Start-menu entry: $(find "${start_menus[@]}" 2>&1)"
echo "msi_test: Start-menu entry ${menu#"$WINEPREFIX/drive_c/"}/KTP $version.lnk"

exe='C:\Program Files\KTP'
echo "msi_test: the installed ktp-diag.exe --version"
wine "$exe\\ktp-diag.exe" --version | tee "$work/version.txt"
grep -q "$version" "$work/version.txt" || fail "ktp-diag.exe --version does not say $version"

echo "msi_test: a scripted test from the installed programs"
root='C:\ktp-msi-test'
wine "$exe\\ktp-card.exe" run --root "$root" >"$work/card.txt" 2>&1 &
card_pid=$!
served=
for _ in $(seq 1 120); do
  if wine "$exe\\ktp-diag.exe" --root "$root" status 2>/dev/null | grep -q '"CardState": 1'; then
    served=1
    break
  fi
  sleep 0.5
done
[[ -n $served ]] || fail "the installed ktp-card.exe does not serve $root: $(cat "$work/card.txt")"

# A lab script through the installed ktp-term.exe, from Commit Changes to Exit...
cat >"$work/receive.ktp" <<'SCRIPT'
# Rx on channel 36, then out again
select Test Rx
select Channel 36
select "Connection Rate" "6 Mbps"
auto-power-cycle
commit
exit
SCRIPT
KTP_ROOT=$root wine "$exe\\ktp-term.exe" --script "$(winepath -w "$work/receive.ktp")" \
  >"$work/script.txt" 2>&1 || fail "the installed ktp-term.exe --script failed: $(cat "$work/script.txt")"
cat "$work/script.txt"
grep -q 'Power cycle then reset unit' "$work/script.txt" || fail "the lab script did not reach Exit"
# ...then, the card back to normal, the stage and the power cycle through the installed
# ktp-diag.exe and ktp-card.exe.
wine "$exe\\ktp-card.exe" power-cycle --root "$root" >/dev/null
wine "$exe\\ktp-diag.exe" --root "$root" stage 1 2 36 3 60 | tee "$work/stage.txt"
grep -q '"result": 5' "$work/stage.txt" || fail "the installed ktp-diag.exe did not stage Rx on 36"
wine "$exe\\ktp-card.exe" power-cycle --root "$root" | tee "$work/cycle.txt"
grep -q '"channel": 36' "$work/cycle.txt" || fail "the power cycle did not take the staged test"
wine "$exe\\ktp-diag.exe" --root "$root" status | grep -q '"CardState": 4' ||
  fail "the card is not in test mode after the power cycle"

# Uninstalled with the simulator still running from Program Files: the package stops it
# (else it would run on from a program file that is gone, and keep the prefix busy).
echo "msi_test: msiexec /x $(basename "$msi") /qn, with ktp-card.exe running"
wine msiexec /x "$msi_path" /qn
for _ in $(seq 1 40); do
  kill -0 "$card_pid" 2>/dev/null || break
  sleep 0.5
done
if kill -0 "$card_pid" 2>/dev/null; then fail "ktp-card.exe still runs after uninstall"; fi
wait "$card_pid" 2>/dev/null || true
card_pid=
wineserver -w
[[ ! -e $installed ]] || fail "left after uninstall: $(find "$installed")"
[[ -z $(menu_entry) ]] || fail "Start-menu entry left after uninstall: $(menu_entry)"
# The handheld's registry is the user's, as the documents say: it stays.
wine reg query 'HKCU\Software\KTP\Roots' >"$work/roots.txt" 2>&1 ||
  fail "the handheld's registry went with the package: $(cat "$work/roots.txt")"
wineserver -w
echo "msi_test: installed, ran and removed $(basename "$msi")"
