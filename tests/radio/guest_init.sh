#!/bin/busybox sh
# The guest's init: the wireless stack with two simulated radios, then /test.sh, whose
# output goes to the console between markers and whose files in /out follow, compressed and
# base64-encoded (the serial line is slow).
/bin/busybox --install -s /bin
export PATH=/bin:/sbin:/usr/bin:/usr/sbin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
# No tmpfs over /tmp: the programs sit at their build paths, which may lie under /tmp.
mkdir -p /tmp
ip link set lo up
while read -r name; do
  case "$name" in
    mac80211_hwsim) insmod "/lib/modules/$name.ko" radios=2 ;;
    *) insmod "/lib/modules/$name.ko" ;;
  esac || echo "init: insmod $name failed"
done </lib/modules/order
echo "KTP-BOOTED $(cut -d' ' -f1 /proc/uptime)"
echo "KTP-OUTPUT-BEGIN"
sh /test.sh 2>&1
status=$?
echo "KTP-OUTPUT-END"
for f in /out/*; do
  [ -f "$f" ] || continue
  echo "KTP-FILE ${f##*/}"
  gzip -c "$f" | base64
  echo "KTP-FILE-END"
done
echo "KTP-STATUS $status"
sync
poweroff -f
