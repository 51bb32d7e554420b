#!/usr/bin/env bash
# The benchmark: how long Install.exe takes under Wine, each figure against a floor measured in
# the same run, as most of a Windows program's time under Wine is Wine's own start.
#
#   scripts/bench.sh [--build DIR] [--runs N] [--rounds N] [--win32 DIR] [--trace]
#
#   --build DIR   the x86_64 build folder to measure (default build/win64); configured with the
#                 win64 preset when it has not been. Install.exe, the demo payload and the
#                 benchmark's own programs (bench/) are built in it first.
#   --runs N      timed runs of each program (default $VX_BENCH_RUNS, else 7), after one
#                 untimed run each
#   --rounds N    walks through all eighteen languages per language-switch run (default 3)
#   --win32 DIR   the i686 build folder whose Install.exe size is shown (default build/win32;
#                 only read, never built)
#   --trace       afterwards, RUNS traced runs of the quiet installation (c) and of the wizard:
#                 Install.exe started with VX_TRACE, which makes it note when it reaches each
#                 point of its start-up (and how often it creates a window, a font, an image,
#                 measures a text); printed per point: the median time from the start of the
#                 process until it was first reached, and the median count
#
# Everything runs through scripts/wine-exec.sh in a prefix of its own, BUILD/wine/bench-prefix,
# laid anew from the build's template at the start, as an English user. The programs are started
# and timed on the Windows side (bench_runner.exe: CreateProcess, then QueryPerformanceCounter
# at the process's end or when its window is visible), the cases taking turns run by run:
#
#   (a) empty    bench_empty.exe, a program that ends at once
#   (b) floor    bench_floor.exe, the Win32 work of a full quiet installation and nothing else
#   (c) quiet    Install.exe -server S -admin A -password P -serverAtBoot -serverOnDesktop
#                -adminOnDesktop -adminAtBoot -quiet
#   (s) setupfile VexoraSuiteSetup.exe with the same arguments, in a folder without a payload:
#                the same program with its payload: unpacking, the run, the removal of its folder; its ratio (s-a)/(b-a)
#                is printed beside the quiet one's
#   (d) window   bench_minimal_window.exe, one common-controls window of the wizard's size
#       wizard   Install.exe, until the wizard's window ("Main") is visible
#
# Before each run what an installation leaves is removed (untimed). Printed: min, median and
# max in ms of each, the wizard and the minimal window also until the program first waits for
# input ("idle": its first painting done), the mean time of one language switch of the wizard
# form (bench_language_switch.exe, in-process, without and with the painting it causes), the
# ratios (c - a) / (b - a) and (wizard - a) / (d - a) of the medians (and of the minima, the
# runs least disturbed by other work, and the median of each turn's own ratio, the runs of one
# turn being closest together in time), and the size of both Install.exe builds.
# Environment: $VX_BENCH_JOBS build jobs (default 2).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/win64
win32=$root/build/win32
runs=${VX_BENCH_RUNS:-7}
rounds=3
trace=false

usage() {
  sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
  exit 2
}

while (($#)); do
  case $1 in
    --build) build=${2:?--build needs a folder}; shift 2 ;;
    --runs) runs=${2:?--runs needs a number}; shift 2 ;;
    --rounds) rounds=${2:?--rounds needs a number}; shift 2 ;;
    --win32) win32=${2:?--win32 needs a folder}; shift 2 ;;
    --trace) trace=true; shift ;;
    -h | --help) usage ;;
    *) echo "bench: unknown option $1" >&2; usage ;;
  esac
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "bench: --runs must be a positive number" >&2; exit 2; }
[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "bench: --rounds must be a positive number" >&2; exit 2; }

"$root/scripts/setup.sh"
if [[ ! -f $build/CMakeCache.txt ]]; then
  (cd "$root" && cmake --preset win64 -B "$build")
fi
build=$(cd "$build" && pwd)
echo "bench: building in $build" >&2
cmake --build "$build" -j "${VX_BENCH_JOBS:-2}" --target Install VexoraSuiteSetup demo_payload \
  bench_programs >&2

