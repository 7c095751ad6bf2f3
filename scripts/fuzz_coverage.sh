#!/usr/bin/env bash
# Runs each fuzz harness on its checked-in corpus and prints, per harness, the inputs it
# executed, how many a second (of wall time, and of the processor time it had: on a busy
# machine the two part), and the line coverage of its target files (the files it is meant
# to reach).
# Usage: scripts/fuzz_coverage.sh [--long SECONDS | SECONDS]
#   --long SECONDS  the long mode: run every harness for this long in turn (a campaign, an
#                   hour in all say: --long 600 for each of the six); without it each runs
#                   the same fixed number of inputs as its test (KTP_FUZZ_RUNS, 2000).
# Two builds, neither with sanitizers, so that the figures are not slowed down: the
# harnesses fuzz in build/fuzz-campaign (optimised, with only libFuzzer's own
# instrumentation), then the corpus they ended with is run once by the same harnesses built
# with clang's source-based coverage in build/fuzz-coverage; every line an input of the
# campaign reached is reached by some input of that corpus, which keeps each input that
# reached something new. The inputs found go to build/fuzz-campaign/found/<harness>, never
# into the sources, and a later run goes on from them. Crashes are reported and the input
# that caused one is left as build/fuzz-campaign/crash-*; an input that runs longer than
# 30 s counts as a hang (timeout-*), and one that needs more than 2 GB as running out of
# memory (oom-*).
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
  --long) seconds=${2:?"--long needs the seconds each harness runs"} ;;
  *) seconds=${1:-} ;;
esac
if [ -n "$seconds" ] && ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "fuzz_coverage.sh: SECONDS must be a whole number above 0, not '$seconds'" >&2
  exit 2
fi
runs=2000
campaign=build/fuzz-campaign
coverage=build/fuzz-coverage
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# build DIR FLAGS LINKER_FLAGS: the harnesses, built with clang and these flags.
build() {
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DKTP_WERROR=ON -DKTP_BUILD_GUI=OFF -DKTP_BUILD_BENCH=OFF \
    -DKTP_BUILD_FUZZ=ON -DCMAKE_C_FLAGS="$2" -DCMAKE_CXX_FLAGS="$2" \
    -DCMAKE_EXE_LINKER_FLAGS="$3" ${launcher[@]+"${launcher[@]}"} >/dev/null
  cmake --build "$1" --target ktp_fuzzers -j "$(nproc)" >/dev/null
}
echo "building the harnesses for the campaign ($campaign) and for coverage ($coverage)"
# A campaign wants executions: -O2, and nothing but the feedback libFuzzer needs.
build "$campaign" "-O2 -fsanitize=fuzzer-no-link" ""
# Source-based coverage stays exact under -O1.
build "$coverage" "-O1 -fsanitize=fuzzer-no-link -fprofile-instr-generate -fcoverage-mapping" \
  "-fprofile-instr-generate"

if [ -n "$seconds" ]; then limit=(-max_total_time="$seconds"); else limit=(-runs="$runs"); fi
if [ -n "$seconds" ]; then
  echo "each harness runs for ${seconds}s, one after the other ($(ls "$campaign"/tests/fuzz/*.targets | wc -l) harnesses)"
fi
printf '%-24s %12s %9s %8s %10s %8s %14s  %s\n' harness executions seconds exec/s \
  "exec/cpu-s" lines "lines covered" "target files"
status=0
for targets in "$campaign"/tests/fuzz/*.targets; do
  name=$(basename "$targets" .targets)
  profiles="$coverage/profiles/$name"
  found="$campaign/found/$name"
  rm -rf "$profiles" && mkdir -p "$profiles" "$found"
  log="$profiles/run.log"
  # The harness's wall time and the processor time it had (the children's line of `times`):
  # on a busy machine the two part, and executions per processor second show the harness's
  # own speed.
  started=$(date +%s.%N)
  if ! (cd "$campaign" && rc=0 && { "$PWD/tests/fuzz/$name" -print_final_stats=1 -seed=1 \
        -timeout=30 -max_len=65536 "${limit[@]}" "$PWD/found/$name" "$OLDPWD/tests/fuzz/corpus/$name" \
        >"$OLDPWD/$log" 2>&1 || rc=$?; } && times >"$OLDPWD/$profiles/times" && exit "$rc"); then
    echo "$name: the harness failed (see $log)" >&2
    status=1
  fi
  elapsed=$(awk -v s="$started" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }')
  # "1m2.500s 0m0.300s": user and system time of the harness.
  cpu=$(awk 'NR == 2 { t = 0; for (i = 1; i <= 2; i++) { split($i, p, /[ms]/); t += p[1] * 60 + p[2] }
               print t }' "$profiles/times")
  executions=$(awk '/stat::number_of_executed_units/ {print $2}' "$log")
  rate=$(awk -v n="${executions:-0}" -v t="$elapsed" 'BEGIN { printf "%.0f", (t > 0 ? n / t : 0) }')
  cpuRate=$(awk -v n="${executions:-0}" -v t="$cpu" 'BEGIN { printf "%.0f", (t > 0 ? n / t : 0) }')
  # Coverage: each input of the corpus the campaign ended with, run once (-runs=0 runs the
  # corpus and stops; the first directory takes what libFuzzer would add, and is thrown away).
  harness="$coverage/tests/fuzz/$name"
  mkdir -p "$profiles/unused"
  if ! LLVM_PROFILE_FILE="$PWD/$profiles/%p.profraw" "$harness" -runs=0 -max_len=65536 \
       "$profiles/unused" "$found" "tests/fuzz/corpus/$name" >"$profiles/replay.log" 2>&1; then
    echo "$name: the corpus did not run through (see $profiles/replay.log)" >&2
    status=1
  fi
  llvm-profdata merge -sparse "$profiles"/*.profraw -o "$profiles/merged.profdata"
  read -r -a files <"$targets"
  # The report's rows for the target files (named from the source root, whatever prefix
  # the build gave them); Lines and Missed Lines are a row's 8th and 9th columns.
  read -r lines missed < <(llvm-cov report "$harness" -instr-profile="$profiles/merged.profdata" |
    awk -v targets="${files[*]}" '
      BEGIN { n = split(targets, t, " ") }
      { for (i = 1; i <= n; i++) {
          if ($1 == t[i] || substr($1, length($1) - length(t[i])) == "/" t[i]) {
            lines += $8; missed += $9
          }
        } }
      END { print lines + 0, missed + 0 }')
  cover=$(awk -v l="$lines" -v m="$missed" 'BEGIN { printf "%.1f%%", l ? 100 * (l - m) / l : 0 }')
  printf '%-24s %12s %9s %8s %10s %8s %14s  %s\n' "$name" "${executions:-?}" "$elapsed" "$rate" \
    "$cpuRate" "$lines" "$((lines - missed)) ($cover)" "${files[*]}"
done
exit "$status"
