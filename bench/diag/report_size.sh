#!/usr/bin/env bash
# ktp-diag report on a large device root: a test record of TESTS Tx tests and a test journal
# of SAMPLES seconds of each (defaults 1000 and 3600: a thousand one-hour tests, about
# 1 GB of journal). Prints the input's size, then for `report -o`, `report --pdf` and, for
# comparison, `log` on the same record: the wall time and peak memory of each run (best of
# ROUNDS), and the page's size. The root is made once under a temporary folder and removed at the end.
#
# usage: bench/diag/report_size.sh [BUILD_DIR]     (default build/release)
# environment: TESTS (1000), SAMPLES (3600), ROUNDS (3)
set -euo pipefail

if [[ "${1:-}" == "--help" || "${1:-}" == "-h" ]]; then
    sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
fi
BUILD=$(realpath "${1:-build/release}")
TESTS=${TESTS:-1000}
SAMPLES=${SAMPLES:-3600}
ROUNDS=${ROUNDS:-3}
DIAG=$BUILD/tools/ktp-diag/ktp-diag
[[ -x $DIAG ]] || { echo "report_size.sh: $DIAG is not built" >&2; exit 1; }
ROOT=$(mktemp -d)
trap 'rm -rf "$ROOT"' EXIT

echo "report_size.sh: writing $TESTS tests of $SAMPLES seconds each to $ROOT" >&2
python3 - "$ROOT" "$TESTS" "$SAMPLES" <<'PY'
import datetime, sys
root, tests, samples = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
start = datetime.datetime(2024, 6, 1, tzinfo=datetime.timezone.utc)
def utc(t):
    return t.strftime("%Y-%m-%dT%H:%M:%S.") + "%03dZ" % (t.microsecond // 1000)
with open(root + "/test-record.jsonl", "w") as record, \
     open(root + "/test-journal.jsonl", "w") as journal:
    for k in range(tests):
        committed = start + datetime.timedelta(hours=2 * k)
        entered = committed + datetime.timedelta(seconds=7)
        ended = entered + datetime.timedelta(seconds=samples + 1)
        c = utc(committed)
        total = 0
        lines = []
        for s in range(samples):
            offered = 950000 + (s * 7919 + k) % 20000
            total += offered
            sent = 1700 + (s * 31 + k) % 40
            lines.append('{"event": "sample", "at": "%s", "committed": "%s", "mode": "Tx", '
                         '"channel": 36, "offered": %d, "offered_total": %d, '
                         '"send_errors_total": 0, "sent": %d, "drops": %d, '
                         '"duty_cycle": 0.95%02d, "in_test": true}\n'
                         % (utc(entered + datetime.timedelta(seconds=s + 1)), c, offered, total,
                            sent, offered - sent, s % 60))
        journal.write("".join(lines))
        record.write('{"committed": "%s", "card": {"type": 1, "driver_version": "0x02010400", '
                     '"adapter": "NRXQB7TX1", "reg_domain": "FCC"}, "mode": "Tx", "channel": 36, '
                     '"rate": "6 Mbps", "rate_code": 12, "power": 0, "timeout": "None", '
                     '"time": 60000, "frequency_mhz": 5180, "ktp_version": "3.02.09", '
                     '"ktp_build": "bench", "device_root": "%s", "ended": "%s", "end": "exit", '
                     '"test_mode_entered": "%s", "test_mode_left": "%s", "in_test_mode_s": %d.0, '
                     '"timeout_fired": false, "timing": "card", "datagrams": %d, '
                     '"datagrams_after_test": 0, "send_errors": 0, "air_frames": %d, '
                     '"duty_cycle": 0.9530, "duty_verdict": "not continuous", '
                     '"duty_correction_db": 0.21}\n'
                     % (c, root, utc(ended), utc(entered), utc(ended), samples + 1, total,
                        1720 * samples))
PY
printf 'record   %6d tests, %8.1f MB\n' "$TESTS" "$(stat -c %s "$ROOT/test-record.jsonl" | awk '{print $1/1e6}')"
printf 'journal  %6d samples, %6.1f MB\n' "$((TESTS * SAMPLES))" "$(stat -c %s "$ROOT/test-journal.jsonl" | awk '{print $1/1e6}')"

best() {  # best wall time and its peak RSS over ROUNDS runs of "$@"
    local best_s="" best_kb=""
    for _ in $(seq "$ROUNDS"); do
        /usr/bin/time -f '%e %M' -o "$ROOT/time.txt" "$@" >/dev/null 2>&1
        read -r s kb <"$ROOT/time.txt"
        if [[ -z $best_s ]] || awk -v a="$s" -v b="$best_s" 'BEGIN { exit !(a < b) }'; then
            best_s=$s best_kb=$kb
        fi
    done
    echo "$best_s $best_kb"
}
read -r s kb <<<"$(best "$DIAG" --root "$ROOT" report -o "$ROOT/report.html")"
printf 'report   %6.2f s, peak %7.1f MB, page %7.1f MB\n' "$s" "$(awk -v k="$kb" 'BEGIN{print k/1024}')" \
    "$(stat -c %s "$ROOT/report.html" | awk '{print $1/1e6}')"
read -r s kb <<<"$(best "$DIAG" --root "$ROOT" report --pdf "$ROOT/report.pdf")"
printf 'pdf      %6.2f s, peak %7.1f MB, file %7.1f MB\n' "$s" "$(awk -v k="$kb" 'BEGIN{print k/1024}')" \
    "$(stat -c %s "$ROOT/report.pdf" | awk '{print $1/1e6}')"
read -r s kb <<<"$(best "$DIAG" --root "$ROOT" log)"
printf 'log      %6.2f s, peak %7.1f MB\n' "$s" "$(awk -v k="$kb" 'BEGIN{print k/1024}')"
