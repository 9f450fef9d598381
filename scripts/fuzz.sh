#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang in build/fuzz and runs every one
# it built, one after the other, each on a scratch copy of its seed corpus
# (tests/fuzz/corpus/<target>/; the committed corpus never grows) with the dictionary
# tests/fuzz/quorvane.dict. Installs clang and the libFuzzer runtime when they are missing.
#
#   ./scripts/fuzz.sh [SECONDS]                 every target for SECONDS seconds (default 60)
#   ./scripts/fuzz.sh --smoke [SECONDS]         the short check of ./test.sh (default 20 s each)
#   ./scripts/fuzz.sh --only TARGET [SECONDS]   one target (may be given more than once)
#
# Prints one summary line per target: executions, executions per second, coverage (libFuzzer's
# final "cov:"), corpus size and findings. Exits non-zero on any finding: the input that
# crashed, leaked, timed out or ran out of memory is kept in build/fuzz/findings/<target>/,
# libFuzzer's full output in build/fuzz/runs/<target>/fuzz.log.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: $0 [--smoke] [--only TARGET]... [SECONDS]" >&2
  exit 2
}

smoke=0
seconds=""
only=()
while [ $# -gt 0 ]; do
  case "$1" in
    --smoke) smoke=1 ;;
    --only)
      [ $# -ge 2 ] || usage
      only+=("$2")
      shift
      ;;
    -h | --help)
      sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *[!0-9]* | "") usage ;;
    *) seconds=$1 ;;
  esac
  shift
done
[ -n "$seconds" ] || { [ $smoke -eq 1 ] && seconds=20 || seconds=60; }
[ "$seconds" -gt 0 ] || usage

# clang 14 is Debian 12's clang; its libFuzzer runtime comes in libclang-rt-14-dev.
./scripts/install-deps.sh clang libclang-rt-14-dev
if [ ! -f "$(clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a)" ]; then
  echo "fuzz: clang++ has no libFuzzer runtime (libclang_rt.fuzzer)" >&2
  exit 1
fi

build=build/fuzz
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_FUZZ=ON >/dev/null
if [ $smoke -eq 1 ]; then
  cmake --build "$build" -j "$(nproc)" --target quorvane_fuzzers >/dev/null
else
  cmake --build "$build" -j "$(nproc)" --target quorvane_fuzzers
fi

# Every target the build made (tests/fuzz/CMakeLists.txt puts them all in one folder).
targets=()
if [ ${#only[@]} -gt 0 ]; then
  for name in "${only[@]}"; do
    [ -x "$build/fuzzers/$name" ] || {
      echo "fuzz: no target $name in $build/fuzzers" >&2
      exit 2
    }
    targets+=("$name")
  done
else
  for path in "$build"/fuzzers/*; do
    [ -f "$path" ] && [ -x "$path" ] && targets+=("$(basename "$path")")
  done
fi
[ ${#targets[@]} -gt 0 ] || {
  echo "fuzz: no targets were built" >&2
  exit 1
}

[ $smoke -eq 1 ] && echo "fuzz smoke: ${#targets[@]} targets, ${seconds} s each"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
failed=0
for name in "${targets[@]}"; do
  work="$build/runs/$name"
  findings="$build/findings/$name"
  rm -rf "$work"
  mkdir -p "$work/corpus" "$findings"
  if [ -d "tests/fuzz/corpus/$name" ]; then
    cp -R "tests/fuzz/corpus/$name/." "$work/corpus/"
  else
    echo "fuzz: $name has no seed corpus in tests/fuzz/corpus/$name" >&2
  fi
  touch "$work/started"

  rc=0
  nice -n 19 "$build/fuzzers/$name" "$work/corpus" \
    -dict=tests/fuzz/quorvane.dict \
    -max_total_time="$seconds" \
    -timeout=10 \
    -rss_limit_mb=2048 \
    -print_final_stats=1 \
    -artifact_prefix="$findings/" \
    >"$work/fuzz.log" 2>&1 || rc=$?

  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/fuzz.log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/fuzz.log" | tail -n 1)
  status=$(grep -E '^#[0-9]+.*cov: ' "$work/fuzz.log" | tail -n 1 || true)
  coverage=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$status")
  corpus=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$status")
  # A run that stopped at a finding prints no final figures: take its last status line's.
  [ -n "$executions" ] || executions=$(sed -n 's/^#\([0-9]*\).*/\1/p' <<<"$status")
  [ -n "$rate" ] || rate=$(sed -n 's/.* exec\/s: \([0-9]*\).*/\1/p' <<<"$status")
  mapfile -t found < <(find "$findings" -maxdepth 1 -type f -newer "$work/started" \
    \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | sort)
  count=${#found[@]}
  [ "$rc" -ne 0 ] && [ "$count" -eq 0 ] && count=1

  printf '%-22s %8s executions %7s exec/s  cov %5s  corpus %5s  findings %s\n' \
    "$name" "${executions:-?}" "${rate:-?}" "${coverage:-?}" "${corpus:-?}" "$count"
  if [ "$count" -gt 0 ]; then
    failed=1
    for input in "${found[@]}"; do
      echo "  kept: $input"
    done
    echo "  libFuzzer exited with $rc; its output ($work/fuzz.log) ends:"
    tail -n 40 "$work/fuzz.log" | sed 's/^/    /'
  fi
done

if [ $failed -ne 0 ]; then
  echo "fuzz: findings above; replay one with $build/fuzzers/<target> <input>" >&2
  exit 1
fi
