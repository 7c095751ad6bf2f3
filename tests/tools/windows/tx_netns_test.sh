#!/usr/bin/env bash
# A transmit test of the Windows programs under Wine in a private network namespace
# (unshare -rn), with the run command's veth pair: NRXQB7TX1 plays the card's adapter, mon0
# the air. ktp-card.exe serves the root; Windows gives a program no way to hand an adapter an
# address, so this test gives NRXQB7TX1 the test address 10.0.0.255 on the Linux side at the
# power cycle, as the driver would. ktp-term.exe --script runs Tx on channel 36; the frames
# that arrive on mon0 are counted and compared byte for byte with the Linux generator's
# (every byte but the IP identification and checksum, which advance per frame; the checksum
# is checked), and ktp-diag.exe status must show the adapter's 10.0.0.255.
#
#   tx_netns_test.sh BUILD_DIR          (re-runs itself inside the namespace)
set -euo pipefail
build_dir=$1

if [[ ${KTP_IN_NETNS:-} != 1 ]]; then
  if ! unshare -rn true 2>/dev/null; then
    echo "no unprivileged network namespace here (unshare -rn): skipped"
    exit 0
  fi
  exec env KTP_IN_NETNS=1 unshare -rn bash "$0" "$@"
fi

work=$(mktemp -d)
cleanup() {
  [[ -n ${card_pid:-} ]] && kill "$card_pid" 2>/dev/null || true
  [[ -n ${capture_pid:-} ]] && kill "$capture_pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "tx_netns_test: $*" >&2
  exit 1
}

ip link set lo up
ip link add NRXQB7TX1 type veth peer name mon0
# IPv6 off, so that the air carries only the test's frames.
sysctl -qw net.ipv6.conf.all.disable_ipv6=1 2>/dev/null || true
ip link set NRXQB7TX1 up
ip link set mon0 up

# A prefix of this namespace's own: its wineserver makes the sockets, and must live here.
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
echo "tx_netns_test: a Wine prefix in the namespace (about 20 s)..."
wine wineboot --init >/dev/null 2>&1

card="$build_dir/tools/ktp-card/ktp-card.exe"
diag="$build_dir/tools/ktp-diag/ktp-diag.exe"
term="$build_dir/tools/ktp-term/ktp-term.exe"
root='C:\ktp-tx'
wine "$card" run --root "$root" >"$work/journal.txt" 2>&1 &
card_pid=$!
for _ in $(seq 1 120); do
  wine "$diag" --root "$root" status 2>/dev/null | grep -q '"CardState": 1' && break
  sleep 0.5
done

# The air: every frame that arrives on mon0 for a while, the count and the first one.
python3 - "$work/air.txt" <<'PY' &
import socket, sys, time
s = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(0x0003))
s.bind(("mon0", 0))
s.settimeout(0.5)
count, first, last, deadline = 0, None, None, time.time() + 60
while time.time() < deadline:
    try:
        frame, address = s.recvfrom(65536)
    except socket.timeout:
        continue
    if address[2] == socket.PACKET_OUTGOING or len(frame) < 42 or frame[12:14] != b"\x08\x00":
        continue
    count += 1
    first = first or frame
    last = frame
    with open(sys.argv[1], "w") as out:
        out.write(f"{count} {first.hex()} {last.hex()}\n")
PY
capture_pid=$!

# The driver's part at the power cycle: the adapter takes the staged static address.
cat >"$work/tx.ktp" <<'SCRIPT'
select Test Tx
select Channel 36
select "Connection Rate" "6 Mbps"
select "Tx Timeout" None
auto-power-cycle
commit
pause 3
exit
SCRIPT
( for _ in $(seq 1 240); do
    if grep -q '"event": "power-cycle"' "$work/journal.txt" 2>/dev/null; then
      ip addr add 10.0.0.255/8 dev NRXQB7TX1
      break
    fi
    sleep 0.25
  done ) &
KTP_ROOT=$root wine "$term" --script "$(winepath -w "$work/tx.ktp")" >"$work/script.txt" 2>&1 &
script_pid=$!
# Status while the flood runs: the adapter by its name, with the test address.
for _ in $(seq 1 240); do
  [[ -s $work/air.txt ]] && break
  sleep 0.25
done
wine "$diag" --root "$root" status >"$work/status.txt" 2>&1 || true
wait "$script_pid" || fail "ktp-term.exe --script failed: $(cat "$work/script.txt")"
sleep 1
kill "$capture_pid" 2>/dev/null || true
capture_pid=
cat "$work/script.txt"

grep -q '"IpAddress": "10.0.0.255"' "$work/status.txt" ||
  fail "ktp-diag.exe status does not show the adapter's 10.0.0.255: $(cat "$work/status.txt")"
[[ -s $work/air.txt ]] || fail "no frame arrived on mon0"
read -r frames first last <"$work/air.txt"
echo "tx_netns_test: $frames frames arrived on mon0"
mac=$(ip -br link show NRXQB7TX1 | awk '{print $3}')
python3 - "$mac" "$first" "$last" <<'PY' || fail "the frames differ from the Linux generator's"
import sys
mac, frames = bytes.fromhex(sys.argv[1].replace(":", "")), sys.argv[2:]
def checksum_ok(ip):
    total = sum(ip[i] << 8 | ip[i + 1] for i in range(0, 20, 2))
    while total > 0xFFFF:
        total = (total & 0xFFFF) + (total >> 16)
    return total == 0xFFFF
# The Linux generator's frame: Ethernet broadcast from the adapter, IPv4 from 10.0.0.255 to
# 255.255.255.255 (TTL 64, don't fragment), UDP from the port the system assigned (one port,
# never 0) to port 0, checksum 0, 1472 x 0xFF.
expected = (b"\xff" * 6 + mac + b"\x08\x00" +
            bytes.fromhex("450005dc" "0000" "4000" "4011" "0000" "0a0000ff" "ffffffff") +
            bytes.fromhex("0000" "0000" "05c8" "0000") + b"\xff" * 1472)
ports = {bytes.fromhex(text)[34:36] for text in frames}
if len(ports) != 1 or b"\0\0" in ports:
    print("source ports:", [p.hex() for p in ports], file=sys.stderr)
    sys.exit(1)
for text in frames:
    frame = bytes.fromhex(text)
    masked = bytearray(frame)
    if len(masked) >= 36:
        masked[18:20] = b"\0\0"  # identification
        masked[24:26] = b"\0\0"  # header checksum
        masked[34:36] = b"\0\0"  # source port, checked above
    if bytes(masked) != expected:
        print("frame:   ", frame.hex(), "\nexpected:", expected.hex(), file=sys.stderr)
        sys.exit(1)
    if not checksum_ok(frame[14:34]):
        print("bad IP header checksum:", frame[14:34].hex(), file=sys.stderr)
        sys.exit(1)
PY
[[ $frames -gt 100 ]] || fail "only $frames frames in the flood"
echo "tx_netns_test: the frames on mon0 are the Linux generator's, byte for byte"
