#!/bin/sh
# How CTest runs the Windows build's programs: `wine-run.sh WINE PROGRAM ARGS...`.
# Listing a test program's tests (at build time, for test discovery) is tried up to three
# times, each for at most 20 s: on a loaded machine Wine now and then crashes a program that
# has just started, and its debugger then holds it until discovery's time runs out, failing
# the whole build for one unlucky start.
# Everything else runs once, as it is, with a watchdog: a program still running after
# KTP_HANG_REPORT_SECONDS (120 unless set; 0 turns it off) has its threads' backtraces written
# to stderr, from Wine's debugger and, where gdb is installed, from the Unix side, so that a
# run that then hits the test's time-out says where it stood. It is not stopped here.
wine=$1
shift
case " $* " in
*" --gtest_list_tests "*)
  for try in 1 2 3; do
    if out=$(timeout 20 "$wine" "$@" 2>/dev/null); then
      printf '%s\n' "$out"
      exit 0
    fi
    echo "wine-run: listing the tests of $1 failed (try $try of 3)" >&2
  done
  exit 1
  ;;
esac
after=${KTP_HANG_REPORT_SECONDS:-120}
if [ "$after" -eq 0 ] 2>/dev/null; then
  exec "$wine" "$@"
fi

# The program's Windows process ids: every process of Wine's list with its file name (two
# tests of one program running side by side are both shown).
windows_pids() {
  "$wine" winedbg --command "info process" 2>/dev/null |
    awk -v name="'$1'" '{ for (i = 1; i <= NF; ++i) if (tolower($i) == tolower(name)) print $1 }'
}

# Wine's debugger shows the program's own frames as "in NAME (+0xOFFSET)": each gets its
# function and line from the program's debug information (image base 0x140000000).
symbolize() {
  addr2line=$(command -v x86_64-w64-mingw32-addr2line)
  base=$(basename "$2" .exe)
  while IFS= read -r line; do
    printf '%s\n' "$line"
    offset=$(printf '%s\n' "$line" | sed -n "s/.* in $base (+\\(0x[0-9a-f]*\\)).*/\\1/p")
    if [ -n "$offset" ] && [ -n "$addr2line" ]; then
      "$addr2line" -f -C -i -e "$1" "$(printf '0x%x' $((0x140000000 + offset)))" |
        paste -d ' ' - - | sed 's/^/        /'
    fi
  done
}

report_hang() {
  program=$(basename "$2" | sed 's/.*\\//')
  echo "wine-run: $program (Unix process $1) still runs after ${after} s; its threads:" >&2
  for wpid in $(windows_pids "$program"); do
    # "bt all" walks every process of the prefix: keep this one's threads.
    printf 'bt all\ndetach\nquit\n' |
      timeout 60 "$wine" winedbg "$(printf '%d' "0x$wpid")" 2>&1 |
      awk -v p="in process $(printf '%04x' "0x$wpid") " '/^Backtracing for thread/ { keep = index($0, p) > 0 } keep' |
      symbolize "$2" "$program" | sed 's/^/wine-run: /' >&2
  done
  if command -v gdb >/dev/null 2>&1; then
    timeout 60 gdb -p "$1" -batch -ex "thread apply all bt" 2>&1 | sed 's/^/wine-run: /' >&2
  fi
}

"$wine" "$@" <&0 &
pid=$!
# The watchdog is ended with the program. Its sleep keeps none of CTest's output pipes open:
# ended a moment after it started, before its id is known, it would live on and CTest, which
# waits for the end of its output, would see a time-out.
(
  trap 'kill "$nap" 2>/dev/null; exit 0' TERM
  sleep "$after" </dev/null >/dev/null 2>&1 &
  nap=$!
  wait "$nap"
  if kill -0 "$pid" 2>/dev/null; then report_hang "$pid" "$1"; fi
) &
watchdog=$!
wait "$pid"
status=$?
kill "$watchdog" 2>/dev/null
exit "$status"
