#!/usr/bin/env bash
# Draws the resident memory of each monitor over a soak run (tools/bench/monitor-soak.sh) as
# a PNG, one line per monitor, for the docs. Installs gnuplot from Debian's packages when it
# is missing.
#   tools/bench/plot-soak.sh [SAMPLES [PNG]]
#       SAMPLES  the run's samples.dat (default build/release/soak/samples.dat)
#       PNG      the picture to write (default memory.png beside SAMPLES)
set -euo pipefail

samples=${1:-build/release/soak/samples.dat}
picture=${2:-$(dirname "$samples")/memory.png}
fail() {
  echo "plot-soak: $*" >&2
  exit 1
}
[ $# -le 2 ] || {
  sed -n '5,7p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}
[ -s "$samples" ] || fail "no samples in $samples: run tools/bench/monitor-soak.sh first"

"$(dirname "$0")/../../scripts/install-deps.sh" gnuplot-nox >/dev/null || fail "cannot install gnuplot-nox: check apt"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One block per monitor, in the order the run lists them, two blank lines apart: gnuplot's
# "index" picks a block. The minute is the first column, the memory the second.
mapfile -t monitors < <(awk '!/^#/ && !seen[$2]++ { print $2 }' "$samples")
[ ${#monitors[@]} -gt 0 ] || fail "no samples in $samples"
for monitor in "${monitors[@]}"; do
  awk -v m="$monitor" '!/^#/ && $2 == m { printf "%.3f %s\n", $1 / 60, $3 }' "$samples"
  printf '\n\n'
done >"$work/blocks.dat"
# The run's own description (platform, processors, interval) is the picture's title.
title=$(sed -n '1s/^# //p' "$samples" | sed 's/"/\\"/g')

gnuplot <<EOF
set terminal pngcairo size 960,540 font "sans,10"
set output "$picture"
set title "$title"
set xlabel "minutes"
set ylabel "resident memory (MB)"
set xrange [0:*]
set yrange [0:*]
set grid
set key top left
plot for [i = 0:${#monitors[@]} - 1] "$work/blocks.dat" index i using 1:2 with linespoints pointsize 0.5 \
  title word("${monitors[*]}", i + 1)
EOF
echo "$picture"
