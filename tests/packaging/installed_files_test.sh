#!/usr/bin/env bash
# Installs a build into a user's ~/.local (a temporary HOME) as the README says, and checks
# what a user meets there: every program's man page renders without a warning, has its
# sections and names the files of this prefix, and the simulator's user unit lies where
# systemd looks for user units and verifies. Usage: installed_files_test.sh BUILD_DIR. Exit status 77: skipped (what is missing
# is said).
set -euo pipefail
build=$1
skip() { echo "skipped: $*"; exit 77; }
fail() { echo "installed_files_test: $*" >&2; failed=1; }
failed=0

command -v groff >/dev/null || skip "groff is not installed (scripts/deps.sh test installs it)"
[ -d "$build/packaging/man" ] || skip "the build has no man pages (help2man was not found)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
prefix="$HOME/.local"
mkdir -p "$HOME"
cmake --install "$build" --prefix "$prefix" >"$work/install.log"

sections=(NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES "SEE ALSO")
programs=$(cd "$prefix/bin" && ls ktp*)
[ -n "$programs" ] || fail "no program installed in $prefix/bin"
for program in $programs; do
  page="$prefix/share/man/man1/$program.1.gz"
  if [ ! -f "$page" ]; then
    fail "$program has no man page"
    continue
  fi
  warnings=$(zcat "$page" | groff -man -ww -z 2>&1)
  [ -z "$warnings" ] || fail "$program.1: groff warns: $warnings"
  # The headings as rendered, so that a heading that is not one is not counted.
  rendered=$(zcat "$page" | groff -man -Tutf8 -P-cbou 2>/dev/null)
  for section in "${sections[@]}"; do
    grep -qx "$section" <<<"$rendered" || fail "$program.1 has no $section section"
  done
  # Verbs and options each their own tagged paragraph, not run together in one.
  if grep -q '^Verbs:' <("$prefix/bin/$program" --help | sed 's/^verbs:/Verbs:/'); then
    zcat "$page" | grep -q '^\.SS "Verbs:"' || fail "$program.1 has no list of verbs"
  fi
  # Installed files by this prefix's paths, never another's.
  if zcat "$page" | grep -q '@[A-Z_]*@'; then fail "$program.1 keeps a placeholder"; fi
  if grep -q '/usr/' <<<"$rendered"; then
    fail "$program.1 names /usr/ in a ~/.local install: $(grep '/usr/' <<<"$rendered")"
  fi
  for option in --root --version; do
    zcat "$page" | grep -A1 '^\.TP' | grep -q "^\\\\fB\\\\-\\\\-${option#--}\\\\fR" ||
      fail "$program.1 does not list $option as an option"
  done
done

grep -qF "$prefix/share/ktp/default-device.reg" <(zcat "$prefix/share/man/man1/ktp.1.gz" |
  groff -man -Tutf8 -P-cbou -rLL=200n 2>/dev/null) ||
  fail "ktp.1 does not name $prefix/share/ktp/default-device.reg"
[ -f "$prefix/share/ktp/default-device.reg" ] || fail "the default device registry is missing"

unit="$prefix/share/systemd/user/ktp-card.service"
if [ ! -f "$unit" ]; then
  fail "the user unit is not in $prefix/share/systemd/user"
else
  exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
  [ "${exec_start%% *}" = "$prefix/bin/ktp-handheld" ] ||
    fail "the unit starts '${exec_start%% *}', not $prefix/bin/ktp-handheld"
  if ! command -v systemd-analyze >/dev/null; then
    echo "(systemd-analyze is not installed: the unit is not verified)"
  else
    # systemd's user manager wants a runtime directory; man finds the pages from PATH.
    export XDG_RUNTIME_DIR="$work/run"
    mkdir -m 0700 "$XDG_RUNTIME_DIR"
    export PATH="$prefix/bin:$PATH"
    systemd-analyze --user unit-paths | grep -qx "$prefix/share/systemd/user" ||
      fail "systemd does not look for user units in $prefix/share/systemd/user"
    systemd-analyze --user verify "$unit" || fail "systemd-analyze verify refuses the unit"
  fi
fi
[ "$failed" -eq 0 ] || exit 1
echo "installed in $prefix: man pages of $(wc -w <<<"$programs") programs and the user unit checked"
