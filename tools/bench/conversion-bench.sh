#!/usr/bin/env bash
# Measures the conversion of recordings already made (quorvane-record --from): a generated
# JSON Lines recording of the realistic load (300 rows, 1 byte in and 1 byte out each, 300
# changes a second, as a week of it would be, only shorter) is converted into every format,
# and for each the change records converted a second and the peak resident memory are
# printed. Run on a recording half as long too, so that memory that grew with the length
# would show. Figures only: nothing here passes or fails.
#   tools/bench/conversion-bench.sh [CHANGES]    default 1,200,000 change records
# Builds quorvane-record in build/release (QUORVANE_BUILD_DIR changes the folder).
set -euo pipefail
cd "$(dirname "$0")/../.."

changes=${1:-1200000}
build=${QUORVANE_BUILD_DIR:-build/release}
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target quorvane-record >/dev/null
recorder=$build/tools/record/quorvane-record

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# generate CHANGES FILE: a recording of that many change records, 300 a second.
generate() {
  awk -v changes="$1" 'BEGIN {
    start = "2026-12-16T09:00:00.000Z"
    printf "{\"type\":\"recording\",\"time\":\"%s\",\"ms\":0,\"version\":1,\"program\":\"quorvane-record 1.0\",\"device\":\"192.168.1.1:23\",\"started\":\"%s\",\"file\":1,\"raw\":false}\n", start, start
    printf "{\"type\":\"connected\",\"time\":\"%s\",\"ms\":5}\n", start
    rows = ""
    for (k = 0; k < 300; k++)
      rows = rows (k ? "," : "") sprintf("{\"label\":\"UCE Slave %d\",\"in_start\":%d,\"in_length\":1,\"out_start\":%d,\"out_length\":1}", k % 50 + 1, k, 300 + k)
    printf "{\"type\":\"configuration\",\"time\":\"%s\",\"ms\":10,\"device\":\"192.168.1.1:23\",\"header\":\"00000000060000000000000000\",\"nodes\":[],\"trailer\":\"000000000000000000000000000000000000000000000000\",\"rows\":[%s]}\n", start, rows
    srand(7)
    for (i = 0; i < changes; i++) {
      ms = 1000 + int(i / 300) * 1000 + i % 300 * 3
      s = int(ms / 1000); h = int(s / 3600) % 24; m = int(s / 60) % 60
      value = int(rand() * 256)
      bits = ""
      for (b = 7; b >= 0; b--) bits = bits (int(value / 2 ^ b) % 2)
      printf "{\"type\":\"change\",\"time\":\"2026-12-%02dT%02d:%02d:%02d.%03dZ\",\"ms\":%d,\"row\":%d,\"label\":\"UCE Slave %d\",\"dir\":\"%s\",\"hex\":\"%02X\",\"bits\":\"%s\"}\n", 16 + int((s + 32400) / 86400), (h + 9) % 24, m, s % 60, ms % 1000, ms, i % 300, i % 300 % 50 + 1, (i % 2 ? "out" : "in"), value, bits
    }
    printf "{\"type\":\"stopped\",\"time\":\"%s\",\"ms\":%d,\"reason\":\"SIGTERM\",\"changes\":%d}\n", start, ms + 1, changes
  }' >"$2"
}

# measure FILE CHANGES FORMAT: one conversion to /dev/null, under nice.
measure() {
  local figures seconds kilobytes
  figures=$({ /usr/bin/time -f '%e %M' nice "$recorder" --from "$1" --format "$3" >/dev/null; } 2>&1 | tail -1)
  seconds=${figures% *}
  kilobytes=${figures#* }
  awk -v n="$2" -v s="$seconds" -v kb="$kilobytes" -v f="$3" \
    'BEGIN { printf "  %-6s %9d changes  %6.2f s  %9.0f changes/s  peak RSS %6.1f MB\n", f, n, s, (s > 0 ? n / s : 0), kb / 1024 }'
}

echo "== generating recordings of $changes and $((changes / 2)) change records =="
generate "$changes" "$work/long.jsonl"
generate "$((changes / 2))" "$work/short.jsonl"
for file in "$work"/long.jsonl "$work"/short.jsonl; do
  echo "  $(basename "$file"): $(($(stat -c %s "$file") / 1048576)) MB"
done
echo "== converting ($recorder) =="
for format in vcd csv jsonl text; do
  measure "$work/long.jsonl" "$changes" "$format"
done
echo "== half as long: the peak memory must not follow the length =="
for format in vcd jsonl; do
  measure "$work/short.jsonl" "$((changes / 2))" "$format"
done
