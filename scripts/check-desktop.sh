#!/usr/bin/env bash
# Checks what the monitor brings to the desktop and the Debian package made from a fully
# built tree: the desktop entry, the AppStream metainfo, both manual pages, the icons, an
# install into a scratch DESTDIR against data/install-manifest.txt, and the .deb (its
# control fields, its contents and lintian), all for the version the build gives CPack.
# Runs every check and exits non-zero when any of them failed.
#   scripts/check-desktop.sh [BUILD_DIR]     default build/test (as ./test.sh builds it)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/test}
app_id=com.quorvane.Monitor
manifest=data/install-manifest.txt
[ -f "$build/CPackConfig.cmake" ] || {
  echo "$build is not a configured build folder" >&2
  exit 1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The version as the build gives it to CPack: the package's and the pages' version.
cat >"$scratch/version.cmake" <<CMAKE
include("$(realpath "$build")/CPackConfig.cmake")
execute_process(COMMAND "\${CMAKE_COMMAND}" -E echo "\${CPACK_PACKAGE_VERSION}")
CMAKE
version=$(cmake -P "$scratch/version.cmake")
[ -n "$version" ] || {
  echo "$build gives CPack no version" >&2
  exit 1
}

problems=0
problem() {
  echo "  FAIL: $*" >&2
  problems=$((problems + 1))
}
step() {
  echo "-- $*"
}
# Runs a checker; any output from it, or a non-zero exit, is a problem.
quiet() {
  local what=$1 output
  shift
  if ! output=$("$@" 2>&1) || [ -n "$output" ]; then
    problem "$what"
    [ -z "$output" ] || printf '%s\n' "$output" | sed 's/^/    /' >&2
  fi
}
# What groff says about a page while man formats it (the page itself is dropped).
man_warnings() {
  { LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$1" >/dev/null; } 2>&1
}
# The value of KEY in a desktop entry.
desktop_key() {
  sed -n "s/^$2=//p" "$1" | head -1
}

step "desktop entry"
desktop=data/applications/$app_id.desktop
quiet "desktop-file-validate $desktop" desktop-file-validate "$desktop"
for pair in "Name=Quorvane Monitor" "Exec=quorvane-monitor" "Icon=$app_id" "Terminal=false" "Type=Application"; do
  [ "$(desktop_key "$desktop" "${pair%%=*}")" = "${pair#*=}" ] || problem "$desktop lacks $pair"
done
[ -n "$(desktop_key "$desktop" Comment)" ] || problem "$desktop has no Comment"
[[ "$(desktop_key "$desktop" Categories)" == Network\;Monitor\;* ]] || problem "$desktop: Categories do not start Network;Monitor;"

step "AppStream metainfo"
metainfo=$build/data/$app_id.metainfo.xml
# Errors and warnings fail; notes (such as the capital letters in the id) do not.
if ! validation=$(appstreamcli validate --no-net --no-color "$metainfo" 2>&1) || grep -q '^[EW]:' <<<"$validation"; then
  problem "appstreamcli validate $metainfo"
  printf '%s\n' "$validation" | sed 's/^/    /' >&2
fi
grep -q '<content_rating type="oars-1.1"' "$metainfo" || problem "$metainfo has no content rating"
grep -q "<release version=\"$version\" date=\"[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\">" "$metainfo" ||
  problem "$metainfo: no dated release $version"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
  problem "$metainfo: the launchable is not $app_id.desktop"
shot_size=$(identify -format '%w %h' docs/screenshot.png)
grep -q "<image type=\"source\" width=\"${shot_size% *}\" height=\"${shot_size#* }\">" "$metainfo" ||
  problem "$metainfo: the screenshot's size is not that of docs/screenshot.png ($shot_size)"
for licence in metadata_license project_license; do
  grep -q "<$licence>MIT</$licence>" "$metainfo" || problem "$metainfo: $licence is not MIT"
done

step "manual pages"
for page in data/man/quorvane-monitor.1 data/man/quorvane-sim.1; do
  quiet "mandoc lint of $page" mandoc -Tlint -W warning "$page"
  grep -q "^\.TH [A-Z-]* 1 [0-9-]* \"Quorvane Monitor $version\"" "$page" || problem "$page is not for version $version"
  quiet "man --warnings of $page" man_warnings "$page"
done
# That the simulator's page documents every flag is one of the docs checks (check-docs.sh).

step "icons"
scalable=data/icons/hicolor/scalable/apps/$app_id.svg
rendered=$scratch/icons
command -v rsvg-convert >/dev/null && scripts/render-icons.sh "$rendered"
for size in 48 128 256; do
  png=data/icons/hicolor/${size}x${size}/apps/$app_id.png
  [ "$(identify -format '%wx%h' "$png")" = "${size}x${size}" ] || problem "$png is not ${size}x${size}"
  # The committed PNGs must still be renders of the committed SVG.
  if [ -d "$rendered" ]; then
    # compare prints "absolute (normalised)" and exits 1 when the images differ at all.
    distance=$(compare -metric RMSE "$png" "$rendered/${size}x${size}/apps/$app_id.png" null: 2>&1 || true)
    distance=$(sed -n 's/.*(\([0-9.e-]*\)).*/\1/p' <<<"$distance")
    awk -v d="${distance:-1}" 'BEGIN { exit !(d < 0.02) }' ||
      problem "$png differs from a render of $scalable (RMSE ${distance:-unknown}): scripts/render-icons.sh"
  fi
done

step "install into a scratch DESTDIR"
root=$scratch/root
if DESTDIR=$root cmake --install "$build" --prefix /usr >"$scratch/install.log" 2>&1; then
  (cd "$root" && find . \( -type f -o -type l \) | sed 's|^\.||' | LC_ALL=C sort) >"$scratch/installed.txt"
  diff -u "$manifest" "$scratch/installed.txt" >&2 || problem "the installed files differ from $manifest"
  installed_desktop=$root/usr/share/applications/$app_id.desktop
  [ -x "$root/usr/bin/$(desktop_key "$installed_desktop" Exec)" ] || problem "Exec= names no installed program"
  [ -n "$(find "$root/usr/share/icons/hicolor" -name "$(desktop_key "$installed_desktop" Icon).*")" ] ||
    problem "Icon= names no installed icon"
  [ "$(find "$root/usr/share/applications" -name '*.desktop' | wc -l)" -eq 1 ] ||
    problem "more than one menu entry is installed"
  for page in quorvane-monitor quorvane-sim; do
    [[ "$(man -l "$root/usr/share/man/man1/$page.1.gz" 2>/dev/null)" == *"$page - "* ]] ||
      problem "the installed page $page.1.gz does not read"
  done
  grep -q "^License: Expat" "$root/usr/share/doc/quorvane-monitor/copyright" || problem "copyright names no licence"
else
  problem "cmake --install failed"
  sed 's/^/    /' "$scratch/install.log" >&2
fi

step "Debian package"
if (cd "$build" && cpack -G DEB -B "$scratch/package") >"$scratch/cpack.log" 2>&1; then
  deb=$scratch/package/quorvane-monitor_${version}_$(dpkg --print-architecture).deb
  if [ -f "$deb" ]; then
    field() {
      dpkg-deb --field "$deb" "$1"
    }
    [ "$(field Package)" = quorvane-monitor ] || problem "Package is '$(field Package)'"
    [ "$(field Version)" = "$version" ] || problem "Version is '$(field Version)', not $version"
    [ "$(field Section)" = net ] || problem "Section is '$(field Section)'"
    [[ "$(field Maintainer)" =~ ^[^\<\>]+\ \<[^@\<\>]+@[^@\<\>]+\>$ ]] ||
      problem "Maintainer '$(field Maintainer)' is no Name <address>"
    description=$(field Description)
    [[ "${description%%$'\n'*}" == *"I/O interface device"* ]] || problem "Description has no fitting summary"
    [ "$(wc -l <<<"$description")" -gt 3 ] || problem "Description has no long description"
    # Depends is computed from the programs' libraries, so it names the toolkit's.
    depends=$(field Depends)
    for library in "libc6 " "libstdc++6 " "libwxbase3.2-" "libwxgtk3.2-"; do
      [[ "$depends" == *"$library"* ]] || problem "Depends lacks ${library% }: $depends"
    done
    dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | LC_ALL=C sort \
      >"$scratch/packaged.txt"
    diff -u "$manifest" "$scratch/packaged.txt" >&2 || problem "the package's files differ from $manifest"
    dpkg-deb --contents "$deb" | awk '$2 != "root/root" { bad = 1 } END { exit bad }' ||
      problem "the package holds files not owned by root"
    # Errors fail; warnings and notes are shown.
    if ! lintian --fail-on error --display-info "$deb" >"$scratch/lintian.log" 2>&1; then
      problem "lintian reports errors"
    fi
    grep -E '^[EWIP]:' "$scratch/lintian.log" | sed 's/^/    lintian /' || true
  else
    problem "cpack made no $(basename "$deb")"
    ls "$scratch/package" >&2 || true
  fi
else
  problem "cpack -G DEB failed"
  sed 's/^/    /' "$scratch/cpack.log" >&2
fi

if [ "$problems" -ne 0 ]; then
  echo "Desktop and package checks: $problems problem(s)." >&2
  exit 1
fi
echo "Desktop and package checks passed."
