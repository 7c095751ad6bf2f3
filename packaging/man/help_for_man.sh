#!/bin/sh
# help2man runs this in place of the program $KTP_MAN_PROGRAM: the program's --help, put in
# the shape help2man reads. Its usage lines become "Usage:" and "or:" lines (a usage line
# wrapped onto the next joined again), and "Exit status: ..." a section of its own.
set -eu
if [ "${1:-}" != --help ]; then
  exec "$KTP_MAN_PROGRAM" "$@"
fi
"$KTP_MAN_PROGRAM" --help | awk '
  NR == 1 { sub(/^usage:/, "Usage:"); usage = $0; inUsage = 1; next }
  inUsage && /^        +[^ ]/ { sub(/^ +/, " "); usage = usage $0; next }
  inUsage && /^       [^ ]/ { print usage; sub(/^ +/, "   or: "); usage = $0; next }
  inUsage { print usage; inUsage = 0 }
  /^Exit status: / { print "*Exit status*"; sub(/^Exit status: /, "") }
  { print }
  END { if (inUsage) print usage }'
