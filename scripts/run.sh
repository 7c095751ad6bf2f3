#!/usr/bin/env bash
# Opens the KTP dialog on this machine's handheld, the device root of $KTP_ROOT (else
# ${XDG_STATE_HOME:-$HOME/.local/state}/ktp): installs what KTP needs, builds the release
# preset, starts a card simulator on that root unless one already serves it, and runs ktp
# (or ktp-term when there is no display). The simulator and the dialog share a private
# network namespace where the card's adapter (NRXQB7TX1) is one end of a veth pair and the
# air (mon0) the other, so a Tx test floods real frames (scripts/start-handheld.sh).
# The programs are linked into build/release/bin. Before the dialog opens and after it
# closes, this says where the root and the journal are, how to power-cycle the card and
# how to stop the simulator, which keeps running afterwards, detached.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
  sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
fi
if [ $# -gt 0 ]; then
  echo "run.sh: takes no arguments (see --help)" >&2
  exit 1
fi
# The window when there is a display, else the same dialog in this terminal.
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  front=ktp
else
  front=ktp-term
fi
build=build/release
programs=("$front" ktp-card ktp-reg ktp-diag)

# A first build compiles everything: about 20 minutes of one core (10 min 39 s measured on
# a busy 2-core machine); later runs rebuild only what changed.
first_build=yes
for program in "${programs[@]}"; do
  [ -x "$build/tools/$program/$program" ] || continue
  first_build=no
done
if [ "$first_build" = yes ]; then
  cores=$(nproc)
  minutes=$(( (20 + cores - 1) / cores ))
  [ "$minutes" -ge 2 ] || minutes=2
  echo "== first run: installing packages, then building KTP, about $minutes min on $cores cores"
  echo "   (longer on a busy machine; later runs take seconds)"
fi

bash scripts/deps.sh run
echo "== building (release preset)"
# The programs only: the test and benchmark libraries are not needed to run KTP.
cmake --preset release -DKTP_BUILD_TESTS=OFF -DKTP_BUILD_BENCH=OFF >/dev/null
cmake --build --preset release -j "$(nproc)" --target "${programs[@]}"
# Every program in one folder, for the PATH: build/release/bin.
mkdir -p "$build/bin"
for program in ktp ktp-term ktp-card ktp-reg ktp-diag ktp-handheld; do
  if [ -x "$build/tools/$program/$program" ]; then
    ln -sfn "../tools/$program/$program" "$build/bin/$program"
  fi
done

root=${KTP_ROOT:-${XDG_STATE_HOME:-$HOME/.local/state}/ktp}
bin="$PWD/$build/bin"
where_things_are() {
  cat <<WHERE
== where things are
   device root:   $root
   card journal:  $root/card-journal.log
   test record:   $root/test-record.jsonl
   power cycle, from another terminal:
     $bin/ktp-card --root $root power-cycle
   stop the simulator:
     $bin/ktp-handheld --root $root --stop
   the programs on the path:
     export PATH="$bin:\$PATH"
WHERE
}

where_things_are
status=0
bash scripts/start-handheld.sh "$build" || status=$?
# The form has taken the screen over meanwhile: say it again.
where_things_are
exit "$status"
