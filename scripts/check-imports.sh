#!/usr/bin/env bash
# Checks that Windows programs import at load time only DLLs that Windows never takes from the
# program's own folder, so that no DLL planted beside a downloaded setup program runs before
# its first line of code.
#
#   check-imports.sh OBJDUMP PROGRAM.exe...
#
# OBJDUMP is the MinGW objdump of the programs' machine (x86_64-w64-mingw32-objdump,
# i686-w64-mingw32-objdump); its "DLL Name:" lines are the load-time imports. Every import must
# be one of the known DLLs below; anything else is reported and the check fails (exit code 1).
set -euo pipefail

# Windows' known DLLs: the values of the registry key
#   HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\KnownDLLs
# as Windows 10 and Windows 11 ship it. The loader maps these from the system folder only,
# whatever lies beside the program.
known_dlls=(
  advapi32.dll clbcatq.dll combase.dll comdlg32.dll coml2.dll difxapi.dll gdi32.dll
  gdiplus.dll imagehlp.dll imm32.dll kernel32.dll msctf.dll msvcrt.dll normaliz.dll nsi.dll
  ole32.dll oleaut32.dll psapi.dll rpcrt4.dll sechost.dll setupapi.dll shcore.dll shell32.dll
  shlwapi.dll user32.dll wldap32.dll wow64.dll wow64win.dll ws2_32.dll
)
# Not a known DLL, and still never taken from the program's folder: version 6 of the common
# controls comes side by side from the system's component store, as the program's manifest
# (src/setup/Install.exe.manifest) asks for it.
side_by_side=(comctl32.dll)

if (($# < 2)); then
  echo "usage: $0 OBJDUMP PROGRAM.exe..." >&2
  exit 2
fi
objdump=$1
shift

allowed=" ${known_dlls[*]} ${side_by_side[*]} "
status=0
for program in "$@"; do
  if ! dump=$("$objdump" -p "$program"); then
    echo "$program: cannot read its imports" >&2
    exit 2
  fi
  imports=$(sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p' <<<"$dump" | tr -d '\r' |
    tr '[:upper:]' '[:lower:]' | sort -u)
  if [[ -z $imports ]]; then
    echo "$program: no imports found (not a Windows program?)" >&2
    exit 2
  fi
  for dll in $imports; do
    if [[ $allowed != *" $dll "* ]]; then
      echo "$program imports $dll, which Windows may load from the program's own folder" >&2
      status=1
    fi
  done
  echo "$program imports:" $imports
done
exit $status
