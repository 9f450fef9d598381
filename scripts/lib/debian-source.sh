# shellcheck shell=bash
# Debian's source packages for the scripts that cross-build a library for Windows
# (scripts/build-wxmsw.sh, scripts/build-mosquitto-windows.sh). They come through a deb-src
# list for the archive the machine's apt already uses, written into a scratch folder of our
# own in the cache: the system's apt files stay as they are. Source it after setting `cache`
# (the cache folder) and defining fail MESSAGE:
#   . scripts/lib/debian-source.sh
#
#   debian_source_version PACKAGE           prints the newest version of the source package
#                                           PACKAGE in the archive
#   debian_source_unpack PACKAGE VERSION FOLDER
#                                           downloads that version (apt checks it against the
#                                           archive's signed index) and unpacks it into
#                                           FOLDER/src
#
# Scripts started side by side take turns at the scratch folder (a lock beside it).

# shellcheck disable=SC2154 # cache: set by the script that sources this
debian_source_apt_options() {
  local apt_dir=$cache/apt-src
  printf '%s\n' -o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d" \
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "APT::Sandbox::User=$(id -un)"
}

# Writes the deb-src lists and fetches their indexes. Called with the lock held.
debian_source_lists() {
  local apt_dir=$cache/apt-src written=0 file
  local -a apt_opts
  mapfile -t apt_opts < <(debian_source_apt_options)
  rm -rf "$apt_dir/sources.list.d"
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -e "$file" ] || continue
    sed -n '/^Types:/s/^Types:.*/Types: deb-src/;p' "$file" >"$apt_dir/sources.list.d/$(basename "$file")"
    written=1
  done
  if [ -s /etc/apt/sources.list ]; then
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >"$apt_dir/sources.list.d/sources.list"
    written=1
  fi
  [ $written -eq 1 ] || fail "no apt sources found in /etc/apt: cannot fetch Debian's source packages"
  apt-get "${apt_opts[@]}" update >/dev/null ||
    fail "apt-get update of the deb-src lists failed: is Debian's archive reachable?"
}

debian_source_version() {
  local package=$1
  mkdir -p "$cache"
  (
    flock 8
    local -a apt_opts
    mapfile -t apt_opts < <(debian_source_apt_options)
    debian_source_lists
    local version
    version=$(apt-cache "${apt_opts[@]}" showsrc "$package" 2>/dev/null |
      sed -n 's/^Version: //p' | sort -V | tail -1)
    [ -n "$version" ] || fail "Debian's source package $package not found: add bookworm deb-src to apt"
    echo "$version"
  ) 8>"$cache/apt-src.lock" || exit 1
}

debian_source_unpack() {
  local package=$1 version=$2 folder=$3
  mkdir -p "$cache" "$folder"
  (
    flock 8
    local -a apt_opts
    mapfile -t apt_opts < <(debian_source_apt_options)
    debian_source_lists
    (cd "$folder" && apt-get "${apt_opts[@]}" source --download-only "$package=$version" >/dev/null) ||
      fail "apt-get source $package=$version failed: that version is not in Debian's archive"
  ) 8>"$cache/apt-src.lock" || exit 1
  # apt has checked the files against the archive's signed index.
  dpkg-source --no-check -x "$folder/${package}_${version#*:}.dsc" "$folder/src" >/dev/null ||
    fail "cannot unpack Debian's $package $version source package"
}
