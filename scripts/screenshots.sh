#!/usr/bin/env bash
# Pictures of the wizard for people to look at: every language in every state, or the README's.
#
#   scripts/screenshots.sh [--scale PERCENT]... [--lang INDEX]...   all eighteen languages x
#       the five states (page1, page2, page3, progress, finish) into
#       build/screenshots/<PERCENT>/<lang>-<state>.png; the scale defaults to 150 %
#   scripts/screenshots.sh --readme   the README's pictures: English at 100 %, the three pages
#       and the finished run, into docs/images/wizard-<state>.png
#
# It builds the x86_64 program and the harness (tests/e2e/hosts/screenshots.cpp) in
# build/win64 (or $VX_BUILD_DIR) when needed and runs them in a private Wine prefix
# (<build>/wine/screenshots-prefix), laid anew for each scale: the scale is the user's
# LogPixels (96 per 100 %), which Wine reads when a program starts. Not part of
# scripts/test.sh: a full run takes minutes.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${VX_BUILD_DIR:-$root/build/win64}")
scales=()
langs=()
readme=0
while (($#)); do
  case $1 in
    --scale) scales+=("${2:?percent}"); shift 2 ;;
    --lang) langs+=("${2:?language index}"); shift 2 ;;
    --readme) readme=1; shift ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "screenshots.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
if ((readme)); then
  scales=(100)
  langs=(0)
  states=page1,page2,page3,finish
else
  ((${#scales[@]})) || scales=(150)
  states=all
fi

if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake --preset win64 -B "$build"
fi
cmake --build "$build" -j2 --target Install screenshots demo_payload

winpath() { echo "Z:${1//\//\\}"; }
export VX_BUILD_DIR=$build
export VX_WINEPREFIX=$build/wine/screenshots-prefix
export LC_ALL=en_US.UTF-8
wine_exec=$root/scripts/wine-exec.sh
reg=$VX_WINEPREFIX/drive_c/windows/system32/reg.exe
trap '"$wine_exec" --stop "$build" >/dev/null 2>&1 || true' EXIT

started=$SECONDS
for scale in "${scales[@]}"; do
  if ((readme)); then
    out=$(mktemp -d)
  else
    out=$root/build/screenshots/$scale
    rm -rf "$out"
    mkdir -p "$out"
  fi
  "$wine_exec" --fresh "$build"
  dpi=$((scale * 96 / 100))
  "$wine_exec" "$reg" add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
    >/dev/null
  rc=0
  "$wine_exec" "$build/screenshots.exe" "$(winpath "$build/Install.exe")" \
    "$(winpath "$build/demo-payload")" "$(winpath "$out")" "$states" "${langs[@]}" || rc=$?
  if ((readme)); then
    mkdir -p "$root/docs/images"
    for state in page1 page2 page3 finish; do
      cp "$out/en-$state.png" "$root/docs/images/wizard-$state.png"
    done
    # The harness stores its pictures uncompressed; the README's are kept small where Python
    # is at hand to deflate them.
    if command -v python3 >/dev/null; then
      python3 - "$root"/docs/images/wizard-*.png <<'PY'
import struct, sys, zlib
for path in sys.argv[1:]:
    data = open(path, "rb").read()
    chunks, pos, idat = [], 8, b""
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        pos += 12 + n
        if kind == b"IDAT":
            idat += body
        else:
            chunks.append((kind, body))
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    out = data[:8]
    for kind, body in chunks:
        if kind == b"IEND":
            out += chunk(b"IDAT", zlib.compress(zlib.decompress(idat), 9))
        out += chunk(kind, body)
    open(path, "wb").write(out)
PY
    fi
    rm -rf "$out"
    echo "screenshots.sh: the README's pictures are in docs/images"
  else
    echo "screenshots.sh: $(ls "$out" | wc -l) pictures at $scale % in $out"
  fi
  ((rc == 0)) || { echo "screenshots.sh: the harness failed ($rc)" >&2; exit 1; }
done
echo "screenshots.sh: done in $((SECONDS - started)) s"
