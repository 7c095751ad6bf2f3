#!/usr/bin/env bash
# The card on a real radio, in a real kernel: boots Debian's kernel under qemu with two
# mac80211_hwsim radios, plays lab scripts through ktp-term --script there with the card
# service on one radio and the air's monitor on the other, then checks the monitor's
# capture with tshark.
#
#   radio_test.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "$1" && pwd)
command -v tshark >/dev/null || { echo "skipped: tshark is not installed"; exit 77; }
command -v dumpcap >/dev/null || { echo "skipped: dumpcap is not installed (tshark)"; exit 77; }
command -v iw >/dev/null || { echo "skipped: iw is not installed (it drives the other radio)"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{ echo "build=$build"; cat "$here/radio_guest.sh"; } >"$work/guest.sh"
out=${KTP_RADIO_OUT:-$work/out}
set +e
"$here/boot_hwsim.sh" --file "$build/tools/ktp-card/ktp-card" --file "$build/tools/ktp-term/ktp-term" \
  --file "$build/tools/ktp-reg/ktp-reg" --file "$(command -v dumpcap)" --file "$(command -v iw)" \
  "$work/guest.sh" "$out"
status=$?
set -e
[ $status -eq 77 ] && exit 77
[ $status -eq 0 ] || { echo "radio_test: the guest failed ($status)"; exit 1; }
python3 "$here/check_radio.py" "$out"
