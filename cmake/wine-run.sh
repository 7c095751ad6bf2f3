#!/bin/sh
# How CTest runs the Windows build's programs: `wine-run.sh WINE PROGRAM ARGS...`.
# Listing a test program's tests (at build time, for test discovery) is tried up to three
# times, each for at most 20 s: on a loaded machine Wine now and then crashes a program that
# has just started, and its debugger then holds it until discovery's time runs out, failing
# the whole build for one unlucky start. Everything else runs once, as it is.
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
exec "$wine" "$@"
