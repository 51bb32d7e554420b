#!/usr/bin/env bash
# Builds the fuzz targets (tests/fuzz, clang's libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time, as many at once as there are
# processors (VX_FUZZ_JOBS): the translation-data readers,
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

# Runs one target for its time; says how it went in $build/$target.result.
fuzz_one() {
  local target=$1 corpus=$build/corpus/$1 seeds=$build/seeds-$1 log=$build/$1.log runs
  mkdir -p "$corpus" "$seeds"
  # shellcheck disable=SC2046
  cp -f $(seed_files "$target") "$seeds/"
  # shellcheck disable=SC2046
  if "$build/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    $(dictionary "$target") -print_final_stats=1 -artifact_prefix="$build/" \
    "$corpus" "$seeds" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz: $target: ${runs:-?} inputs in ${seconds}s, no failure" >"$build/$target.result"
  else
    {
      echo "fuzz: $target FAILED; its log ($log) ends with:"
      tail -n 40 "$log"
    } >"$build/$target.result"
    return 1
  fi
}

# As many targets at a time as the machine has processors (each fuzzer runs on one); the
# results in a fixed order.
targets=(translation_reader constants_table translation_map command_line_split command_line_walk
  line_list)
parallel=${VX_FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}
failed=0
running=0
rm -f "$build"/*.result
for target in "${targets[@]}"; do
  if ((running >= parallel)); then
    wait -n || failed=1
    running=$((running - 1))
  fi
  fuzz_one "$target" &
  running=$((running + 1))
done
while ((running > 0)); do
  wait -n || failed=1
  running=$((running - 1))
done
for target in "${targets[@]}"; do
  cat "$build/$target.result"
done
exit "$failed"
