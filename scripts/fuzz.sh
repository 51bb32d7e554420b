#!/usr/bin/env bash
# Builds the fuzz targets (tests/fuzz, clang's libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time: the translation-data readers,
# starting from the program's own data, and the property targets of the command line and of the
# settings files' line lists, starting from the seeds in tests/fuzz/seeds (with the option
# names and line ends of tests/fuzz/*.dict). Fails on the first crash, violated property,
# sanitizer report, leak or time-out.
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
    command_line_split | command_line_walk) echo "$root"/tests/fuzz/seeds/command_line/* ;;
    line_list) echo "$root"/tests/fuzz/seeds/line_list/* ;;
  esac
}

# The dictionary a target starts with, if any.
dictionary() {
  case $1 in
    command_line_split | command_line_walk) echo "-dict=$root/tests/fuzz/command_line.dict" ;;
    line_list) echo "-dict=$root/tests/fuzz/line_list.dict" ;;
  esac
}

failed=0
for target in translation_reader constants_table translation_map command_line_split \
  command_line_walk line_list; do
  corpus=$build/corpus/$target
  seeds=$build/seeds-$target
  mkdir -p "$corpus" "$seeds"
  # shellcheck disable=SC2046
  cp -f $(seed_files "$target") "$seeds/"
  log=$build/$target.log
  # shellcheck disable=SC2046
  if "$build/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    $(dictionary "$target") -print_final_stats=1 -artifact_prefix="$build/" \
    "$corpus" "$seeds" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz: $target: ${runs:-?} inputs in ${seconds}s, no failure"
  else
    echo "fuzz: $target FAILED; its log ($log) ends with:"
    tail -n 40 "$log"
    failed=1
  fi
done
exit "$failed"
