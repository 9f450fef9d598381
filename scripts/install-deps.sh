#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the monitor need.
# Does nothing when every package is already present, so repeated runs stay fast.
# Extra package names given as arguments are installed as well (scripts/fuzz.sh adds clang).
set -euo pipefail

packages=(
  cmake g++ libgtest-dev libbenchmark-dev libwxgtk3.2-dev nlohmann-json3-dev libasio-dev libcli11-dev
  # The recorder's MQTT client, and the broker, its own clients and openssl for its tests.
  pkg-config libmosquitto-dev mosquitto mosquitto-clients openssl
  xvfb xauth x11-utils imagemagick xdotool
  # The house style: C++ and shell scripts.
  clang-format shellcheck shfmt
  # The waveform viewers' own readers, which the tests give the recorder's signals form.
  sigrok-cli gtkwave
  # Desktop files, manual pages, icons and the Debian package: checks and tools.
  desktop-file-utils appstream mandoc man-db librsvg2-bin dpkg-dev file lintian iproute2 systemd
  "$@"
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
echo "Installing: ${missing[*]}"
# A fresh machine may have stale package lists: refresh them only when the first try fails.
if ! "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; then
  "${sudo[@]}" apt-get update
  "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
