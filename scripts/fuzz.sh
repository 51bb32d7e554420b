#!/usr/bin/env bash
# Builds the fuzz targets of the translation-data readers (tests/fuzz, clang's libFuzzer with
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs each for a bounded time, starting
# from the program's own data. Fails on the first crash, sanitizer report, leak or time-out.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET]     default 20
#
# Build folder: $VX_FUZZ_BUILD_DIR or build/fuzz. The corpus grown there is reused by the next
# run; a failing input is kept there as crash-*/leak-*/timeout-* and its log is printed.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${VX_FUZZ_BUILD_DIR:-$root/build/fuzz}
seconds=${1:-20}

mkdir -p "$build"
if ! { CXX=${VX_FUZZ_CXX:-clang++} cmake -S "$root/tests/fuzz" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo && cmake --build "$build" -j2; } >"$build/build.log" 2>&1; then
  echo "fuzz: building the fuzz targets failed:"
  tail -n 40 "$build/build.log"
  exit 1
fi

seed_files() {
  case $1 in
    translation_reader) echo "$root"/src/lang/translations/*.lng ;;
    constants_table) echo "$build/seeds/DKLANG_CONSTS.bin" ;;
    translation_map) echo "$build/seeds/MAIN_LANGDATA.bin" ;;
  esac
}

failed=0
for target in translation_reader constants_table translation_map; do
  corpus=$build/corpus/$target
  seeds=$build/seeds-$target
  mkdir -p "$corpus" "$seeds"
  # shellcheck disable=SC2046
  cp -f $(seed_files "$target") "$seeds/"
  log=$build/$target.log
  if "$build/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/" "$corpus" "$seeds" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz: $target: ${runs:-?} inputs in ${seconds}s, no failure"
  else
    echo "fuzz: $target FAILED; its log ($log) ends with:"
    tail -n 40 "$log"
    failed=1
  fi
done
exit "$failed"
