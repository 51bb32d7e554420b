#!/usr/bin/env bash
# Installs what building and testing need, builds the three targets (native, win64, win32) and
# runs the native unit tests, then the same under AddressSanitizer and UndefinedBehaviorSanitizer
# (native-asan), and the win64 tests under Wine (unit and end-to-end tests).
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

for preset in native native-asan win64 win32; do
  step "configure $preset" cmake --preset "$preset" &&
    step "build $preset" cmake --build --preset "$preset" -j "$jobs" &&
    case $preset in
      native) step "test native" ctest --preset native --timeout 900 ;;
      native-asan) step "test native-asan" ctest --preset native-asan --timeout 900 ;;
      win64)
        step "test win64" ctest --preset win64 --timeout 900
        # End the build's Wine processes and X display at once rather than when idle.
        scripts/wine-exec.sh --stop build/win64 || true
        ;;
    esac
done

# The readers of the translation data against malformed input: a bounded run per reader.
step "fuzz readers" scripts/fuzz.sh "${VX_FUZZ_SECONDS:-20}"

summary
