#!/usr/bin/env bash
# Staging that survives a kill, on the real registry under Wine. Each all-or-nothing batch
# (ktp-diag.exe stage, apply-config and network, ktp-reg.exe import and delete) is ended at
# each of its registry writes in turn (KTP_REGISTRY_EXIT_AT_WRITE=N: the process ends just
# before write N, as a kill there would), until it runs to its end; after each, the next
# program to open the root must find the whole registry as it was before the batch or as it
# is after it, never a mix. The rollback itself is ended at each of its writes too (a batch's
# whole journal left, then the program that rolls it back ended at write M): the program
# after it must still find the registry as before. Then real kill -9 of the process at
# random moments, with the same check (a large import and a large tree's deletion, whose
# batches take a while, so that some land inside them).
#
#   kill_sweep_test.sh BUILD_DIR
set -euo pipefail
build_dir=$(cd "$1" && pwd)
kills=${KTP_SWEEP_KILLS:-5}  # real kill -9 per command

work=$(mktemp -d)
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "kill_sweep_test: $*" >&2
  exit 1
}
say() { echo "kill_sweep_test: $*"; }

# A prefix of the sweep's own, with one server kept for the whole sweep: every start of a
# program then skips the server's start, and ending the sweep ends it.
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
say "a Wine prefix of its own (about 20 s)..."
mkdir -p "$WINEPREFIX"
wineserver -p
wine wineboot --init >/dev/null 2>&1

diag="$build_dir/tools/ktp-diag/ktp-diag.exe"
reg="$build_dir/tools/ktp-reg/ktp-reg.exe"
root='C:\ktp-sweep'
# The root's folder, as the card simulator or a staging program would have made it.
mkdir -p "$WINEPREFIX/drive_c/ktp-sweep"
root_key='HKCU\Software\KTP\Roots\C:/ktp-sweep'
hook_status=113  # how a process that the write hook ended exits

windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# The whole registry of the root, as the next program to open it finds it.
snapshot() {
  wine "$reg" --root "$root" export HKLM "$(windows_path "$1")" /y >/dev/null 2>"$work/export.err" ||
    fail "export failed: $(cat "$work/export.err")"
}
# What a fresh root holds besides the default registry: a command run on it (none if empty).
prepare=()
# The root as a fresh one, seeded again by a program that changes the registry (a reading
# program never seeds one); adding a key the default registry holds changes nothing else.
reset_root() {
  wine reg delete "$root_key" /f >/dev/null 2>&1 || true
  wine "$reg" --root "$root" add 'HKLM\Comm' /f >/dev/null 2>"$work/seed.err" ||
    fail "the root cannot be seeded: $(cat "$work/seed.err")"
  if ((${#prepare[@]} > 0)); then
    wine "${prepare[@]}" >/dev/null 2>"$work/prepare.err" ||
      fail "the root cannot be prepared: $(cat "$work/prepare.err")"
  fi
}
# old, new or mix: what the registry in file $1 is.
classify() {
  if cmp -s "$1" "$work/old.reg"; then
    echo old
  elif cmp -s "$1" "$work/new.reg"; then
    echo new
  else
    echo mix
  fi
}
show_mix() {
  echo "what differs from before the batch:" >&2
  diff <(iconv -f UTF-16 -t UTF-8 "$work/old.reg") <(iconv -f UTF-16 -t UTF-8 "$1") |
    head -20 >&2 || true
}

# A small import for the sweep: values changed, added and deleted, a key added and one
# deleted, across several keys.
printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
  '[HKEY_LOCAL_MACHINE\Ident]' '"Name"="SWEPT01"' '"Desc"=-' '"Added"=dword:00000007' '' \
  '[HKEY_LOCAL_MACHINE\Comm\NRXQB7TX1\Parms]' '"DriverVersion"=dword:02020000' '' \
  '[HKEY_LOCAL_MACHINE\Comm\Sweep\Deep]' '"Made"="here"' '' \
  '[-HKEY_LOCAL_MACHINE\Comm\NRXQB7TX\Linkage]' >"$work/small.reg"
# A large one for the real kills: its batch lasts long enough to be hit.
{
  printf '%s\r\n' 'Windows Registry Editor Version 5.00' ''
  for k in $(seq 1 40); do
    printf '[HKEY_LOCAL_MACHINE\\Comm\\Bulk\\K%02d]\r\n' "$k"
    for v in $(seq 1 50); do printf '"V%02d"=dword:%08x\r\n' "$v" $((k * 100 + v)); done
    printf '\r\n'
  done
  printf '%s\r\n' '[HKEY_LOCAL_MACHINE\Ident]' '"Name"="BULK01"'
} >"$work/large.reg"

total_points=0 total_old=0 total_new=0 total_kills=0 total_journals=0 last_points=0

# sweep NAME PROGRAM ARGS...: every write point of the command's batch.
sweep() {
  local name=$1
  shift
  reset_root
  snapshot "$work/old.reg"
  wine "$@" >"$work/out.txt" 2>&1 || fail "$name does not run: $(cat "$work/out.txt")"
  snapshot "$work/new.reg"
  cmp -s "$work/old.reg" "$work/new.reg" && fail "$name changes nothing"
  reset_root
  local n=1 status old=0 new=0
  while :; do
    set +e
    KTP_REGISTRY_EXIT_AT_WRITE=$n wine "$@" >"$work/out.txt" 2>&1
    status=$?
    set -e
    snapshot "$work/after.reg"
    local state
    state=$(classify "$work/after.reg")
    if [[ $status != "$hook_status" ]]; then
      [[ $status == 0 && $state == new ]] ||
        fail "$name with the hook past its last write: status $status, registry $state"
      break
    fi
    case $state in
    old) old=$((old + 1)) ;;
    new)
      new=$((new + 1))
      reset_root
      ;;
    *)
      show_mix "$work/after.reg"
      fail "$name ended at write $n: the registry is a mix of old and new"
      ;;
    esac
    n=$((n + 1))
  done
  say "$name: $((n - 1)) write points; after a kill at each: $old old, $new new, 0 mixed"
  total_points=$((total_points + n - 1))
  total_old=$((total_old + old))
  total_new=$((total_new + new))
  last_points=$((n - 1))
}

# sweep_rollback NAME N PROGRAM ARGS...: the command ended at its write N leaves its
# journal; the next program to open the root (an export) is ended at each write of its
# rollback in turn, and the one after it must still find the registry as before.
sweep_rollback() {
  local name=$1 at=$2
  shift 2
  reset_root
  snapshot "$work/old.reg"
  local m=1 status
  while :; do
    set +e
    KTP_REGISTRY_EXIT_AT_WRITE=$at wine "$@" >/dev/null 2>&1
    status=$?
    [[ $status == "$hook_status" ]] || fail "$name did not end at write $at (status $status)"
    KTP_REGISTRY_EXIT_AT_WRITE=$m wine "$reg" --root "$root" export HKLM \
      "$(windows_path "$work/ignored.reg")" /y >/dev/null 2>&1
    status=$?
    set -e
    snapshot "$work/after.reg"
    if [[ $(classify "$work/after.reg") != old ]]; then
      show_mix "$work/after.reg"
      fail "$name ended at write $at, its rollback at write $m: the registry is not as before"
    fi
    [[ $status == "$hook_status" ]] || break
    m=$((m + 1))
  done
  say "$name ended at write $at: its rollback has $((m - 1)) write points; after a kill at" \
    "each, the next open finds the registry as before"
  total_points=$((total_points + m - 1))
  total_old=$((total_old + m - 1))
}

