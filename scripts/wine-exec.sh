#!/usr/bin/env bash
# Runs a Windows program of this project under Wine. CMake uses it as the cross-compiling
# emulator of the x86_64 build, so every Windows test runs through it.
#
#   wine-exec.sh PROGRAM.exe [ARGS...]  run PROGRAM; its exit code is passed through (Wine
#                                       reports it mod 256)
#   wine-exec.sh --fresh BUILD_DIR      end the build's Wine processes and lay its prefix anew
#   wine-exec.sh --prepare BUILD_DIR    make the build's prefix unless it exists
#   wine-exec.sh --stop BUILD_DIR       end the build's Wine processes and its own X display
#
# Prefix: BUILD_DIR/wine/prefix, or $VX_WINEPREFIX. BUILD_DIR is $VX_BUILD_DIR or the nearest
# folder above PROGRAM that holds a CMakeCache.txt. A prefix is copied from the template
# BUILD_DIR/wine/template, which is booted once (`wineboot -i`) and whose links from the user's
# Desktop, Documents, ... to the Unix home folder are replaced by real folders, so nothing a
# program does reaches the home folder. Its X windows are unmanaged (Wine draws their frames).
#
# Language: Wine takes the user's language from the locale variables when its server starts
# (here LC_ALL=de_DE.UTF-8 gives German, while LANG=de_DE.UTF-8 alone leaves English). A run
# whose locale variables differ from the running server's restarts the server.
#
# Display: $DISPLAY when set, unless $VX_PRIVATE_DISPLAY is 1 (programs that run beside others
# and must not share their focus). Otherwise an Xvfb display on a free number is started for the
# prefix and shared by the following runs; it ends by itself once the prefix's wineserver has
# ended (the server stays 30 s after its last program, which keeps the start of the next
# program fast).
#
# No step waits forever: each program is limited to $VX_WINE_TIMEOUT seconds (default 900;
# 0 means no limit) and every wait for a lock, the display or a boot has its own limit.
# The program's output is collected in files and copied out when it has ended, so that no
# Wine helper process that outlives it holds the caller's pipes open.
set -euo pipefail

WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEARCH=win64

die() {
  echo "wine-exec: $*" >&2
  exit 125
}

# The build folder: $VX_BUILD_DIR, or the nearest folder above $1 with a CMakeCache.txt.
find_build_dir() {
  if [[ -n ${VX_BUILD_DIR:-} ]]; then
    (cd "$VX_BUILD_DIR" && pwd)
    return
  fi
  local d
  d=$(cd "$(dirname "$1")" && pwd)
  while [[ $d != / ]]; do
    if [[ -f $d/CMakeCache.txt ]]; then
      echo "$d"
      return
    fi
    d=$(dirname "$d")
  done
  die "no build folder above $1 (set VX_BUILD_DIR)"
}

set_paths() {
  WINE_DIR=$1/wine
  TEMPLATE=$WINE_DIR/template
  PREFIX=${VX_WINEPREFIX:-$WINE_DIR/prefix}
  LOCK=$PREFIX.lock
  XSTATE=$PREFIX.display
  mkdir -p "$WINE_DIR" "$(dirname "$PREFIX")"
}

server() { WINEPREFIX=$1 "$WINESERVER" "${@:2}"; }

# True while a wineserver runs for prefix $1 (`wineserver -w` returns at once when none runs).
server_running() {
  [[ -d $1 ]] || return 1
  local rc=0
  WINEPREFIX=$1 timeout 1 "$WINESERVER" -w >/dev/null 2>&1 || rc=$?
  [[ $rc == 124 ]]
}

# Ends every Wine process of prefix $1 and waits (bounded) for its server to go.
kill_server() {
  [[ -d $1 ]] || return 0
  server "$1" -k >/dev/null 2>&1 || true
  WINEPREFIX=$1 timeout 30 "$WINESERVER" -w >/dev/null 2>&1 || true
}

