#!/usr/bin/env python3
"""Checks what the guest of radio_test.sh left: the monitor's capture, read with tshark, against
the card service's journal and the lab scripts' output. Prints each finding; exits 1 on a fault."""
import datetime
import json
import subprocess
import sys

out = sys.argv[1]
faults = []


def check(ok, what):
    print(("ok    " if ok else "FAULT ") + what)
    if not ok:
        faults.append(what)


def read(name):
    try:
        with open(f"{out}/{name}", encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


facts = dict(line.split(" ", 1) for line in read("facts.txt").splitlines() if " " in line)
journal = [json.loads(line) for line in read("journal.jsonl").splitlines() if line.startswith("{")]
mac = facts.get("radio-mac", "?")


def at(entry):
    return datetime.datetime.strptime(entry["at"], "%Y-%m-%dT%H:%M:%S.%fZ").replace(
        tzinfo=datetime.timezone.utc).timestamp()


def frames(filter_, capture="air.pcapng"):
    """The capture's frames that match a display filter: (epoch time, type, subtype, sa, da,
    rate in Mb/s, MHz, has UDP)."""
    fields = ["frame.time_epoch", "wlan.fc.type", "wlan.sa", "wlan.da", "radiotap.datarate",
              "radiotap.channel.freq", "udp.length"]
    command = ["tshark", "-r", f"{out}/{capture}", "-Y", filter_, "-T", "fields"]
    for field in fields:
        command += ["-e", field]
    result = subprocess.run(command, capture_output=True, text=True)
    rows = []
    for line in result.stdout.splitlines():
        cells = line.split("\t")
        rows.append({"time": float(cells[0]), "type": cells[1], "sa": cells[2], "da": cells[3],
                     "rate": cells[4], "mhz": cells[5], "udp": cells[6]})
    return rows


def tx_check(channel, mhz, rate):
    datagrams = frames(f"udp && wlan.sa == {mac}")
    here = [f for f in datagrams if f["mhz"] == mhz]
    check(len(here) >= 100, f"Tx {channel}: {len(here)} test datagrams captured on {mhz} MHz")
    wrong = [f for f in here
             if f["type"] != "2" or f["da"] != "ff:ff:ff:ff:ff:ff" or f["rate"] != rate
             or f["udp"] != str(1472 + 8)]
    check(not wrong, f"Tx {channel}: every one a broadcast data frame from {mac} at {rate} Mb/s"
          + (f" (not: {wrong[0]})" if wrong else ""))
    air = [e for e in journal if e["event"] == "radio-air" and e["channel"] == channel]
    data_here = frames(f"wlan.fc.type == 2 && radiotap.channel.freq == {mhz}")
    begun = [e for e in journal if e["event"] == "radio" and e["mode"] == 1 and e["channel"] == channel]
    if air and begun:
        # The capture runs throughout; the card counts from the test's start to its end.
        data_here = [f for f in data_here if at(begun[0]) <= f["time"] <= at(air[0])]
    if air:
        check(air[0]["data_frames"] == len(data_here),
              f"Tx {channel}: the card's air count {air[0]['data_frames']} data frames, "
              f"the capture {len(data_here)}")
        check(list(air[0]["by_rate_mhz"]) == [f"{int(float(rate) * 2)}@{mhz}"],
              f"Tx {channel}: the card's air saw {air[0]['by_rate_mhz']}")
    else:
        check(False, f"Tx {channel}: no radio-air line in the journal")
    return here


print(f"the card's radio is {mac}")
check(facts.get("no-radio-status") == "1" and read("no-radio.txt").count("\n") == 1,
      "run --radio without such a radio: one line, status 1: " + read("no-radio.txt").strip())

tx36 = tx_check(36, "5180", "6")
# The card's own capture of the test's first frames opens in tshark and holds what the air
# carried.
saved = frames("wlan.fc.type == 2", "card-air-tx36.pcapng")
check(len(saved) > 100 and all(f["mhz"] == "5180" and f["rate"] == "6" for f in saved),
      f"Tx 36: the card's capture file holds {len(saved)} data frames at 6 Mb/s on 5180 MHz")
exits = [e for e in journal if e["event"] == "test-command" and e["mode"] == 0
         and e["channel"] == 36]
sent = frames(f"wlan.ta == {mac} && radiotap.channel.freq == 5180")  # beacons too
if exits and tx36 and sent:
    late = max(f["time"] for f in tx36) - at(exits[0])
    last = max(f["time"] for f in sent) - at(exits[0])
    check(last <= 0.150, f"Exit: the radio's last frame {last * 1000:.0f} ms after the off command "
          f"(the last test datagram {late * 1000:.0f} ms)")
else:
    check(False, "Exit: no off command for channel 36 in the journal")
check("0x1" in read("dhcp.txt") or "REG_DWORD    1" in read("dhcp.txt"),
      "Exit: the adapter is on DHCP again: " + " ".join(read("dhcp.txt").split()))
check(facts.get("term-tx36") == "0" and facts.get("term-tx1") == "0",
      "the Tx lab scripts ended with status 0")

tx_check(1, "2412", "11")

refused_all = [e for e in journal if e["event"] == "radio" and e.get("radio") == "refused"]
refused = [e for e in refused_all if e["channel"] == 14]
message = refused[0].get("radio_error", "") if refused else ""
check(message == "channel 14 (2484 MHz) is not allowed in regulatory domain FCC (US)",
      f"channel 14 under FCC refused: {message!r}")
world = [e for e in refused_all if e["channel"] == 36]
message = world[0].get("radio_error", "") if world else ""
check(message == "channel 36 (5180 MHz) allows no transmission of the card's own in regulatory "
      "domain WW (00) (listen only)", f"Tx on 36 under WW refused: {message!r}")
check('"card_state": 1' in read("tx14.status.json"), "channel 14: the card stays in normal operation")
check(not frames("radiotap.channel.freq == 2484"), "channel 14: nothing on 2484 MHz")

tuned = [e for e in journal if e["event"] == "radio" and e["mode"] == 2]
check(bool(tuned) and tuned[0]["radio"].startswith("tuned to 2437 MHz and listening"),
      "Freq 6: " + (tuned[0]["radio"] if tuned else "no radio line"))
check(not frames(f"wlan.sa == {mac} && radiotap.channel.freq == 2437"),
      "Freq 6: nothing from the card's radio on 2437 MHz")

received = [e for e in journal if e["event"] == "radio-rx" and e["channel"] == 149]
check(facts.get("term-rx149a") == "0" and facts.get("term-rx149b") == "0",
      "the Rx lab scripts ended with status 0")
check(len(received) == 2, f"two receive tests on 149: {received}")
if len(received) == 2:
    check(received[0]["good"] == 0,
          f"Rx 149: {received[0]['good']} frames counted while the other radio sends on 5180 MHz")
    check(received[1]["good"] > 0,
          f"Rx 149: {received[1]['good']} frames counted while it sends on 5745 MHz")

check(facts.get("card-status") == "0", "ktp-card stopped cleanly")
sys.exit(1 if faults else 0)
