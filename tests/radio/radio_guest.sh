# The lab scripts on a real radio, inside the qemu guest (sourced after "build=DIR").
# wlan0 plays the card's radio (renamed NRXQB7TX1), wlan1 first the air's monitor, captured
# by dumpcap independently of the card service (headers only: the serial line is slow), then the other station for the receive
# test. What the host checks goes to /out.
set -u
card=$build/tools/ktp-card/ktp-card
term=$build/tools/ktp-term/ktp-term
reg=$build/tools/ktp-reg/ktp-reg
root=/tmp/root
mkdir -p "$root"
export KTP_ROOT=$root HOME=/tmp
cfg='HKLM\Comm\NRXQB7TX1\Parms\Configs\GlobalConfig'
now() { cut -d' ' -f1 /proc/uptime; }

echo "radio-mac $(cat /sys/class/net/wlan0/address)" >/out/facts.txt

# Without a wireless interface of that name: one line, status 1.
"$card" run --root /tmp/none --radio wlan9 2>/out/no-radio.txt
echo "no-radio-status $?" >>/out/facts.txt

"$reg" add "$cfg" /v RegDomain /t REG_DWORD /d 0 /f >/dev/null

start_card() {
  "$card" run "$@" >>/out/journal.jsonl 2>>/out/card.txt &
  card_pid=$!
  for _ in $(seq 1 100); do
    "$card" status >/dev/null 2>&1 && return
    sleep 0.1
  done
}
stop_card() {
  kill -INT $card_pid
  wait $card_pid
  echo "card-status $?" >>/out/facts.txt
}

# One lab script: the test, its pause, then Exit.
lab() {
  local name=$1 test=$2 channel=$3 rate=$4 pause=$5
  cat >/tmp/$name.txt <<SCRIPT
select Test $test
select Channel $channel
select "Connection Rate" "$rate"
select "Tx Timeout" None
auto-power-cycle
commit
pause $pause
exit
SCRIPT
  echo "== $name $(now)"
  timeout 60 "$term" --script /tmp/$name.txt >/out/$name.term.txt 2>&1
  echo "term-$name $?" >>/out/facts.txt
}

start_card --radio wlan0 --air wlan1
dumpcap -q -i wlan1 -B 16 -s 160 -w /out/air.pcapng >/out/dumpcap.txt 2>&1 &
dumpcap_pid=$!
sleep 1
lab tx36 Tx 36 "6 Mbps" 1
"$reg" query "HKLM\Comm\NRXQB7TX1\Parms\TcpIp" /v EnableDHCP >/out/dhcp.txt 2>&1
lab tx1 Tx 1 "11 Mbps" 1

# Channels the domain forbids, staged as the dialog would and power-cycled: the driver says
# why it stays in normal operation (the dialog would wait its two minutes for test mode).
echo "== tx14 $(now)"
"$reg" add "$cfg" /v TestChan /t REG_DWORD /d 14 /f >/dev/null
"$reg" add "$cfg" /v TestRate /t REG_DWORD /d 12 /f >/dev/null
"$reg" add "$cfg" /v FCCtest /t REG_DWORD /d 1 /f >/dev/null
"$card" power-cycle >/out/tx14.status.json 2>&1
# The world domain (the card's WW) lets the radio only listen at 5 GHz.
"$reg" add "$cfg" /v RegDomain /t REG_DWORD /d 3 /f >/dev/null
"$reg" add "$cfg" /v TestChan /t REG_DWORD /d 36 /f >/dev/null
"$card" power-cycle >/dev/null 2>&1
"$reg" add "$cfg" /v RegDomain /t REG_DWORD /d 0 /f >/dev/null

# Freq on 6, staged likewise: tuned there, transmitting nothing.
echo "== freq6 $(now)"
"$reg" add "$cfg" /v TestChan /t REG_DWORD /d 6 /f >/dev/null
"$reg" add "$cfg" /v FCCtest /t REG_DWORD /d 2 /f >/dev/null
"$card" power-cycle >/out/freq6.status.json 2>&1
sleep 2
"$reg" add "$cfg" /v FCCtest /t REG_DWORD /d 0 /f >/dev/null
"$card" power-cycle >/dev/null 2>&1
sleep 1
kill -INT $dumpcap_pid
wait $dumpcap_pid
stop_card

# Receive on 149 twice through the dialog: the other radio sends broadcasts (ARP requests,
# and its beacons) on 5180 MHz throughout the first test and on 5745 MHz throughout the
# second; the journal says what each test received when Exit ends it.
start_card --radio wlan0
ip link set wlan1 down
iw dev wlan1 set type ibss
ip link set wlan1 up
ip addr add 10.1.0.2/16 dev wlan1
peer() {
  iw dev wlan1 ibss leave 2>/dev/null
  iw dev wlan1 ibss join ktp-peer "$1" fixed-freq 02:4b:50:45:45:52 >>/out/peer.txt 2>&1
  arping -q -I wlan1 -c 60 -w 60 10.1.0.9 >>/out/peer.txt 2>&1 &
  arping_pid=$!
}
peer 5180
lab rx149a Rx 149 "6 Mbps" 3
kill $arping_pid
peer 5745
lab rx149b Rx 149 "6 Mbps" 3
kill $arping_pid
stop_card
echo "== done $(now)"
cp "$root"/air-*-tx-ch36.pcapng /out/card-air-tx36.pcapng 2>/dev/null
true