# Starts Xvfb on a free display number, or reuses the one recorded for this prefix; exports
# DISPLAY. Called with the prefix lock held exclusively.
ensure_display() {
  local n pid
  if [[ -f $XSTATE ]]; then
    read -r n pid <"$XSTATE" || true
    if [[ -n ${pid:-} ]] && kill -0 "$pid" 2>/dev/null && [[ -S /tmp/.X11-unix/X$n ]]; then
      export DISPLAY=:$n
      return
    fi
    rm -f "$XSTATE"
  fi
  # One run at a time picks a number, across the prefixes (tests run in two at once): two that
  # picked the same free number would share one display, and the first to end would end it.
  exec 6>>/tmp/vx-wine-display.lock
  flock -x -w 120 6 || die "the display lock stays busy"
  for ((n = 90; n < 190; n++)); do
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
    setsid Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 9>&- 6>&- &
    pid=$!
    local i
    for ((i = 0; i < 100; i++)); do
      [[ -S /tmp/.X11-unix/X$n ]] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null && [[ -S /tmp/.X11-unix/X$n ]]; then
      echo "$n $pid" >"$XSTATE"
      export DISPLAY=:$n
      start_display_watch "$pid"
      exec 6>&-
      return
    fi
    kill "$pid" 2>/dev/null || true
  done
  die "no free X display number for Xvfb"
}

# Ends the Xvfb process $1 once the prefix has no wineserver and no run holds its lock.
start_display_watch() {
  local xpid=$1
  (
    exec 9>&- 6>&- </dev/null >/dev/null 2>&1
    while kill -0 "$xpid" 2>/dev/null; do
      # Blocks while a server runs; returns at once when there is none.
      WINEPREFIX=$PREFIX timeout 3600 "$WINESERVER" -w || true
      exec 8>>"$LOCK"
      if flock -x -w 600 8; then
        if ! server_running "$PREFIX"; then
          kill "$xpid" 2>/dev/null || true
          rm -f "$XSTATE"
          exit 0
        fi
      fi
      exec 8>&-
      sleep 1
    done
  ) &
  disown
}

# `reg add ARGS...` in the prefix $1, tried up to three times: a first registry write of a
# freshly booted prefix now and then fails while the prefix's own programs settle. The last
# attempt's output is shown when all fail.
reg_add() {
  local prefix=$1 attempt out
  shift
  for attempt in 1 2 3; do
    if out=$(WINEPREFIX=$prefix timeout 120 "$WINE" reg add "$@" /f </dev/null 2>&1 7>&- 9>&-); then
      return 0
    fi
    WINEPREFIX=$prefix timeout 60 "$WINESERVER" -w || true
    sleep "$attempt"
  done
  echo "wine-exec: reg add $* failed: $out" >&2
  return 1
}

