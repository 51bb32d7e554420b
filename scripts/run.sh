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
# without arguments it then makes a quiet demo installation and prints what it installed, as
# the Windows side sees it (inspect_installation.exe: files with sizes, the configuration files,
# the shortcuts, the registry values and the service), then the files the run wrote; with
# arguments it is ended after $VX_RUN_TIMEOUT seconds (default 120) should it still run.
#
# $VX_RUN_BUILD_DIR names another x86_64 build folder to use instead of build/win64.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${VX_RUN_BUILD_DIR:-$root/build/win64}

"$root/scripts/setup.sh"
if [[ ! -f $build/CMakeCache.txt ]]; then
  (cd "$root" && cmake --preset win64 -B "$build")
fi
build=$(cd "$build" && pwd)
payload=$build/demo-payload
cmake --build "$build" --target Install demo_payload

export VX_BUILD_DIR=$build
export VX_WINEPREFIX=$build/wine/run-prefix

# The choices of the demo installation: both programs into Program Files, the server started
# with Windows, the administration program on the desktop, an administration account.
server_folder='C:\Program Files\Vexora'
admin_folder='C:\Program Files\Vexora Administration'
demo_arguments=(
  -server "$server_folder" -serverAtBoot
  -admin "$admin_folder" -adminOnDesktop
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
  cmake --build "$build" --target inspect_installation
  "$root/scripts/wine-exec.sh" --prepare "$build"
  stamp=$(mktemp)
  trap 'rm -f "$stamp"' EXIT
  rc=0
  VX_WINE_TIMEOUT=${VX_RUN_TIMEOUT:-120} run_install "${demo_arguments[@]}" || rc=$?
  # Read back on the Windows side, in the same prefix, by code that is not the program's.
  echo "run: what the installation left, as Windows sees it:" >&2
  VX_WINE_TIMEOUT=60 "$root/scripts/wine-exec.sh" "$build/inspect_installation.exe" \
    "$server_folder" "$admin_folder" || echo "run: the inspection failed" >&2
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
