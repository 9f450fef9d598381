#!/usr/bin/env bash
# Builds the toolkit for Windows (static wxMSW, 64-bit, MinGW-w64 with posix threads) from
# Debian's own wxWidgets 3.2 source package and prints the folder it is installed in.
# The result is cached outside any build tree, keyed by the toolkit's version, the compiler
# and the options below, so a second run only prints the folder.
#   scripts/build-wxmsw.sh            build if needed, print the install folder
# QUORVANE_CACHE overrides the cache folder (default ~/.cache/quorvane).
set -euo pipefail

cache=${QUORVANE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvane}
host=x86_64-w64-mingw32
cc=$host-gcc-posix
cxx=$host-g++-posix

fail() {
  echo "build-wxmsw: $*" >&2
  exit 1
}
command -v "$cxx" >/dev/null ||
  fail "no $cxx: install Debian's g++-mingw-w64-x86-64-posix (scripts/build-windows.sh does)"
command -v dpkg-source >/dev/null || fail "no dpkg-source: install Debian's dpkg-dev"

# Only base, core (the grid is in core) and net, the three libraries the monitor and its
# tests link. Everything below is off because nothing of ours uses it, and each library
# or feature left out shortens the cold build. Debian's source drops the bundled image,
# XML and zlib libraries, so those are off too; the regular expressions (bundled PCRE2)
# stay for the tests.
options=(
  --with-msw --disable-shared --enable-unicode --disable-debug_info
  --with-dpi=per-monitor --enable-precomp-headers
  --without-libpng --without-libjpeg --without-libtiff --without-libxpm --without-liblzma
  --without-zlib --without-expat --without-opengl --without-libcurl --without-nanosvg
  --with-regex=builtin
  --disable-xrc --disable-html --disable-htmlhelp --disable-richtext
  --disable-aui --disable-propgrid --disable-ribbon --disable-stc --disable-webview
  --disable-mediactrl --disable-webrequest --disable-debugreport --disable-svg
  --disable-sound --disable-joystick --disable-mshtmlhelp --disable-help
  --disable-fs_zip --disable-fs_archive --disable-zipstream --disable-tarstream
  --disable-protocol-ftp --disable-ftp --disable-protocol-http --disable-http --disable-url
  --disable-fs_inet --disable-dataviewctrl --disable-treelist --disable-docview --disable-mdi --disable-mdidoc
  --disable-postscript --disable-printarch --disable-metafile --disable-secretstore
  --disable-graphics-d2d --disable-webviewie --disable-webviewedge --disable-ipc
  --disable-fswatcher --disable-dialupman --disable-spellcheck --disable-privatefonts
)
flags="-O2 -ffunction-sections -fdata-sections"

# The same toolkit release as the Linux build uses, when that is installed.
version=$(dpkg-query -W -f='${source:Version}' wx3.2-headers 2>/dev/null || true)

# shellcheck source=scripts/lib/debian-source.sh
. "$(dirname "$0")/lib/debian-source.sh"
[ -n "$version" ] || version=$(debian_source_version wxwidgets3.2)

compiler="$($cxx --version | head -1) $(dpkg-query -W -f='${Version}' mingw-w64-x86-64-dev 2>/dev/null || true)"
key=$(printf '%s\n' "$version" "$compiler" "$flags" "${options[@]}" | sha256sum | cut -c1-12)
prefix=$cache/wxmsw/${version//[^A-Za-z0-9.+-]/_}-$key
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

# One toolkit build at a time: a run started beside another waits for it, then finds what
# it built.
mkdir -p "$cache"
exec 9>"$cache/wxmsw.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

echo "build-wxmsw: building wxMSW $version into $prefix (a long build, once)" >&2
# Whatever an interrupted build left goes first.
work=$cache/wxmsw-build/$key
rm -rf "$cache/wxmsw-build" "$prefix"
debian_source_unpack wxwidgets3.2 "$version" "$work"
mkdir -p "$work/build"
cd "$work/build"
"$work/src/configure" --host="$host" --build="$("$work/src/config.guess")" --prefix="$prefix" \
  CC="$cc" CXX="$cxx" CFLAGS="$flags" CXXFLAGS="$flags" "${options[@]}" >configure.log ||
  fail "configure failed: see $work/build/config.log"
nice -n 10 make -j "$(nproc)" >make.log 2>&1 || {
  tail -20 make.log >&2
  fail "the toolkit build failed: see $work/build/make.log"
}
make install >install.log 2>&1 || fail "make install failed: see $work/build/install.log"
touch "$prefix/.complete"
cd /
rm -rf "$work"
echo "$prefix"
