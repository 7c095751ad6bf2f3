#!/usr/bin/env bash
# Datagrams per second on a veth pair in a private network namespace, in one run:
#   generator  the transmit generator's send loop (tx_flood_rate)
#   floor      a bare send loop of the same frames on a packet socket (packet_send_floor)
#   iperf3     iperf3 -u -l 1472 -b 0 to a listener on the peer
# The peer end sits in a namespace of its own, or the kernel would deliver iperf3's
# datagrams locally instead of over the veth. Rates are the adapter's transmitted packets
# over a fixed window after a warm-up; CPU per datagram is the sending process's user and
# system time over the same window. Targets: generator >= 0.9x the floor, >= 1.5x iperf3.
#
# usage: bench/traffic/flood_rate.sh [BUILD_DIR]   (a Release build with the bench targets)
# environment: ROUNDS (default 5), SECONDS_PER_RUN (default 2), WARMUP (default 1)
# Rounds interleave the three senders, so load from elsewhere falls on all of them alike.
set -euo pipefail

if [[ "${1:-}" == "--help" || "${1:-}" == "-h" ]]; then
    sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
fi
BUILD=$(realpath "${1:-build/traffic-release}")
ROUNDS=${ROUNDS:-5}
WINDOW=${SECONDS_PER_RUN:-2}
WARMUP=${WARMUP:-1}
GENERATOR=$BUILD/bench/traffic/tx_flood_rate
FLOOR=$BUILD/bench/traffic/packet_send_floor
for program in "$GENERATOR" "$FLOOR"; do
    [[ -x $program ]] || { echo "flood_rate.sh: $program is not built" >&2; exit 1; }
done
command -v iperf3 >/dev/null || { echo "flood_rate.sh: iperf3 is not installed" >&2; exit 1; }

if [[ -z "${KTP_BENCH_IN_NETNS:-}" ]]; then
    exec env KTP_BENCH_IN_NETNS=1 ROUNDS="$ROUNDS" SECONDS_PER_RUN="$WINDOW" WARMUP="$WARMUP" \
        unshare -rn "$0" "$BUILD"
fi

ADAPTER=NRXQB7TX1
PEER=mon0
WORK=$(mktemp -d)
PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

ip link set lo up
ip link add $ADAPTER type veth peer name $PEER
unshare -n sleep 600 &
PEER_NS=$!
PIDS+=("$PEER_NS")
sleep 0.2
ip link set $PEER netns "$PEER_NS"
in_peer() { nsenter -t "$PEER_NS" -n "$@"; }
in_peer ip link set lo up
in_peer ip addr add 10.0.0.1/16 dev $PEER
in_peer ip link set $PEER up
ip addr add 10.0.0.255/16 dev $ADAPTER
ip link set $ADAPTER up

tx_packets() { sed -n "s/^ *$ADAPTER: *//p" /proc/net/dev | awk '{print $10}'; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# Waits (at most 15 s) for a line in a file.
await_line() {
    for _ in $(seq 150); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
    echo "flood_rate.sh: no '$2' from $1" >&2
    return 1
}

# After the warm-up: "<datagrams per second> <CPU microseconds per datagram of process $1>".
measure() {
    sleep "$WARMUP"
    local before after start end cpu_before cpu_after
    before=$(tx_packets); cpu_before=$(cpu_ticks "$1"); start=$(date +%s.%N)
    sleep "$WINDOW"
    after=$(tx_packets); cpu_after=$(cpu_ticks "$1"); end=$(date +%s.%N)
    awk -v a="$before" -v b="$after" -v s="$start" -v e="$end" -v c="$cpu_before" \
        -v d="$cpu_after" -v hz="$(getconf CLK_TCK)" \
        'BEGIN {printf "%.0f %.3f\n", (b - a) / (e - s), (b > a ? (d - c) * 1e6 / hz / (b - a) : 0)}'
}

run_floor() {
    "$FLOOR" "$ADAPTER" >"$WORK/floor.out" &
    local pid=$!
    PIDS+=("$pid")
    await_line "$WORK/floor.out" running
    measure "$pid" >>"$WORK/floor.rates"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
}

run_generator() {
    "$GENERATOR" >"$WORK/generator.out" &
    local pid=$!
    PIDS+=("$pid")
    await_line "$WORK/generator.out" running
    measure "$pid" >>"$WORK/generator.rates"
    kill -TERM "$pid"
    wait "$pid" || { echo "flood_rate.sh: the generator did not stop cleanly" >&2; exit 1; }
}

run_iperf3() {
    in_peer iperf3 -s -1 >"$WORK/iperf3-server.out" 2>&1 &
    PIDS+=($!)
    sleep 0.5
    iperf3 -c 10.0.0.1 -u -l 1472 -b 0 -t $((WARMUP + WINDOW + 1)) >"$WORK/iperf3.out" 2>&1 &
    local pid=$!
    PIDS+=("$pid")
    measure "$pid" >>"$WORK/iperf3.rates"
    wait "$pid" || { cat "$WORK/iperf3.out" >&2; exit 1; }
}

# The median of a column of a rates file.
median() { awk -v c="$2" '{print $c}' "$1" | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

echo "flood_rate: $ROUNDS rounds, each ${WARMUP} s warm-up + ${WINDOW} s window per sender;" \
     "$(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
for _ in $(seq "$ROUNDS"); do
    run_floor
    run_generator
    run_iperf3
done

awk -v g="$(median "$WORK/generator.rates" 1)" -v f="$(median "$WORK/floor.rates" 1)" \
    -v i="$(median "$WORK/iperf3.rates" 1)" -v gc="$(median "$WORK/generator.rates" 2)" \
    -v fc="$(median "$WORK/floor.rates" 2)" -v ic="$(median "$WORK/iperf3.rates" 2)" 'BEGIN {
    printf "%-34s %14s %24s\n", "sender (median of rounds)", "datagrams/s", "CPU us per datagram"
    printf "%-34s %14d %24.3f\n", "generator send loop", g, gc
    printf "%-34s %14d %24.3f\n", "bare packet-socket loop (floor)", f, fc
    printf "%-34s %14d %24.3f\n", "iperf3 -u -l 1472 -b 0", i, ic
    printf "generator / floor  = %.3f (target >= 0.9)%s\n", g / f, (g / f >= 0.9 ? "" : "  target missed")
    printf "generator / iperf3 = %.3f (target >= 1.5)%s\n", g / i, (g / i >= 1.5 ? "" : "  target missed")
    printf "CPU per datagram, generator / floor = %.3f, generator / iperf3 = %.3f\n", gc / fc, gc / ic
}'
for sender in generator floor iperf3; do
    echo "$sender rounds (datagrams/s, CPU us/datagram): $(tr '\n' ';' <"$WORK/$sender.rates")"
done
echo "iperf3's own sender summary:"
grep -E "sender|receiver" "$WORK/iperf3.out" | sed 's/^/  /'
