#!/usr/bin/env bash
# Builds in Release and prints the monitor's performance figures: decoding and grid redraw
# on a full table, and how the window keeps up while the link waits or the device streams.
# Figures only: nothing here passes or fails.
set -euo pipefail
cd "$(dirname "$0")/../.."

./scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BUILD_BENCHMARKS=ON >/dev/null
cmake --build build/release -j "$(nproc)" --target quorvane-bench quorvane-responsiveness quorvane-sim

run() { xvfb-run -a -s "-screen 0 1280x1024x24" "$@"; }
echo "== decoding and grid redraw =="
run build/release/tools/bench/quorvane-bench --benchmark_min_time=0.5
echo
echo "== responsiveness and load =="
run build/release/tools/bench/quorvane-responsiveness
