#!/usr/bin/env bash
# Renders the monitor's Windows icon, a multi-size .ico (16 to 256 pixels), from its
# scalable SVG into data/windows/. The .ico is committed; run this after editing the SVG.
#   scripts/render-windows-icon.sh          writes data/windows/quorvane-monitor.ico
#   scripts/render-windows-icon.sh FILE     writes FILE instead
set -euo pipefail
cd "$(dirname "$0")/.."

svg=data/icons/hicolor/scalable/apps/com.quorvane.Monitor.svg
out=${1:-data/windows/quorvane-monitor.ico}
for tool in rsvg-convert convert; do
  command -v "$tool" >/dev/null || {
    echo "$tool is missing: ./scripts/install-deps.sh" >&2
    exit 1
  }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The sizes Windows asks for at 100 to 200 % scale: title bar, task bar, Start menu,
# Explorer's views; 256 is stored compressed as PNG.
pngs=()
for size in 16 20 24 32 40 48 64 256; do
  rsvg-convert --width "$size" --height "$size" --format png --output "$scratch/$size.png" "$svg"
  pngs+=("$scratch/$size.png")
done
convert "${pngs[@]}" -define png:exclude-chunks=date,time "$out"