export VX_BUILD_DIR=$build
export VX_WINEPREFIX=$build/wine/bench-prefix
export VX_WINE_TIMEOUT=${VX_WINE_TIMEOUT:-3600}
# As an English user: Wine takes the language from LC_ALL, which needs no generated locale (the
# shell's complaint that there is none is left out).
wine_exec() {
  LC_ALL=en_US.UTF-8 "$root/scripts/wine-exec.sh" "$@" 2> >(grep -v 'warning: setlocale' >&2)
}
wine_exec --fresh "$build"
trap 'wine_exec --stop "$build" || true' EXIT

# Wine shows the Unix file system as drive Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

payload=$(windows_path "$build/demo-payload")
programs=$(windows_path "$build/bench")
install_exe=$(windows_path "$build/Install.exe")
setup_file=$(windows_path "$build/VexoraSuiteSetup.exe")
server_folder='C:\Program Files\Vexora'
admin_folder='C:\Program Files\Vexora Administration'

plan=$build/bench/plan.txt
results=$build/bench/results.txt
{
  printf 'reset\t%s\t%s\n' "$server_folder" "$admin_folder"
  printf 'empty\texit\tsuite\t%s\t"%s\\bench_empty.exe"\n' "$payload" "$programs"
  printf 'floor\texit\tsuite\t%s\t"%s\\bench_floor.exe" "%s" "%s" P\n' \
    "$payload" "$programs" "$server_folder" "$admin_folder"
  printf 'quiet\texit\tsuite\t%s\t"%s" -server "%s" -admin "%s" -password P -serverAtBoot' \
    "$payload" "$install_exe" "$server_folder" "$admin_folder"
  printf ' -serverOnDesktop -adminOnDesktop -adminAtBoot -quiet\n'
  # The same installation through the one setup file, started in a folder without a payload.
  printf 'setupfile\texit\tsuite\t%s\t"%s" -server "%s" -admin "%s" -password P -serverAtBoot' \
    "$programs" "$setup_file" "$server_folder" "$admin_folder"
  printf ' -serverOnDesktop -adminOnDesktop -adminAtBoot -quiet\n'
  printf 'window\twindow\tsuite\t%s\t"%s\\bench_minimal_window.exe"\n' "$payload" "$programs"
  printf 'wizard\twindow\tsuite\t%s\t"%s"\n' "$payload" "$install_exe"
} >"$plan"

echo "bench: $runs timed runs of each program (the cases take turns)" >&2
wine_exec "$build/bench/bench_runner.exe" "$(windows_path "$plan")" "$runs" >"$results"

echo "bench: $runs runs of $rounds language-list walks in the wizard form" >&2
for ((i = 0; i < runs; i++)); do
  wine_exec "$build/bench/bench_language_switch.exe" "$rounds" | sed 's/^/language\t/'
done >>"$results"

# min median max of the values of "CASE<tab>MEASURE".
stats() {
  awk -F'\t' -v c="$1" -v m="$2" '$1 == c && $2 == m { print $3 }' "$results" | sort -g |
    awk '{ v[NR] = $1 }
         END {
           if (NR == 0) { print "- - - 0"; exit }
           med = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
           printf "%.1f %.1f %.1f %d\n", v[1], med, v[NR], NR
         }'
}
median() { stats "$1" "$2" | cut -d' ' -f2; }
minimum() { stats "$1" "$2" | cut -d' ' -f1; }
ratio() { awk -v x="$1" -v f="$2" -v a="$3" 'BEGIN { printf "%.2f", (x - a) / (f - a) }'; }
row() {
  local min med max n
  read -r min med max n < <(stats "$2" "$3")
  printf '%-44s %5s %9s %9s %9s\n' "$1" "$n" "$min" "$med" "$max"
}
size() {
  if [[ -f $1 ]]; then
    local bytes
    bytes=$(stat -c %s "$1")
    awk -v b="$bytes" 'BEGIN { printf "%.1f KiB (%d bytes)", b / 1024, b }'
  else
    printf 'not built'
  fi
}

