#!/usr/bin/env bash
# Boots Debian's kernel under qemu (software emulation) with mac80211_hwsim's two radios and
# runs one guest script there as root; prints what it printed, copies the files it left in
# /out back to OUT_DIR, and exits with its status.
#
#   boot_hwsim.sh [--file PATH]... GUEST_SCRIPT OUT_DIR
#
# --file puts a host file (a program, with the shared libraries it loads) into the guest at
# the same path. Exits 77 (skipped) with the reason when qemu, the kernel image or its
# wireless modules are missing.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

files=()
while [ $# -gt 0 ]; do
  case "$1" in
    --file) files+=("$2"); shift 2 ;;
    *) break ;;
  esac
done
[ $# -eq 2 ] || { echo "usage: boot_hwsim.sh [--file PATH]... GUEST_SCRIPT OUT_DIR" >&2; exit 2; }
guest_script=$1
out_dir=$2

skip() {
  echo "skipped: $*"
  exit 77
}
qemu=$(command -v qemu-system-x86_64) || skip "qemu-system-x86_64 is not installed (qemu-system-x86)"
busybox=$(command -v busybox) || skip "busybox is not installed (busybox-static)"
file -L "$busybox" | grep -q 'statically linked' || skip "$busybox is not statically linked (busybox-static)"
kernel=$(ls /boot/vmlinuz-* 2>/dev/null | sort -V | tail -n 1) || true
[ -n "$kernel" ] && [ -r "$kernel" ] || skip "no readable kernel image in /boot (linux-image-amd64)"
version=${kernel#/boot/vmlinuz-}
modules=/lib/modules/$version
[ -d "$modules" ] || skip "no modules for kernel $version in $modules"
[ -r /lib/firmware/regulatory.db ] || skip "no /lib/firmware/regulatory.db (wireless-regdb)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
mkdir -p "$root"/{bin,dev,proc,sys,tmp,out,lib/firmware,lib/modules,etc}
cp "$busybox" "$root/bin/busybox"
cp /lib/firmware/regulatory.db /lib/firmware/regulatory.db.p7s "$root/lib/firmware/" 2>/dev/null ||
  cp /lib/firmware/regulatory.db "$root/lib/firmware/"

# The wireless stack, in load order; a module may be compressed (.ko.xz, .ko.zst).
for name in virtio_ring virtio rfkill libarc4 cfg80211 mac80211 mac80211_hwsim; do
  found=$(find "$modules" -name "$name.ko*" | head -n 1)
  [ -n "$found" ] || skip "module $name is missing from $modules"
  case "$found" in
    *.ko) cp "$found" "$root/lib/modules/$name.ko" ;;
    *.ko.xz) xz -dc "$found" >"$root/lib/modules/$name.ko" ;;
    *.ko.zst) zstd -qdc "$found" >"$root/lib/modules/$name.ko" ;;
    *.ko.gz) gzip -dc "$found" >"$root/lib/modules/$name.ko" ;;
  esac
  echo "$name" >>"$root/lib/modules/order"
done

# A file at its own path, and for a program every shared library it loads.
add_file() {
  local path=$1
  mkdir -p "$root$(dirname "$path")"
  cp -L "$path" "$root$path"
}
for f in "${files[@]}"; do
  f=$(realpath -s "$f")
  add_file "$f"
  if file -L "$f" | grep -q 'dynamically linked'; then
    ldd "$f" | grep -o '/[^ ]*' | while read -r lib; do
      [ -e "$root$lib" ] || add_file "$lib"
    done
  fi
done

cp "$here/guest_init.sh" "$root/init"
cp "$guest_script" "$root/test.sh"
chmod +x "$root/init" "$root/test.sh"
(cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) >"$work/initrd.gz"

# The whole boot-and-test has three minutes; the guest script gets what is left after boot.
log=$work/console.log
started=$(date +%s)
# When the guest's script begins: the boot's wall time.
(
  for _ in $(seq 1 400); do
    grep -aq KTP-OUTPUT-BEGIN "$log" 2>/dev/null && { date +%s >"$work/booted"; exit; }
    sleep 0.5
  done
) &
watcher=$!
set +e
timeout 170 "$qemu" -nographic -no-reboot -m 1024 -smp 1 \
  -kernel "$kernel" -initrd "$work/initrd.gz" \
  -append "console=ttyS0 noapic panic=-1 quiet loglevel=3 rdinit=/init" \
  -nic none -monitor none -serial "file:$log" </dev/null
qemu_status=$?
set -e
kill "$watcher" 2>/dev/null || true
wait "$watcher" 2>/dev/null || true
booted=$(cat "$work/booted" 2>/dev/null || echo "$started")
echo "boot_hwsim: booted in $((booted - started)) s (guest: $(grep -ao 'KTP-BOOTED [0-9.]*' "$log" | cut -d' ' -f2) s)," \
  "ran $(($(date +%s) - started)) s in all (qemu status $qemu_status)"

mkdir -p "$out_dir"
cp "$log" "$out_dir/console.log"
# The guest's output: its lines between the markers, its files base64-encoded after them.
awk -v out="$out_dir" '
  /^KTP-FILE / { name = $2; sub(/\r$/, "", name); file = out "/" name ".b64"; printf "" > file; next }
  /^KTP-FILE-END/ { close(file); file = ""; next }
  file != "" { sub(/\r$/, ""); print >> file; next }
' "$log"
for encoded in "$out_dir"/*.b64; do
  [ -e "$encoded" ] || continue
  base64 -d "$encoded" | gzip -dc >"${encoded%.b64}" && rm "$encoded"
done
# (The console's escape sequences may stand before the first marker.)
tr -d '\r' <"$log" | sed -n '/KTP-OUTPUT-BEGIN$/,/^KTP-OUTPUT-END$/p' | sed '1d;$d'
status=$(grep -a -o 'KTP-STATUS [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
if [ -z "$status" ]; then
  echo "boot_hwsim: the guest gave no status; its console ends:" >&2
  tail -n 40 "$log" | tr -d '\r' >&2
  exit 1
fi
exit "$status"
