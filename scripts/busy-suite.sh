#!/usr/bin/env bash
# Runs the test entries that depend on time again and again while every processor is kept
# busy, and prints how many runs passed: the window's and the recorder's fault tables, and
# the entries that wait on the link, the simulator or the recorder's clock. A suite that
# passes here passes on a laptop that is compiling something else.
#   scripts/busy-suite.sh [--runs N] [--build DIR] [--tests REGEX] [--quiet-machine]
#     --runs N          how many runs (default 10)
#     --build DIR       the plain build to test (default build/test; built when missing)
#     --tests REGEX     the CTest entries to run (default: the fault tables and the timing entries)
#     --quiet-machine   no load beside the runs, for a figure to compare with
# The load is stress-ng with one worker per processor (installed when missing). Each failed
# run's CTest output is kept in DIR/busy-suite/run-N.log. Exits non-zero when a run failed.
set -euo pipefail
cd "$(dirname "$0")/.."

# The entries whose result can depend on how soon a process gets a processor: they measure
# pauses, waits and back-off, or wait for data to arrive.
timing_entries='^Faults/|(^|/)(LinkReading|LinkTick|LinkState|UnansweredConnect|ReplyStream|ConfigFetch|DefaultTimings|ClockSetBack|RecordSession|RecordProgram|SimFault|SimStepFault|SimCutLines|SimData|SimReplay|LinkGuard|LinkGuardClose|PollCycle|EndToEnd|ReplayRoundTrip|Connection|LogPane|Broker)[A-Za-z]*\.'

runs=10
build=build/test
tests=$timing_entries
load=1
while [ $# -gt 0 ]; do
  case "$1" in
    --runs)
      runs=$2
      shift 2
      ;;
    --build)
      build=$2
      shift 2
      ;;
    --tests)
      tests=$2
      shift 2
      ;;
    --quiet-machine)
      load=0
      shift
      ;;
    *)
      echo "usage: $0 [--runs N] [--build DIR] [--tests REGEX] [--quiet-machine]" >&2
      exit 2
      ;;
  esac
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || {
  echo "busy-suite: --runs takes a whole number from 1" >&2
  exit 2
}

./scripts/install-deps.sh stress-ng
if [ ! -f "$build/CTestTestfile.cmake" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$(nproc)" >"$build/busy-suite-build.log" 2>&1 || {
  tail -30 "$build/busy-suite-build.log" >&2
  echo "busy-suite: the build failed" >&2
  exit 1
}

logs=$build/busy-suite
rm -rf "$logs"
mkdir -p "$logs"

stress=
stop_load() {
  if [ -n "$stress" ]; then
    kill "$stress" 2>/dev/null || true
    wait "$stress" 2>/dev/null || true
  fi
}
trap stop_load EXIT
if [ $load -eq 1 ]; then
  stress-ng --cpu "$(nproc)" --quiet &
  stress=$!
fi

# The entries run as ./test.sh runs them: in a network namespace with only loopback, on one
# virtual display, as many at once as there are processors.
loopback_only() {
  local inner='ip link set lo up && exec "$@"'
  if unshare -n true 2>/dev/null; then
    unshare -n sh -c "$inner" sh "$@"
  else
    unshare --net --map-root-user sh -c "$inner" sh "$@"
  fi
}

entries=$(ctest --test-dir "$build" -N -R "$tests" | grep -c 'Test *#' || true)
[ "$entries" -gt 0 ] || {
  echo "busy-suite: no entry matches '$tests'" >&2
  exit 2
}
echo "busy-suite: $runs runs of $entries entries, $([ $load -eq 1 ] && echo "every processor kept busy" || echo "no load")"
passed=0
for run in $(seq "$runs"); do
  start=$SECONDS
  if loopback_only xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir "$build" -R "$tests" --timeout 600 -j "$(nproc)" --output-on-failure >"$logs/run-$run.log" 2>&1; then
    passed=$((passed + 1))
    echo "run $run: passed ($((SECONDS - start)) s)"
    rm -f "$logs/run-$run.log"
  else
    echo "run $run: FAILED ($((SECONDS - start)) s):"
    sed -n '/tests failed out of/,$p' "$logs/run-$run.log" | grep -E '^\s+[0-9]+ - ' || true
    grep -E -A2 '^[^ ]*\.cpp:[0-9]+: Failure' "$logs/run-$run.log" | head -30 || true
  fi
done
echo "busy-suite: $passed of $runs runs passed"
[ "$passed" -eq "$runs" ]
