#!/usr/bin/env bash
# Makes docs/recording-gtkwave.png: records a device simulator on 127.0.0.1 with
# quorvane-record, converts the recording into the signals form (--from ... --format vcd),
# opens it in GTKWave under Xvfb and captures GTKWave's window. The simulator plays a
# script of three slaves: an input whose contact bounces, the output that follows it, a
# second input and output, and the link closed and opened again by the device.
#   scripts/signals-screenshot.sh [OUTPUT.png]    default docs/recording-gtkwave.png
# Builds the two programs in build/release first (QUORVANE_BUILD_DIR changes the folder).
#
# Everything runs in a network namespace of its own that has only the loopback interface.
# Every wait is bounded; the whole run gives up after two minutes and stops what it started.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib/monitor-window.sh
. scripts/lib/monitor-window.sh
# shellcheck source=scripts/lib/loopback-display.sh
. scripts/lib/loopback-display.sh

stage=${QUORVANE_SCREENSHOT_STAGE:-start}
build=${QUORVANE_BUILD_DIR:-build/release}
output=${1:-docs/recording-gtkwave.png}

fail() {
  echo "signals-screenshot: $*" >&2
  exit 1
}

# Stage 1: build, then enter the namespace and the virtual display.
if [ "$stage" = start ]; then
  for tool in unshare ip xvfb-run xdotool import convert gtkwave; do
    command -v "$tool" >/dev/null || fail "$tool is missing: ./scripts/install-deps.sh"
  done
  [ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j "$(nproc)" --target quorvane-record quorvane-sim
  mkdir -p "$(dirname "$output")"
  export QUORVANE_BUILD_DIR=$build
  enter_loopback_namespace QUORVANE_SCREENSHOT_STAGE 120 "$(realpath "$output")"
fi

# Stage 2: inside the namespace, bring loopback up and start the display.
if [ "$stage" = namespace ]; then
  enter_virtual_display QUORVANE_SCREENSHOT_STAGE 1100x620x24 "$output"
fi

# Stage 3: on the display.
[ "$stage" = display ] || fail "unknown stage $stage"

stop_on_exit
export HOME=$work # GTKWave's own settings are neither read nor written

# Slave 1's input bounces four times before it holds, and its output follows 150 ms later;
# slave 2's input and output follow each other; slave 3 shows two bytes.
cat >"$work/scenario.json" <<'JSON'
{
  "nodes": [ { "type": 4, "slaves": [
      { "id": 1, "in_start": 0, "in_length": 1, "out_start": 1, "out_length": 1 },
      { "id": 2, "in_start": 2, "in_length": 1, "out_start": 3, "out_length": 1 },
      { "id": 3, "in_start": 4, "in_length": 2, "out_start": 6, "out_length": 1 } ] } ],
  "pattern": "script",
  "script": [
    { "at_ms": 300,  "line": "Data in 1:01" },
    { "at_ms": 360,  "line": "Data in 1:00" },
    { "at_ms": 420,  "line": "Data in 1:01" },
    { "at_ms": 480,  "line": "Data in 1:00" },
    { "at_ms": 540,  "line": "Data in 1:01" },
    { "at_ms": 690,  "line": "Data out 2:01" },
    { "at_ms": 1000, "line": "Data in 3:06" },
    { "at_ms": 1250, "line": "Data out 4:02" },
    { "at_ms": 1400, "line": "Data in 5:12 6:34" },
    { "at_ms": 1800, "line": "Data in 1:00 3:04" },
    { "at_ms": 1950, "line": "Data out 2:00" },
    { "at_ms": 2100, "line": "Data out 4:00 7:81" }
  ]
}
JSON
"$build/tools/sim/quorvane-sim" --listen 127.0.0.1:0 --scenario "$work/scenario.json" --close-after 2.5 \
  >"$work/sim.out" 2>"$work/sim.err" &
pids+=($!)
wait_for 50 grep -qs 'listening on' "$work/sim.out" || fail "the simulator did not start"
port=$(sed -n 's/^quorvane-sim listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/sim.out")
[ -n "$port" ] || fail "no port in: $(cat "$work/sim.out")"

# A connection, the device's close after 2.5 s, the next connection after the recorder's wait.
"$build/tools/record/quorvane-record" --out "$work/recording" --duration 5.5 "127.0.0.1:$port" ||
  fail "the recording failed"
"$build/tools/record/quorvane-record" --from "$work"/recording/quorvane-*.jsonl --format vcd >"$work/signals.vcd" ||
  fail "the conversion failed"

# The link, each row's bytes as a bus (GTKWave joins the bits of one name into one: any one
# bit brings its bus), and slave 1's input opened into its bits.
cat >"$work/show.tcl" <<'TCL'
gtkwave::addSignalsFromList {quorvane.link}
foreach row {r000_UCE_Slave_1 r001_UCE_Slave_2 r002_UCE_Slave_3} {
    set number [string range $row 0 3]
    foreach dir {in out} {
        gtkwave::addSignalsFromList [list "quorvane.$row.${number}_$dir\[0\]"]
    }
}
gtkwave::/Edit/UnHighlight_All
gtkwave::highlightSignalsFromList {quorvane.r000_UCE_Slave_1.r000_in[7:0]}
gtkwave::/Edit/Expand
gtkwave::/Edit/UnHighlight_All
gtkwave::/Time/Zoom/Zoom_Best_Fit
TCL
gtkwave -S "$work/show.tcl" "$work/signals.vcd" >"$work/gtkwave.log" 2>&1 &
pids+=($!)
window_of_gtkwave() { xdotool search --onlyvisible --name 'GTKWave' 2>/dev/null | head -1; }
wait_for 150 sh -c "xdotool search --onlyvisible --name GTKWave >/dev/null 2>&1" || fail "GTKWave did not open"
window=$(window_of_gtkwave)
xdotool windowsize "$window" 1100 620
xdotool windowmove "$window" 0 0
sleep 2
import -window "$window" "$work/shot.png"
convert "$work/shot.png" -strip "$output"
echo "Wrote $output ($(identify -format '%wx%h' "$output"))"
