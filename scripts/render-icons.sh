#!/usr/bin/env bash
# Renders the monitor's PNG icons (48, 128 and 256 pixels) from its scalable SVG into the
# hicolor tree under data/icons/. The PNGs are committed; run this after editing the SVG.
#   scripts/render-icons.sh            writes the PNGs beside the SVG's tree
#   scripts/render-icons.sh DIR        writes DIR/<size>x<size>/apps/<icon>.png instead
#                                      (scripts/check-desktop.sh compares such a render)
set -euo pipefail
cd "$(dirname "$0")/.."

icon=com.quorvane.Monitor
svg=data/icons/hicolor/scalable/apps/$icon.svg
out=${1:-data/icons/hicolor}
command -v rsvg-convert >/dev/null || {
  echo "rsvg-convert is missing: ./scripts/install-deps.sh" >&2
  exit 1
}

for size in 48 128 256; do
  mkdir -p "$out/${size}x${size}/apps"
  rsvg-convert --width "$size" --height "$size" --format png --output "$out/${size}x${size}/apps/$icon.png" "$svg"
done
