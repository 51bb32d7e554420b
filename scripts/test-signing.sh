#!/usr/bin/env bash
# Tests the build's signing step (scripts/sign.sh) on a copy of a built program, with a
# certificate of its own: the CTest test `signing` of the x86_64 build.
#
#   test-signing.sh PROGRAM.exe BUILD_DIR
#
# - without a certificate the copy stays byte for byte as it was;
# - with one (a self-signed code-signing certificate in a PKCS#12 file with a password, no time
#   stamp) the copy carries a SHA-256 signature that verifies against that certificate, with the
#   setup program's description; removing the signature gives back the unsigned bytes, so
#   nothing else was changed; the signed program still runs (`-quiet` with no component chosen
#   installs nothing and exits 0, under Wine in BUILD_DIR's prefix);
# - a wrong password fails the step and removes the copy;
# - the password shows in no output of the step.
set -euo pipefail

if (($# != 2)); then
  echo "usage: $0 PROGRAM.exe BUILD_DIR" >&2
  exit 2
fi
program=$1
build_dir=$(cd "$2" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
sign=$root/scripts/sign.sh

tmp=$(mktemp -d)
trap 'rm -rf -- "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

unset VX_SIGN_PKCS12 VX_SIGN_PASSWORD VX_SIGN_TIMESTAMP_URL

# A certificate of the test's own. The password has spaces, quotes and shell syntax in it, so
# that any quoting slip in its way to osslsigncode shows; openssl takes it from the environment.
# shellcheck disable=SC2089 # the quotes are meant to be part of the password
VX_TEST_PASSWORD="Vx $(openssl rand -hex 8) \$HOME 'q' \"d\" ;x"
# shellcheck disable=SC2090
export VX_TEST_PASSWORD
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Vexora Signing Test" \
  -addext "basicConstraints=critical,CA:FALSE" -addext "keyUsage=critical,digitalSignature" \
  -addext "extendedKeyUsage=codeSigning" \
  -keyout "$tmp/key.pem" -out "$tmp/cert.pem" 2>/dev/null
openssl pkcs12 -export -inkey "$tmp/key.pem" -in "$tmp/cert.pem" -out "$tmp/cert.p12" \
  -passout env:VX_TEST_PASSWORD
# The unsigned program (a build given a certificate has signed it already).
unsigned=$tmp/unsigned.exe
if osslsigncode extract-signature -in "$program" -out "$tmp/built.sig" >/dev/null 2>&1; then
  osslsigncode remove-signature -in "$program" -out "$unsigned" >/dev/null
  chmod --reference="$program" "$unsigned"
else
  cp "$program" "$unsigned"
fi

# Without a certificate: nothing done.
cp "$unsigned" "$tmp/plain.exe"
if ! out=$("$sign" "$tmp/plain.exe" 2>&1); then
  fail "the step without a certificate failed: $out"
fi
cmp -s "$unsigned" "$tmp/plain.exe" || fail "the step without a certificate changed the program"

# Runs the signing step on a copy named $1 with password $2; its output in $tmp/$1.log.
sign_copy() {
  cp "$unsigned" "$tmp/$1"
  VX_SIGN_PKCS12=$tmp/cert.p12 VX_SIGN_PASSWORD=$2 "$sign" "$tmp/$1" >"$tmp/$1.log" 2>&1
}

# With the certificate.
signed=$tmp/signed.exe
if ! sign_copy signed.exe "$VX_TEST_PASSWORD"; then
  fail "signing failed: $(cat "$tmp/signed.exe.log")"
fi
if grep -qF -- "$VX_TEST_PASSWORD" "$tmp/signed.exe.log"; then
  fail "the signing step printed the password"
fi
if [[ ! -f $signed ]] || cmp -s "$unsigned" "$signed"; then
  fail "the program was not signed"
elif ! report=$(osslsigncode verify -CAfile "$tmp/cert.pem" -in "$signed" 2>&1); then
  fail "the signature does not verify: $report"
else
  for expected in "Signature verification: ok" "Subject: /CN=Vexora Signing Test" \
    "Message digest algorithm  : SHA256" "Text description: Vexora Suite Setup"; do
    grep -qF -- "$expected" <<<"$report" || fail "osslsigncode verify does not show '$expected'"
  done
  [[ -x $signed ]] || fail "the signed program lost its execute permission"
  osslsigncode remove-signature -in "$signed" -out "$tmp/removed.exe" >/dev/null
  cmp -s "$unsigned" "$tmp/removed.exe" ||
    fail "the signed program differs from the unsigned one by more than the signature"
  # Runs from BUILD_DIR's prefix; nothing chosen, so the quiet installation leaves nothing.
  rc=0
  VX_BUILD_DIR=$build_dir VX_WINE_TIMEOUT=120 "$root/scripts/wine-exec.sh" "$signed" -quiet || rc=$?
  ((rc == 0)) || fail "the signed program run with -quiet exited with $rc"
fi

# A wrong password: the step fails and leaves no unsigned program behind.
wrong="Wrong $(openssl rand -hex 8)"
if sign_copy wrong.exe "$wrong"; then
  fail "signing with a wrong password succeeded"
fi
[[ ! -e $tmp/wrong.exe ]] || fail "a failed signing left the unsigned program in place"
if grep -qF -- "$wrong" "$tmp/wrong.exe.log"; then
  fail "the failing signing step printed the password"
fi
if compgen -G "$tmp/.sign.*" >/dev/null; then
  fail "the signing step left its temporary folder"
fi

if ((failures)); then
  echo "signing: $failures check(s) failed" >&2
  exit 1
fi
echo "signing: all checks passed"
