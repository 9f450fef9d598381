#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless under Xvfb:
# once in a plain build and once under AddressSanitizer + UndefinedBehaviorSanitizer.
# Exits non-zero on any failure.
#   ./test.sh               both builds
#   ./test.sh --plain       the plain build (and the fuzz smoke run) only
#   ./test.sh --sanitize    the sanitizer build only
set -euo pipefail
cd "$(dirname "$0")"

run_plain=1
run_sanitize=1
case "${1:-}" in
  --plain) run_sanitize=0 ;;
  --sanitize) run_plain=0 ;;
  "") ;;
  *) echo "usage: $0 [--plain|--sanitize]" >&2; exit 2 ;;
esac

./scripts/install-deps.sh

jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1

build_and_test() {
  local dir=$1; shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  # One virtual display for the whole run; the GUI tests open real windows on it.
  xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$dir" --output-on-failure --timeout 600
}

if [ $run_plain -eq 1 ]; then
  echo "== plain build =="
  build_and_test build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo
  # Every fuzz target for a few seconds, so that they keep building and stay clean.
  echo "== fuzz smoke =="
  ./scripts/fuzz.sh --smoke 20
fi

if [ $run_sanitize -eq 1 ]; then
  echo "== sanitizer build =="
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
  build_and_test build/sanitize -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_SANITIZE=ON
fi

echo "All tests passed."
