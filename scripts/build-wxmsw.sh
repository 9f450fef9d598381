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

# A deb-src list for the archive the machine's apt already uses, in a scratch folder of
# our own: the system's apt files stay as they are.
apt_dir=$cache/apt-src
apt_opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
  -o "APT::Sandbox::User=$(id -un)")
source_lists() {
  rm -rf "$apt_dir/sources.list.d"
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  local written=0 file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -e "$file" ] || continue
    sed -n '/^Types:/s/^Types:.*/Types: deb-src/;p' "$file" >"$apt_dir/sources.list.d/$(basename "$file")"
    written=1
  done
  if [ -s /etc/apt/sources.list ]; then
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >"$apt_dir/sources.list.d/sources.list"
    written=1
  fi
  [ $written -eq 1 ] || fail "no apt sources found in /etc/apt: cannot fetch Debian's wxwidgets3.2 source"
  apt-get "${apt_opts[@]}" update >/dev/null ||
    fail "apt-get update of the deb-src lists failed: is Debian's archive reachable?"
}

if [ -z "$version" ]; then
  source_lists
  version=$(apt-cache "${apt_opts[@]}" showsrc wxwidgets3.2 2>/dev/null |
    sed -n 's/^Version: //p' | sort -V | tail -1)
  [ -n "$version" ] || fail "Debian's source package wxwidgets3.2 not found: add bookworm deb-src to apt"
fi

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
source_lists
# Whatever an interrupted build left goes first.
work=$cache/wxmsw-build/$key
rm -rf "$cache/wxmsw-build" "$prefix"
mkdir -p "$work"
(cd "$work" && apt-get "${apt_opts[@]}" source --download-only "wxwidgets3.2=$version" >/dev/null) ||
  fail "apt-get source wxwidgets3.2=$version failed: that version is not in Debian's archive"
# apt has checked the files against the archive's signed index.
dpkg-source --no-check -x "$work"/wxwidgets3.2_*.dsc "$work/src" >/dev/null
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
