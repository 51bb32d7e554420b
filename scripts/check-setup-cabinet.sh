#!/usr/bin/env bash
# The payload of the setup file as an administrator's or a scanner's tools see it: cabextract
# finds the cabinet inside the program, lists it and unpacks it, and what it unpacks is the
# payload folder, name for name and byte for byte. The program's own language texts are cabinets
# too (LNG_*.lng, one file each), which cabextract finds beside the payload and which are left out
# of the comparison.
#
#   check-setup-cabinet.sh VexoraSuiteSetup.exe PAYLOAD_DIR
set -euo pipefail
setup=$1
payload=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
listed=$(cabextract -l "$setup" | sed -n 's/^ *[0-9][0-9]* | [^|]* | //p' | grep -v '^LNG_.*\.lng$' | sort)
expected=$(cd "$payload" && ls -1 | sort)
if [ "$listed" != "$expected" ]; then
  echo "check-setup-cabinet: cabextract -l lists"; echo "$listed"
  echo "check-setup-cabinet: the payload folder holds"; echo "$expected"
  exit 1
fi
cabextract -q -d "$work" "$setup"
diff -r -x 'LNG_*.lng' "$payload" "$work"
echo "check-setup-cabinet: $(echo "$listed" | wc -l) files, as the payload folder holds them"
