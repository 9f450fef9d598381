#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless under Xvfb:
# once in a plain build and once under AddressSanitizer + UndefinedBehaviorSanitizer,
# then the Windows build under Wine. Before them it checks the house style and that the
# monitor builds alone (no test, simulator or benchmark dependencies); after the plain
# build's tests it checks the docs against the code, the desktop files and the package,
# runs the recorder's, the MQTT plant's and the soak benchmark and every fuzz target
# briefly. Exits non-zero on any failure.
#   ./test.sh               everything
#   ./test.sh --plain       the plain build only (quicker while developing)
#   ./test.sh --sanitize    the sanitizer build only
#   ./test.sh --windows     the Windows stage only: cross build, tests under Wine, installer
set -euo pipefail
cd "$(dirname "$0")"

run_plain=1
run_sanitize=1
run_windows=1
run_checks=1
case "${1:-}" in
  --plain)
    run_sanitize=0
    run_windows=0
    ;;
  --sanitize)
    run_plain=0
    run_windows=0
    ;;
  --windows)
    run_plain=0
    run_sanitize=0
    run_checks=0
    ;;
  "") ;;
  *)
    echo "usage: $0 [--plain|--sanitize|--windows]" >&2
    exit 2
    ;;
esac

./scripts/install-deps.sh

jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1
summary=()

if [ $run_checks -eq 1 ]; then
  echo "== house style =="
  ./scripts/check-format.sh
  summary+=("house style: clean")

  echo "== the monitor alone =="
  # A packager's build: no tests, no simulator, no benchmarks, so none of their packages is
  # needed; warnings are errors here and in the builds below.
  monitor_only=$(mktemp -d)
  trap 'rm -rf "$monitor_only"' EXIT
  cmake -S . -B "$monitor_only" -DBUILD_TESTING=OFF -DQUORVANE_BUILD_SIMULATOR=OFF \
    -DQUORVANE_BUILD_RECORDER=OFF -DQUORVANE_BUILD_BENCHMARKS=OFF -DQUORVANE_WARNINGS_AS_ERRORS=ON >/dev/null
  cmake --build "$monitor_only" -j "$jobs"
  summary+=("monitor alone: built")
fi

# loopback_only COMMAND...: runs the command in a new network namespace whose only
# interface is lo, brought up (as root, or as a user through a user namespace).
loopback_only() {
  local inner='ip link set lo up && exec "$@"'
  if unshare -n true 2>/dev/null; then
    unshare -n sh -c "$inner" sh "$@"
  else
    unshare --net --map-root-user sh -c "$inner" sh "$@"
  fi
}

build_and_test() {
  local name=$1 dir=$2
  shift 2
  cmake -S . -B "$dir" -DQUORVANE_WARNINGS_AS_ERRORS=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  # The simulator is a program of its own: it must not pull in the toolkit.
  if ldd "$dir/tools/sim/quorvane-sim" | grep -q 'libwx_'; then
    echo "quorvane-sim links a toolkit library:" >&2
    ldd "$dir/tools/sim/quorvane-sim" | grep 'libwx_' >&2
    exit 1
  fi
  # The recorder runs where there is no display: the toolkit's base and network libraries only.
  if ldd "$dir/tools/record/quorvane-record" | grep -E 'libwx_' | grep -qvE 'libwx_baseu(_net)?-'; then
    echo "quorvane-record links a toolkit library beyond base and net:" >&2
    ldd "$dir/tools/record/quorvane-record" | grep 'libwx_' >&2
    exit 1
  fi
  if ldd "$dir/tools/record/quorvane-record" | grep -qE 'libgtk|libgdk|libX11|libwayland'; then
    echo "quorvane-record links a window system library:" >&2
    ldd "$dir/tools/record/quorvane-record" | grep -E 'libgtk|libgdk|libX11|libwayland' >&2
    exit 1
  fi
  # One virtual display for the whole run; the GUI cases take turns on it. Everything runs
  # in a network namespace with only loopback, so no test can reach past 127.0.0.1.
  loopback_only xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir "$dir" --output-on-failure --timeout 600 -j "$jobs" | tee "$dir/ctest.log"
  summary+=("$name: $(grep -E 'tests passed|tests failed' "$dir/ctest.log" | tail -1)")
}

if [ $run_plain -eq 1 ]; then
  echo "== plain build =="
  build_and_test "plain build" build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo
  echo "== docs =="
  ./scripts/check-docs.sh build/test
  summary+=("docs: in step with the code")
  echo "== desktop files and package =="
  ./scripts/check-desktop.sh build/test
  summary+=("desktop files and package: checked")
  # The recorder's hour-long benchmark beside the monitor, for a quarter of a minute, so that
  # the script keeps working (its figures are not looked at here).
  echo "== recorder benchmark smoke =="
  QUORVANE_BUILD_DIR=build/test tools/bench/record-vs-monitor.sh --minutes 0.25 --interval 5
  summary+=("recorder benchmark smoke: ran")
  # The plant of recorders publishing to one broker, with two devices for a few seconds: it
  # fails when a change written to a file did not reach the subscriber.
  echo "== MQTT plant benchmark smoke =="
  QUORVANE_BUILD_DIR=build/test tools/bench/mqtt-plant.sh --devices 2 --seconds 5
  summary+=("MQTT plant benchmark smoke: nothing lost")
  # The monitor's soak benchmark on Linux for a quarter of a minute, likewise.
  echo "== soak benchmark smoke =="
  QUORVANE_BUILD_DIR=build/test tools/bench/monitor-soak.sh --minutes 0.25 --interval 5
  summary+=("soak benchmark smoke: ran")
  # Every fuzz target for a few seconds, so that they keep building and stay clean.
  echo "== fuzz smoke =="
  ./scripts/fuzz.sh --smoke 20
  summary+=("fuzz smoke: clean")
fi

if [ $run_sanitize -eq 1 ]; then
  echo "== sanitizer build =="
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
  build_and_test "sanitizer build" build/sanitize -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_SANITIZE=ON
fi

if [ $run_windows -eq 1 ]; then
  echo "== Windows stage =="
  # The cross build (the toolkit and the recorder's MQTT client are built once and cached
  # under ~/.cache/quorvane), then its programs under Wine against the Linux build's
  # simulator and test programs, and the recorder against Debian's MQTT broker.
  windows_start=$SECONDS
  ./scripts/build-windows.sh build-windows
  cmake -S . -B build/test -DQUORVANE_WARNINGS_AS_ERRORS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build/test -j "$jobs" --target quorvane-sim sim_tests gui_tests
  ./scripts/test-windows.sh build-windows build/test | tee build-windows/test-windows.log
  summary+=("$(tail -1 build-windows/test-windows.log) ($((SECONDS - windows_start)) s)")
  # The soak benchmark with quorvane-monitor.exe under Wine for a quarter of a minute, so that
  # its Windows side keeps working.
  echo "== soak benchmark smoke under Wine =="
  soak_start=$SECONDS
  QUORVANE_BUILD_DIR=build/test tools/bench/monitor-soak.sh --windows build-windows --minutes 0.25 --interval 5
  summary+=("soak benchmark smoke under Wine: ran ($((SECONDS - soak_start)) s)")
fi

echo
echo "== summary =="
printf '  %s\n' "${summary[@]}"
echo "All tests passed."
