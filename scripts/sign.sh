#!/usr/bin/env bash
# Signs a Windows program of the build (Authenticode, SHA-256) with osslsigncode when a
# certificate is given; without one it does nothing and the program stays as the linker wrote it.
# A step of every build right after Install.exe is linked.
#
#   sign.sh PROGRAM.exe
#
# The certificate is read from the environment when the step runs, so a secret that is set for
# the build alone (not when CMake configured the build folder) is enough:
#   VX_SIGN_PKCS12         the PKCS#12 file with the key and the certificate (and its chain);
#                          unset or empty: no signing
#   VX_SIGN_PASSWORD       the PKCS#12 file's password (unset: the file has none)
#   VX_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamp server; unset or empty: no time stamp
#
# The password reaches osslsigncode through a pipe (-readpass /dev/fd/N), so it is never on a
# command line, which every user of the machine can read in the process list, nor in a file; it
# is printed nowhere.
#
# osslsigncode writes a new file: the program is signed into a temporary folder beside it and
# the signed file then moved over it. When signing fails the program is removed and the step
# fails (exit code 1): the build stops, and no unsigned program is left where a build that was
# given a certificate puts a signed one, for a later step, a package or a person to take; the
# next build links and signs it anew.
set -euo pipefail

readonly DESCRIPTION="Vexora Suite Setup"
readonly INFO_URL="https://www.vexora-suite.org/"

if (($# != 1)); then
  echo "usage: $0 PROGRAM.exe" >&2
  exit 2
fi
program=$1

[[ -n ${VX_SIGN_PKCS12:-} ]] || exit 0

# The password stays in this shell: no program started from here gets it in its environment.
# An empty one (a certificate without a password, an empty secret) counts as none: osslsigncode
# cannot read an empty password from a pipe.
has_password=0
if [[ -n ${VX_SIGN_PASSWORD:-} ]]; then
  has_password=1
  password=$VX_SIGN_PASSWORD
fi
unset VX_SIGN_PASSWORD

fail() {
  echo "sign: $*; $program removed" >&2
  rm -f -- "$program"
  exit 1
}

[[ -f $program ]] || {
  echo "sign: no such program: $program" >&2
  exit 1
}
command -v osslsigncode >/dev/null || fail "osslsigncode is not installed (scripts/setup.sh)"
[[ -r $VX_SIGN_PKCS12 ]] || fail "cannot read the certificate VX_SIGN_PKCS12=$VX_SIGN_PKCS12"

work=$(mktemp -d "$(dirname -- "$program")/.sign.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
signed=$work/$(basename -- "$program")

args=(sign -pkcs12 "$VX_SIGN_PKCS12" -h sha256 -n "$DESCRIPTION" -i "$INFO_URL")
if [[ -n ${VX_SIGN_TIMESTAMP_URL:-} ]]; then
  args+=(-ts "$VX_SIGN_TIMESTAMP_URL")
fi

# The password is written into the pipe by the shell itself (printf is a builtin: no process
# with it on its command line).
rc=0
if ((has_password)); then
  osslsigncode "${args[@]}" -readpass /dev/fd/3 -in "$program" -out "$signed" \
    3< <(printf '%s' "$password") </dev/null || rc=$?
else
  osslsigncode "${args[@]}" -in "$program" -out "$signed" </dev/null || rc=$?
fi
if ((rc != 0)) || [[ ! -s $signed ]]; then
  fail "osslsigncode could not sign $program (exit code $rc)"
fi

chmod --reference="$program" -- "$signed"
mv -f -- "$signed" "$program"
echo "sign: $program signed (SHA-256${VX_SIGN_TIMESTAMP_URL:+, time-stamped})"
