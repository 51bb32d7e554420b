#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages. Idempotent:
# packages already present are skipped. Never adds the i386 architecture.
set -euo pipefail

packages=(
  cmake ninja-build g++ make
  googletest libgtest-dev
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-win32
  binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  wine64 fonts-wine xvfb x11-utils imagemagick
  fonts-wqy-microhei fonts-dejavu-core
  clang-format clang libclang-rt-14-dev
  gcab cabextract
  python3 python3-jsonschema python3-yaml
  osslsigncode openssl
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "setup: all packages present"
fi
