#!/usr/bin/env bash
# Installs what building and testing need, builds the three targets (native, win64, win32) and
# runs the native unit tests under AddressSanitizer and UndefinedBehaviorSanitizer (native-asan),
# and the win64 tests under Wine (unit and end-to-end tests).
# 32-bit programs cannot run on these machines, so the win32 build is only built (the program
# alone, without its tests).
# Exits non-zero when any step fails; the last line sums up.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root" || exit 1
jobs=$(nproc 2>/dev/null || echo 2)
started=$SECONDS
failed=()
passed=0

# Runs step "$1" (the command after it) and records the outcome; returns its status.
step() {
  local name=$1 t=$SECONDS
  shift
  echo "==> $name"
  if "$@"; then
    echo "==> $name: ok ($((SECONDS - t)) s)"
    passed=$((passed + 1))
    return 0
  fi
  echo "==> $name: FAILED ($((SECONDS - t)) s)"
  failed+=("$name")
  return 1
}

summary() {
  local total=$((SECONDS - started))
  if ((${#failed[@]})); then
    echo "test.sh: FAILED: ${failed[*]} ($passed steps passed, $total s)"
    exit 1
  fi
  echo "test.sh: PASSED ($passed steps, $total s)"
  exit 0
}

step setup scripts/setup.sh || summary

# The native unit tests run once, under the sanitizers: a plain native build would compile the
# same sources again for the same tests (the native preset stays for working on the code).
step "configure native-asan" cmake --preset native-asan &&
  step "build native-asan" cmake --build --preset native-asan -j "$jobs" &&
  step "test native-asan" ctest --preset native-asan --timeout 900

# The i686 program is built alongside the x86_64 build and its tests, one job at a time: the
# Wine tests leave a processor idle for most of their run.
win32_log=build/win32-build.log
mkdir -p build
{ cmake --preset win32 && cmake --build --preset win32 -j 1; } >"$win32_log" 2>&1 &
win32_build=$!
# The shipped program's size stays under this ceiling (450 KiB).
win32_ceiling=460800
# Shows the i686 build's output once it has ended; its status, which fails as well when the
# program has reached the ceiling.
finish_win32() {
  local status=0 size
  wait "$win32_build" || status=$?
  cat "$win32_log"
  ((status == 0)) || return "$status"
  size=$(stat -c %s build/win32/Install.exe) || return 1
  echo "i686 Install.exe: $size bytes (ceiling: under $win32_ceiling)"
  ((size < win32_ceiling))
}

step "configure win64" cmake --preset win64 &&
  step "build win64" cmake --build --preset win64 -j "$jobs" &&
  step "test win64" ctest --preset win64 --timeout 900
# End the build's Wine processes and X display at once rather than when idle.
scripts/wine-exec.sh --stop build/win64 || true
step "build win32" finish_win32

# The readers of the translation data against malformed input: a bounded run per reader.
step "fuzz readers" scripts/fuzz.sh "${VX_FUZZ_SECONDS:-20}"

summary
