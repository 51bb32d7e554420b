#!/usr/bin/env bash
# Builds Install.exe (x86_64) with the demo payload and starts it under Wine.
#
#   scripts/run.sh [ARGUMENTS...]   e.g. scripts/run.sh -?    or    scripts/run.sh -unknown
#
# Install.exe runs in a private Wine prefix inside the build folder (build/win64/wine/run-prefix,
# kept between runs) with the demo payload folder (build/win64/demo-payload) as its working
# folder, and gets this script's arguments. The script ends with Install.exe's exit code (Wine
# reports it mod 256).
#
# With no display (DISPLAY unset) the program runs on a virtual Xvfb display that nobody sees:
# without arguments it then makes a quiet demo installation and lists what it installed; with
# arguments it is ended after $VX_RUN_TIMEOUT seconds (default 120) should it still run.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/win64
payload=$build/demo-payload

"$root/scripts/setup.sh"
if [[ ! -f $build/CMakeCache.txt ]]; then
  (cd "$root" && cmake --preset win64)
fi
cmake --build "$build" --target Install demo_payload

export VX_BUILD_DIR=$build
export VX_WINEPREFIX=$build/wine/run-prefix

# The choices of the demo installation: both programs into Program Files, the server started
# with Windows, the administration program on the desktop, an administration account.
demo_arguments=(
  -server 'C:\Program Files\Vexora' -serverAtBoot
  -admin 'C:\Program Files\Vexora Administration' -adminOnDesktop
  -password demo -quiet
)

run_install() {
  local rc=0
  (cd "$payload" && "$root/scripts/wine-exec.sh" "$build/Install.exe" "$@") || rc=$?
  echo "run: Install.exe ended with exit code $rc (mod 256)" >&2
  return "$rc"
}

if [[ -n ${DISPLAY:-} ]]; then
  VX_WINE_TIMEOUT=0 run_install "$@"
elif (($# == 0)); then
  echo "run: no display: quiet demo installation: Install.exe ${demo_arguments[*]}" >&2
  "$root/scripts/wine-exec.sh" --prepare "$build"
  stamp=$(mktemp)
  trap 'rm -f "$stamp"' EXIT
  rc=0
  VX_WINE_TIMEOUT=${VX_RUN_TIMEOUT:-120} run_install "${demo_arguments[@]}" || rc=$?
  written=$(cd "$VX_WINEPREFIX/drive_c" && find . -type f -newer "$stamp" \
    -not -path './windows/*' -not -path './users/*/Temp/*' \
    -not -path './users/*/AppData/Local/Temp/*' | sort | sed 's|^\./|  C:/|')
  echo "run: files the run wrote into the prefix's drive C:" >&2
  echo "${written:-  (none)}" >&2
  exit "$rc"
else
  echo "run: no display: Install.exe runs on a virtual display (ended after" \
    "${VX_RUN_TIMEOUT:-120} s)" >&2
  VX_WINE_TIMEOUT=${VX_RUN_TIMEOUT:-120} run_install "$@"
fi