# kill_at_random NAME COUNT PROGRAM ARGS...: real kill -9 at random moments of the run.
kill_at_random() {
  local name=$1 kills=$2
  shift 2
  reset_root
  snapshot "$work/old.reg"
  local start end
  start=$(date +%s%N)
  wine "$@" >"$work/out.txt" 2>&1 || fail "$name does not run: $(cat "$work/out.txt")"
  end=$(date +%s%N)
  snapshot "$work/new.reg"
  reset_root
  local run_ms=$(((end - start) / 1000000)) i old=0 new=0 journals=0
  for i in $(seq 1 "$kills"); do
    # Anywhere from a third of the way in to just past the end of a run.
    local delay_ms=$((run_ms / 3 + RANDOM % (run_ms * 3 / 4 + 1)))
    wine "$@" >/dev/null 2>&1 &
    local pid=$!
    sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    # A journal left behind: the kill landed inside the batch.
    if wine reg query "$root_key\\Journal" >/dev/null 2>&1; then journals=$((journals + 1)); fi
    snapshot "$work/after.reg"
    case $(classify "$work/after.reg") in
    old) old=$((old + 1)) ;;
    new)
      new=$((new + 1))
      reset_root
      ;;
    *)
      show_mix "$work/after.reg"
      fail "$name killed after $delay_ms ms: the registry is a mix of old and new"
      ;;
    esac
  done
  say "$name: $kills kill -9 (run ${run_ms} ms), $journals inside the batch; then $old old, $new new, 0 mixed"
  total_kills=$((total_kills + kills))
  total_journals=$((total_journals + journals))
}

stage=("$diag" --root "$root" stage 1 11 36 100 60)
apply=("$diag" --root "$root" apply-config Frag=2000 RTS=2001 RegDomain=1 TxMax=80)
network=("$diag" --root "$root" network static 1)
import=("$reg" --root "$root" import "$(windows_path "$work/small.reg")")
bulk=("$reg" --root "$root" import "$(windows_path "$work/large.reg")")

sweep "ktp-diag stage" "${stage[@]}"
sweep "ktp-diag apply-config" "${apply[@]}"
# Just before the commit is marked: the whole journal is there to roll back.
sweep_rollback "ktp-diag apply-config" $((last_points - 1)) "${apply[@]}"
sweep "ktp-diag network" "${network[@]}"
sweep "ktp-reg import" "${import[@]}"
sweep_rollback "ktp-reg import" $((last_points - 1)) "${import[@]}"
kill_at_random "ktp-diag stage" "$kills" "${stage[@]}"
kill_at_random "ktp-diag apply-config" "$kills" "${apply[@]}"
kill_at_random "ktp-diag network" "$kills" "${network[@]}"
kill_at_random "ktp-reg import" "$kills" "${import[@]}"
kill_at_random "ktp-reg import (2000 values)" $((kills * 2)) "${bulk[@]}"

# A tree's deletion, which the real registry does key by key: one batch all the same. Each
# write point of a small tree's, then real kills during a large tree's.
tree_file() {
  printf 'Windows Registry Editor Version 5.00\r\n\r\n'
  for k in $(seq 1 "$1"); do
    printf '[HKEY_LOCAL_MACHINE\\Comm\\Tree\\K%04d]\r\n"V"=dword:%08x\r\n\r\n' "$k" "$k"
  done
}
tree_file 6 >"$work/small-tree.reg"
tree_file 3000 >"$work/large-tree.reg"
delete=("$reg" --root "$root" delete 'HKLM\Comm\Tree' /f)
prepare=("$reg" --root "$root" import "$(windows_path "$work/small-tree.reg")")
sweep "ktp-reg delete" "${delete[@]}"
prepare=("$reg" --root "$root" import "$(windows_path "$work/large-tree.reg")")
kill_at_random "ktp-reg delete (3000 keys)" $((kills * 2)) "${delete[@]}"
prepare=()

say "in all: $total_points write points ($total_old old, $total_new new after the kill);" \
  "$total_kills kill -9 ($total_journals inside a batch); never a mix"
