#!/usr/bin/env bash
# Installs the Debian packages KTP builds, runs and tests with (idempotent).
# Usage: scripts/deps.sh [run|test]
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libsqlite3-dev
  qt6-base-dev libx11-dev libncurses-dev
  iproute2 help2man
  libnl-genl-3-dev
)
if [ "${1:-run}" = test ]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth x11-utils iperf3 tmux python3
             dpkg-dev file clang clang-format libclang-rt-14-dev llvm ccache)
  # The Windows build (MinGW-w64 cross build, GoogleTest from its sources) and Wine to run it.
  packages+=(g++-mingw-w64-x86-64-posix wine64 wine googletest)
  # The Unix side of a Windows test program that hangs under Wine (cmake/wine-run.sh).
  packages+=(gdb)
  # The report's rendering test, and the Windows Installer package.
  packages+=(chromium msitools wixl)
  # The report as a PDF, read back and rendered page by page.
  packages+=(poppler-utils)
  # Real clicks on the dialogs' windows, from outside the program (the held-input tests).
  packages+=(xdotool)
  # The installed man pages rendered and the user unit verified.
  packages+=(groff-base man-db systemd)
  # The real-radio test: Debian's kernel under qemu with its simulated radios, a busybox
  # initramfs, the regulatory database, tshark to read the capture (iw to look by hand).
  packages+=(qemu-system-x86 linux-image-amd64 busybox-static wireless-regdb cpio tshark iw)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