echo
printf '%-44s %5s %9s %9s %9s\n' "Under Wine, ms" runs min median max
row "(a) empty program" empty exit
row "(b) floor: the quiet installation's work" floor exit
row "(c) Install.exe -quiet, every option" quiet exit
row "(s) the same through VexoraSuiteSetup.exe" setupfile exit
row "(d) minimal window, until visible" window shown
row "    wizard, until visible" wizard shown
row "(d) minimal window, until idle" window idle
row "    wizard, until idle" wizard idle
row "language switch, mean of $((rounds * 18))" language switch
row "language switch with painting, mean of $((rounds * 18))" language switch+paint
echo
# The ratios of the medians, and of the minima (the runs least disturbed by other work).
ratios() {
  local of=$1 a
  a=$($of empty exit)
  printf '%-16s %12s %12s %18s %18s\n' "$2" "$(ratio "$($of quiet exit)" "$($of floor exit)" "$a")" \
    "$(ratio "$($of setupfile exit)" "$($of floor exit)" "$a")" \
    "$(ratio "$($of wizard shown)" "$($of window shown)" "$a")" \
    "$(ratio "$($of wizard idle)" "$($of window idle)" "$a")"
}
printf '%-16s %12s %12s %18s %18s\n' "Ratios" "quiet" "setup file" "wizard visible" \
  "wizard idle"
printf '%-16s %12s %12s %18s %18s\n' "" "(c-a)/(b-a)" "(s-a)/(b-a)" "(w-a)/(d-a)" "(w-a)/(d-a)"
ratios median "of the medians"
ratios minimum "of the minima"
# Each run's ratio among the cases of its own turn (the k-th run of each case), then their
# median: the machine's speed drifts over a session, and the cases of one turn ran closest
# together in time.
turn_ratio() {
  awk -F'\t' -v c="$1" -v cm="$2" -v f="$3" -v fm="$4" '
    $1 == "empty" && $2 == "exit" { a[++na] = $3 }
    $1 == c && $2 == cm { x[++nx] = $3 }
    $1 == f && $2 == fm { y[++ny] = $3 }
    END {
      n = 0
      for (k = 1; k <= na && k <= nx && k <= ny; ++k)
        if (y[k] > a[k]) r[++n] = (x[k] - a[k]) / (y[k] - a[k])
      if (n == 0) { print "-"; exit }
      for (i = 2; i <= n; ++i)  # insertion sort: a few dozen values
        for (j = i; j > 1 && r[j - 1] > r[j]; --j) { t = r[j]; r[j] = r[j - 1]; r[j - 1] = t }
      printf "%.2f", n % 2 ? r[(n + 1) / 2] : (r[n / 2] + r[n / 2 + 1]) / 2
    }' "$results"
}
printf '%-16s %12s %12s %18s %18s\n' "of each turn" "$(turn_ratio quiet exit floor exit)" \
  "$(turn_ratio setupfile exit floor exit)" \
  "$(turn_ratio wizard shown window shown)" "$(turn_ratio wizard idle window idle)"
echo
printf 'Install.exe x86_64 (%s): %s\n' "${build#"$root"/}" "$(size "$build/Install.exe")"
printf 'Install.exe i686   (%s): %s\n' "${win32#"$root"/}" "$(size "$win32/Install.exe")"
printf 'VexoraSuiteSetup.exe x86_64: %s\n' "$(size "$build/VexoraSuiteSetup.exe")"
printf 'VexoraSuiteSetup.exe i686:   %s\n' "$(size "$win32/VexoraSuiteSetup.exe")"

$trace || exit 0
trace_plan=$build/bench/trace-plan.txt
traced=$build/bench/trace.txt
grep -P '^(reset|quiet|wizard)\t' "$plan" >"$trace_plan"
echo >&2
echo "bench: $runs traced runs of the quiet installation and the wizard" >&2
wine_exec "$build/bench/bench_runner.exe" "$(windows_path "$trace_plan")" "$runs" \
  "$(windows_path "$build/bench/trace.log")" >"$traced"
# Per case: each point with the median of its first time and of its count, by time.
for case in quiet wizard; do
  echo
  printf '%-44s %9s %7s\n' "Trace of $case, ms from the process's start" median count
  awk -F'\t' -v c="$case" '
    function median(list,   n, v, i, j, t) {
      n = split(list, v, " ")
      for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; j--) {
        t = v[j]; v[j] = v[j - 1]; v[j - 1] = t
      }
      return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    $1 == c && $2 == "at" { at[$3] = at[$3] " " $4 }
    $1 == c && $2 == "count" { count[$3] = count[$3] " " $4 }
    END { for (p in at) printf "%s\t%.1f\t%g\n", p, median(at[p]), median(count[p]) }' \
    "$traced" | sort -t$'\t' -k2,2g | awk -F'\t' '{ printf "%-44s %9s %7s\n", $1, $2, $3 }'
done
