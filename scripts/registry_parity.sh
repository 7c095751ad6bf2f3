#!/usr/bin/env bash
# The registry on Linux (the SQLite hive) and on Windows (the real registry, under Wine) hold
# and give back the same: ktp-reg exports the default device registry of a new root to the
# same bytes on both, and a .reg file imported on each exports to the same bytes again.
# Needs the dev and windows builds of ktp-reg (scripts/test.sh builds both).
# Usage: scripts/registry_parity.sh [LINUX_KTP_REG [WINDOWS_KTP_REG_EXE]]
set -euo pipefail
cd "$(dirname "$0")/.."

linux_reg=${1:-build/dev/tools/ktp-reg/ktp-reg}
windows_reg=${2:-build/windows/tools/ktp-reg/ktp-reg.exe}
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEPREFIX=${WINEPREFIX:-$PWD/build/windows/wineprefix} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Wine reaches the Linux file system as drive Z:.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

on_linux() { "$linux_reg" --root "$work/linux-$1" "${@:2}"; }
on_windows() { "$wine" "$windows_reg" --root "$(winpath "$work/windows-$1")" "${@:2}"; }

same() {
  if cmp -s "$1" "$2"; then
    echo "same: $3"
  else
    echo "DIFFERENT: $3"
    diff <(iconv -f UTF-16 -t UTF-8 "$1") <(iconv -f UTF-16 -t UTF-8 "$2") | head -40 || true
    exit 1
  fi
}

# A new root, seeded by a program that changes the registry (a reading program never seeds
# one): adding a key the default registry holds changes nothing else.
on_linux default add 'HKLM\Comm' /f >/dev/null
on_windows default add 'HKLM\Comm' /f >/dev/null

echo "== the default device registry of a new root"
on_linux default export HKLM "$work/default-linux.reg" /y >/dev/null
on_windows default export HKLM "$(winpath "$work/default-windows.reg")" /y >/dev/null
same "$work/default-linux.reg" "$work/default-windows.reg" "ktp-reg export HKLM"

echo "== a .reg file imported on each"
# Every data form, values out of name order, keys in other cases than stored, deletions.
cat >"$work/changes.reg" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\comm\nrxqb7tx1\PARMS\Configs\GlobalConfig]
"FCCtest"=dword:00000003
"TestChan"=dword:00000024
"zeta"="last by name, first in the file"
"Alpha"=hex:00,01,02,ff
@="the default value"
"Expand"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,00,00
"Multi"=hex(7):61,00,00,00,62,00,00,00,00,00
"Qword"=hex(b):01,02,03,04,05,06,07,08
"Odd"=hex(1):41,00,42
"None"=hex(0):
"TxMax"=-

[HKLM\Comm\Parity\Inner\Deep]
"Text"="a \\ and a \""

[-HKEY_LOCAL_MACHINE\Comm\NRXQB9RN1]
REG
# A NUL inside a key or a value name: both registries end the name there.
printf '\r\n[HKEY_LOCAL_MACHINE\\Comm\\Parity\\Nul\0Cut\\Lost]\r\n"Va\0lue"=dword:00000007\r\n' \
  >>"$work/changes.reg"
on_linux imported import "$work/changes.reg" >/dev/null
on_windows imported import "$(winpath "$work/changes.reg")" >/dev/null
on_linux imported export HKLM "$work/imported-linux.reg" /y >/dev/null
on_windows imported export HKLM "$(winpath "$work/imported-windows.reg")" /y >/dev/null
same "$work/imported-linux.reg" "$work/imported-windows.reg" "import, then export HKLM"
if cmp -s "$work/default-linux.reg" "$work/imported-linux.reg"; then
  echo "the import changed nothing"
  exit 1
fi