# Boots the template once. Called with the prefix lock held exclusively.
ensure_template() {
  [[ -f $TEMPLATE/.ready ]] && return
  exec 7>>"$TEMPLATE.lock"
  flock -x -w 600 7 || die "template lock busy"
  if [[ ! -f $TEMPLATE/.ready ]]; then
    local tmp=$TEMPLATE.new
    discard "$tmp"
    discard "$TEMPLATE"
    mkdir -p "$tmp"
    echo "wine-exec: booting a Wine prefix template (once per build folder)" >&2
    WINEPREFIX=$tmp timeout 300 "$WINE" wineboot -i </dev/null >/dev/null 2>&1 7>&- 9>&- ||
      die "wineboot failed"
    # X windows that no window manager looks after: with none running (Xvfb), Wine would
    # otherwise wait 2 s for one each time a window is hidden or destroyed.
    reg_add "$tmp" 'HKCU\Software\Wine\X11 Driver' /v Managed /d N ||
      die "cannot configure the template"
    # Chinese and Japanese texts: the dialog fonts fall back to WenQuanYi Micro Hei (Debian's
    # fonts-wqy-microhei), as a Windows system links its dialog fonts to its CJK fonts.
    local key='HKLM\Software\Microsoft\Windows NT\CurrentVersion' name
    for name in Tahoma "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif" "Times New Roman"; do
      reg_add "$tmp" "$key\FontLink\SystemLink" /v "$name" /t REG_MULTI_SZ \
        /d "wqy-microhei.ttc,WenQuanYi Micro Hei" || die "cannot configure the template's fonts"
    done
    for name in SimSun "MS Gothic" "MS UI Gothic" "Microsoft YaHei" PMingLiU Meiryo; do
      reg_add "$tmp" "$key\FontSubstitutes" /v "$name" /d "WenQuanYi Micro Hei" ||
        die "cannot configure the template's fonts"
    done
    WINEPREFIX=$tmp timeout 60 "$WINESERVER" -w || true
    local link
    for link in "$tmp"/drive_c/users/*/*; do
      if [[ -L $link ]]; then
        rm "$link"
        mkdir "$link"
      fi
    done
    # Wine's own Tahoma and Marlett (Debian's fonts-wine), as a Windows system has them: without
    # them the dialogs fall back to a wider font and the title bar buttons show as letters.
    local font
    for font in /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf \
      /usr/share/wine/fonts/marlett.ttf; do
      [[ -f $font ]] && cp "$font" "$tmp/drive_c/windows/Fonts/"
    done
    mv "$tmp" "$TEMPLATE"
    touch "$TEMPLATE/.ready"
  fi
  exec 7>&-
}

# Removes folder $1. Wine programs of an ended server may still be writing into it for a
# moment, so it is moved aside first and its removal retried.
discard() {
  [[ -e $1 ]] || return 0
  local old=$1.old.$$ i
  mv "$1" "$old"
  for ((i = 0; i < 20; i++)); do
    rm -rf "$old" 2>/dev/null && return 0
    sleep 0.5
  done
  echo "wine-exec: could not remove $old" >&2
}

ensure_prefix() {
  [[ -f $PREFIX/.ready ]] && return
  discard "$PREFIX"
  discard "$PREFIX.new"
  cp -a "$TEMPLATE" "$PREFIX.new"
  mv "$PREFIX.new" "$PREFIX"
}

lock_prefix() {
  exec 9>>"$LOCK"
  flock -x -w 600 9 || die "prefix $PREFIX is locked by another run"
}

case ${1:-} in
  "" | -h | --help)
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
    exit 2
    ;;
  --fresh | --prepare)
    set_paths "$(cd "${2:?build folder}" && pwd)"
    lock_prefix
    if [[ $1 == --fresh ]]; then
      kill_server "$PREFIX"
      rm -f "$PREFIX/.ready"
    fi
    [[ -n ${DISPLAY:-} && ${VX_PRIVATE_DISPLAY:-} != 1 ]] || ensure_display
    ensure_template
    ensure_prefix
    exit 0
    ;;
  --stop)
    set_paths "$(cd "${2:?build folder}" && pwd)"
    lock_prefix
    kill_server "$PREFIX"
    if [[ -f $XSTATE ]]; then
      read -r n pid <"$XSTATE" || true
      if [[ -n ${pid:-} ]]; then kill "$pid" 2>/dev/null || true; fi
      rm -f "$XSTATE"
    fi
    exit 0
    ;;
esac

program=$1
shift
[[ -f $program ]] || die "no such program: $program"
set_paths "$(find_build_dir "$program")"

lock_prefix
[[ -n ${DISPLAY:-} && ${VX_PRIVATE_DISPLAY:-} != 1 ]] || ensure_display
ensure_template
ensure_prefix
export WINEPREFIX=$PREFIX
# The server outlives each program by 30 s, so the next one starts without booting it again.
# `wineserver -p30` starts one, or exits with 2 when one runs already.
# The user's language is taken from the locale variables when the server starts: a run with
# other values than the running server's starts a new server.
locale_key="LC_ALL=${LC_ALL:-} LC_MESSAGES=${LC_MESSAGES:-} LC_CTYPE=${LC_CTYPE:-} LANG=${LANG:-}"
start_server() { "$WINESERVER" -p30 </dev/null >/dev/null 2>&1 9>&-; }
rc=0
start_server || rc=$?
if [[ $rc == 2 && $(cat "$PREFIX.locale" 2>/dev/null) != "$locale_key" ]]; then
  kill_server "$PREFIX"
  rc=0
  start_server || rc=$?
fi
if [[ $rc == 0 ]]; then
  echo "$locale_key" >"$PREFIX.locale"
fi
# Runs may share the prefix from now on; a --fresh or --stop waits for them.
flock -s 9

out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
limit=${VX_WINE_TIMEOUT:-900}
rc=0
if [[ $limit == 0 ]]; then
  "$WINE" "$program" "$@" </dev/null >"$out" 2>"$err" 9>&- || rc=$?
else
  timeout -k 10 "$limit" "$WINE" "$program" "$@" </dev/null >"$out" 2>"$err" 9>&- || rc=$?
fi
cat "$out"
cat "$err" >&2
if [[ $rc == 124 || $rc == 137 ]] && [[ $limit != 0 ]]; then
  echo "wine-exec: $program did not end within $limit s; ending the prefix's processes" >&2
  kill_server "$PREFIX"
fi
exit "$rc"
