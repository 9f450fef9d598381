#!/usr/bin/env bash
# Makes docs/screenshot.png: starts the device simulator on 127.0.0.1 with a free port and
# the real monitor under Xvfb, connects through Connection > Connect and its dialog as an
# operator would, waits for a few change lines and captures the monitor's window.
#   scripts/screenshot.sh [OUTPUT.png]    default docs/screenshot.png
# Builds the two programs in build/release first (QUORVANE_BUILD_DIR changes the folder).
#
# Everything runs in a network namespace of its own that has only the loopback interface,
# so a slip in the dialog (its address field starts at 192.168.1.1) reaches nothing.
# Every wait is bounded; the whole run gives up after two minutes and stops what it started.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib/monitor-window.sh
. scripts/lib/monitor-window.sh
# shellcheck source=scripts/lib/loopback-display.sh
. scripts/lib/loopback-display.sh

stage=${QUORVANE_SCREENSHOT_STAGE:-start}
build=${QUORVANE_BUILD_DIR:-build/release}
output=${1:-docs/screenshot.png}

# The window's outer size and the grid's share of it.
width=720
height=660
sash=340

fail() {
  echo "screenshot: $*" >&2
  exit 1
}

# Stage 1: build, then enter the namespace and the virtual display.
if [ "$stage" = start ]; then
  for tool in unshare ip xvfb-run xdotool import convert; do
    command -v "$tool" >/dev/null || fail "$tool is missing: ./scripts/install-deps.sh"
  done
  # A build folder that exists keeps its settings.
  [ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j "$(nproc)" --target quorvane-monitor quorvane-sim
  mkdir -p "$(dirname "$output")"
  export QUORVANE_BUILD_DIR=$build
  enter_loopback_namespace QUORVANE_SCREENSHOT_STAGE 120 "$(realpath "$output")"
fi

# Stage 2: inside the namespace, bring loopback up and start the display.
if [ "$stage" = namespace ]; then
  enter_virtual_display QUORVANE_SCREENSHOT_STAGE 1024x768x24 "$output"
fi

# Stage 3: on the display.
[ "$stage" = display ] || fail "unknown stage $stage"

stop_on_exit

# A home of its own: the window's size comes from a settings file there, and the user's
# own settings are neither read nor overwritten.
export HOME=$work
cat >"$work/.Quorvane_Monitor" <<EOF
WindowPosition_X=0
WindowPosition_Y=0
WindowPosition_Width=$width
WindowPosition_Height=$height
WindowPosition_Splitter=$sash
EOF

# The built-in device, changing four times a second so that a few seconds fill the log.
"$build/tools/sim/quorvane-sim" --listen 127.0.0.1:0 --rate-ms 250 --log "$work/wire.log" \
  >"$work/sim.out" 2>"$work/sim.err" &
pids+=($!)
wait_for 50 grep -q 'listening on' "$work/sim.out" || fail "the simulator did not start"
port=$(sed -n 's/^quorvane-sim listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/sim.out")
[ -n "$port" ] || fail "no port in: $(cat "$work/sim.out")"

"$build/app/quorvane-monitor" &
monitor=$!
pids+=("$monitor")

window=$(monitor_wait_main_window "$monitor" 100) || fail "the monitor's window did not appear"
dialog=$(monitor_open_connect "$monitor" "$window") || fail "Connection > Connect did not open the dialog"
monitor_enter_address "$dialog" 127.0.0.1 "$port"
monitor_wait_dialog_closed "$monitor" "$window" 50 || fail "the dialog did not close"
wait_for 100 grep -q 'connection from' "$work/wire.log" ||
  fail "the monitor did not connect to the simulator on port $port"

# Four data messages (a dozen change lines or so); then a moment for the next tick to log and paint.
data_sent() {
  [ "$(grep -c ' send Data ' "$work/wire.log")" -ge 4 ]
}
wait_for 150 data_sent || fail "the simulator sent too little data"
sleep 0.5

import -window "$window" "$work/shot.png"
convert "$work/shot.png" -strip "$output"
echo "Wrote $output ($(identify -format '%wx%h' "$output"))"
