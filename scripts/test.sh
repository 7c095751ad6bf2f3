#!/usr/bin/env bash
# The whole test suite, as CI runs it: installs what it needs, checks the C++ sources'
# format, builds with warnings as errors, runs every test (window tests under a virtual X
# server), then the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer,
# the threaded tests under ThreadSanitizer, each fuzz harness for a short fixed run, then
# the Windows build with its tests under Wine and the registry parity of the two, and last
# builds the Debian package, installs it and runs a test with the installed programs. The
# package, installer and parity tests are CTest tests of their own labels (package, msi,
# parity), each run once here through its test preset.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh test
jobs=$(nproc)
# Every build goes through ccache: a machine that has run the tests before builds the six
# trees again in a fraction of the time (paths are taken relative to the checkout, so
# another clone of it hits the same cache).
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
export CCACHE_BASEDIR="$PWD"

echo "== C++ sources as .clang-format has them (CMake files are formatted by hand)"
git ls-files -z '*.h' '*.cpp' | xargs -0 clang-format --dry-run --Werror

echo "== dev build"
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs"

# Xvfb here refuses about one X connection in thirty when many clients connect at once, and
# Qt (or Wine) then gives up on the display: a window test that fails is run again, up to
# three times in all. Every other test runs once.
gui_ctest() {
  xvfb-run -a -s "-screen 0 1280x1024x24" ctest "$@" -L gui --repeat until-pass:3 --timeout 600
}

echo "== tests (dev)"
ctest --preset dev -j "$jobs" -LE gui --timeout 600
gui_ctest --preset dev -j "$jobs"

echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan-unit -j "$jobs" --timeout 600

echo "== the generator and workflow tests under ThreadSanitizer; the fuzz harnesses, short runs"
for preset in tsan fuzz; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs" --timeout 600
done

echo "== Windows build (MinGW-w64) and its tests under Wine"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
# Wine now and then hangs a test program as it exits, after its test has passed (two of 242
# in one run on this machine, none in twenty runs of either alone): each Windows test is
# bounded to 5 minutes (the longest takes under 30 s) and one that fails is run once more.
# One still running after 2 minutes has its threads' backtraces put in its output (see
# cmake/wine-run.sh), so that a hang that comes back says where it stood.
ctest --preset windows -j "$jobs" -LE 'gui|parity' --timeout 300 --repeat until-pass:2
# The native dialog's tests need a display, which Wine draws on through X.
gui_ctest --preset windows -j "$jobs"

echo "== the Windows release package installed, run and removed under Wine"
cmake --preset windows-release >/dev/null
cmake --build --preset windows-release -j "$jobs"
ls -l build/windows-release/ktp-*.msi
ctest --preset msi --no-tests=error

echo "== registry parity: the Linux hive and the real registry under Wine"
ctest --preset parity --no-tests=error

echo "== the Debian package, installed and run"
cmake --preset package >/dev/null
cmake --build --preset package -j "$jobs"
ctest --preset package --no-tests=error
