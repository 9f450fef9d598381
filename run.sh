#!/usr/bin/env bash
# Installs what is missing, builds in Release, starts the bundled device simulator on
# loopback and opens the monitor. Closing the monitor stops the simulator.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target quorvane-monitor quorvane-sim

address=127.0.0.1
port=${QUORVANE_SIM_PORT:-2323}
build/release/tools/sim/quorvane-sim --listen "$address:$port" &
simulator=$!
trap 'kill $simulator 2>/dev/null || true' EXIT

echo
echo "Device simulator listening on $address port $port."
echo "In the monitor choose Connection > Connect and enter IP Address $address and Port $port."
echo

build/release/app/quorvane-monitor
