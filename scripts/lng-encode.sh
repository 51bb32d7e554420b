#!/usr/bin/env bash
# Writes a language text in the program's format (UTF-16LE with BOM, CR LF line ends, a final
# line break) from a UTF-8 file: lng-encode.sh input.utf8.txt output.lng
set -euo pipefail
in=$1 out=$2
{
  printf '\xff\xfe'
  awk '{ sub(/\r$/, ""); printf "%s\r\n", $0 }' "$in" | iconv -f UTF-8 -t UTF-16LE
} >"$out"
