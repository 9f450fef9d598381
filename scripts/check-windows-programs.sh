#!/usr/bin/env bash
# Checks the programs of a Windows build: the monitor is a PE32+ GUI program for x86-64,
# the simulator and the recorder console ones, and each imports nothing but DLLs that
# Windows itself ships (no MinGW runtime, no toolkit DLL), and carries its version resource.
#   scripts/check-windows-programs.sh BUILDDIR
set -euo pipefail

build=${1:?usage: $0 BUILDDIR}
objdump=x86_64-w64-mingw32-objdump
# Windows' own DLLs that the programs may name.
system_dlls='^(kernel32|user32|gdi32|comdlg32|comctl32|advapi32|shell32|ole32|oleaut32|uuid|ws2_32|mswsock|winspool\.drv|shlwapi|version|uxtheme|oleacc|winmm|rpcrt4|imm32|msvcrt|msimg32|gdiplus|dwmapi|usp10|wininet|crypt32|bcrypt|iphlpapi|secur32|api-ms-win-[a-z0-9-]+)(\.dll)?$'

check() {
  local exe=$1 subsystem=$2 kind
  [ -f "$exe" ] || {
    echo "check-windows-programs: $exe is missing" >&2
    return 1
  }
  kind=$(file -b "$exe")
  case "$kind" in
    "PE32+ executable ($subsystem) x86-64"*) ;;
    *)
      echo "check-windows-programs: $exe is not a PE32+ $subsystem program for x86-64: $kind" >&2
      return 1
      ;;
  esac
  local dlls foreign
  dlls=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '[:upper:]' '[:lower:]' | sort -u)
  foreign=$(grep -Ev "$system_dlls" <<<"$dlls" || true)
  if [ -n "$foreign" ]; then
    echo "check-windows-programs: $exe needs DLLs that Windows does not ship: ${foreign//$'\n'/ }" >&2
    return 1
  fi
  # The version resource names the product (as UTF-16 text in the resource section).
  if ! LC_ALL=C grep -qaP 'P\x00r\x00o\x00d\x00u\x00c\x00t\x00N\x00a\x00m\x00e' "$exe"; then
    echo "check-windows-programs: $exe has no version resource" >&2
    return 1
  fi
  echo "$(basename "$exe"): $kind; imports only ${dlls//$'\n'/ }"
}

check "$build/app/quorvane-monitor.exe" GUI
check "$build/tools/sim/quorvane-sim.exe" console
check "$build/tools/record/quorvane-record.exe" console
