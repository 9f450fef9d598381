#!/usr/bin/env bash
# Cross-builds the 64-bit Windows release on this Debian machine: the toolkit (static
# wxMSW) and the recorder's MQTT client (static libmosquitto), each built once and cached,
# quorvane-monitor.exe, quorvane-sim.exe, quorvane-record.exe, the test programs, a portable
# zip and the NSIS installer. Installs what it needs, as install-deps.sh does, and checks
# what comes out.
#   scripts/build-windows.sh [OUTDIR]     default: build-windows/
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-build-windows}
fail() {
  echo "build-windows: $*" >&2
  exit 1
}

# The cross compiler (posix threads), its binutils and Windows headers, NSIS, GoogleTest's
# source and the source-package tools.
./scripts/install-deps.sh g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev \
  nsis googletest dpkg-dev file ||
  fail "cannot install the Windows build's Debian packages (MinGW-w64, NSIS, googletest): check apt"

wx_prefix=$(./scripts/build-wxmsw.sh)
mosquitto_prefix=$(./scripts/build-mosquitto-windows.sh)

cmake -S . -B "$out" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DQUORVANE_WARNINGS_AS_ERRORS=ON \
  -DwxWidgets_CONFIG_EXECUTABLE="$wx_prefix/bin/wx-config" -DwxWidgets_USE_STATIC=ON \
  -DQUORVANE_MOSQUITTO_PREFIX="$mosquitto_prefix" >"$out.configure.log" 2>&1 || {
  cat "$out.configure.log" >&2
  fail "configuring the Windows build failed"
}
rm -f "$out.configure.log"
nice -n 10 cmake --build "$out" -j "$(nproc)"
(cd "$out" && cpack -G "ZIP;NSIS" >cpack.log 2>&1) || {
  cat "$out/cpack.log" >&2
  fail "packaging failed"
}

./scripts/check-windows-programs.sh "$out"
echo "Windows build in $out/:"
for file in "$out"/app/quorvane-monitor.exe "$out"/tools/sim/quorvane-sim.exe "$out"/tools/record/quorvane-record.exe \
  "$out"/quorvane-monitor-*-windows-x64.{zip,exe}; do
  echo "  $file"
done
