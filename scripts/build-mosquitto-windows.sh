#!/usr/bin/env bash
# Builds the recorder's MQTT client for Windows (libmosquitto's client library alone, static,
# 64-bit, MinGW-w64 with posix threads) from Debian's own mosquitto source package and prints
# the folder it is installed in: include/mosquitto.h, lib/libmosquitto_static.a and the
# library's licence, libmosquitto-licence.txt.
# The result is cached outside any build tree, keyed by the library's version, the compiler
# and the options below, so a second run only prints the folder.
#   scripts/build-mosquitto-windows.sh    build if needed, print the install folder
# QUORVANE_CACHE overrides the cache folder (default ~/.cache/quorvane).
set -euo pipefail

cache=${QUORVANE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvane}
host=x86_64-w64-mingw32
cc=$host-gcc-posix
cxx=$host-g++-posix

fail() {
  echo "build-mosquitto-windows: $*" >&2
  exit 1
}
command -v "$cxx" >/dev/null ||
  fail "no $cxx: install Debian's g++-mingw-w64-x86-64-posix (scripts/build-windows.sh does)"
command -v dpkg-source >/dev/null || fail "no dpkg-source: install Debian's dpkg-dev"
command -v cmake >/dev/null || fail "no cmake: install Debian's cmake"

# The client library only. No TLS: Debian has no OpenSSL for MinGW, and building it from
# Debian's source costs more than five minutes of processor time on every cold cache;
# OpenSSL built that way would also not trust the certificate authorities Windows keeps
# (docs/windows.md). No threading: the recorder drives the client from one thread of its own
# (no mosquitto_loop_start), and without it the library needs no pthreads of its own.
options=(
  -DWITH_BROKER=OFF -DWITH_APPS=OFF -DWITH_CLIENTS=OFF -DWITH_PLUGINS=OFF -DDOCUMENTATION=OFF
  -DWITH_LIB_CPP=OFF -DWITH_STATIC_LIBRARIES=ON -DWITH_CJSON=OFF -DWITH_TLS=OFF -DWITH_THREADING=OFF
  -DWITH_SRV=OFF -DWITH_SOCKS=OFF
)
flags="-O2 -ffunction-sections -fdata-sections"

# The same release as the Linux build's libmosquitto, when that is installed.
version=$(dpkg-query -W -f='${source:Version}' libmosquitto-dev 2>/dev/null || true)

# shellcheck source=scripts/lib/debian-source.sh
. "$(dirname "$0")/lib/debian-source.sh"
[ -n "$version" ] || version=$(debian_source_version mosquitto)

compiler="$($cc --version | head -1) $(dpkg-query -W -f='${Version}' mingw-w64-x86-64-dev 2>/dev/null || true)"
key=$(printf '%s\n' "$version" "$compiler" "$flags" "${options[@]}" | sha256sum | cut -c1-12)
prefix=$cache/mosquitto-windows/${version//[^A-Za-z0-9.+-]/_}-$key
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

# One build at a time: a run started beside another waits for it, then finds what it built.
mkdir -p "$cache"
exec 9>"$cache/mosquitto-windows.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

echo "build-mosquitto-windows: building libmosquitto $version into $prefix (once)" >&2
# Whatever an interrupted build left goes first.
work=$cache/mosquitto-windows-build/$key
rm -rf "$cache/mosquitto-windows-build" "$prefix"
debian_source_unpack mosquitto "$version" "$work"
cmake -S "$work/src" -B "$work/build" -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86_64 \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_RC_COMPILER="$host-windres" -DCMAKE_FIND_ROOT_PATH="/usr/$host" \
  -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY \
  -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="$flags" \
  "${options[@]}" >"$work/configure.log" 2>&1 || {
  tail -20 "$work/configure.log" >&2
  fail "configuring libmosquitto failed: see $work/configure.log"
}
# The static library alone: its project always adds a shared one too, which is not wanted.
nice -n 10 cmake --build "$work/build" -j "$(nproc)" --target libmosquitto_static >"$work/build.log" 2>&1 || {
  tail -20 "$work/build.log" >&2
  fail "the libmosquitto build failed: see $work/build.log"
}
mkdir -p "$prefix/include" "$prefix/lib"
cp "$work/src/include/mosquitto.h" "$work/src/include/mqtt_protocol.h" "$prefix/include/"
cp "$work/build/lib/libmosquitto_static.a" "$prefix/lib/"
# Its licence goes with every program that links it (the Eclipse Distribution Licence of
# the two it offers), in Windows line ends.
{
  printf 'quorvane-record.exe contains libmosquitto %s, the MQTT client library of the Eclipse\n' "$version"
  printf 'Mosquitto project, under the following licence.\n\n'
  cat "$work/src/LICENSE.txt"
  echo
  cat "$work/src/edl-v10"
} | sed 's/$/\r/' >"$prefix/libmosquitto-licence.txt"
touch "$prefix/.complete"
rm -rf "$cache/mosquitto-windows-build"
echo "$prefix"
