#!/usr/bin/env bash
# A plant on one machine: N simulators, each watched by a quorvane-record that writes its
# JSON Lines file and publishes to one mosquitto broker on loopback, and one subscriber
# (mosquitto_sub) on quorvane/#, for a given time. Then the same devices and recorders
# without --mqtt for as long, for the processor time publishing costs. It prints the messages
# a second the subscriber got, the latency from each change record's time to its arrival at
# the subscriber (median, 99th percentile, largest), the changes lost (each recorder's file
# against what the subscriber got), and each process's processor use and memory; and draws
# the latency over time as a PNG.
#
#   tools/bench/mqtt-plant.sh [--devices N] [--seconds S] [--rate-ms MS] [--interval I] [--plot PNG]
#       N   devices (default 20), S seconds each phase runs (default 60), MS the simulators'
#       full-table rate (default 1000: each of the 300 rows changes once a second), I seconds
#       between memory samples (default 5), PNG the latency plot (default <out>/latency.png)
# Builds in build/release (QUORVANE_BUILD_DIR changes the folder). Runs under nice, in a
# network namespace that has only the loopback interface; the files go to <build>/mqtt-plant/.
# Exits 1 when a program does not start, 3 when a change was lost, out of order or altered.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/lib/monitor-window.sh
. scripts/lib/monitor-window.sh
# shellcheck source=scripts/lib/loopback-display.sh
. scripts/lib/loopback-display.sh

stage=${QUORVANE_BENCH_STAGE:-start}
build=${QUORVANE_BUILD_DIR:-build/release}
devices=20
seconds=60
rate_ms=1000
interval=5
plot=

usage() {
  sed -n '11,14p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}
fail() {
  echo "mqtt-plant: $*" >&2
  exit 1
}

while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || usage
  case "$1" in
    --devices) devices=$2 ;;
    --seconds) seconds=$2 ;;
    --rate-ms) rate_ms=$2 ;;
    --interval) interval=$2 ;;
    --plot) plot=$2 ;;
    *) usage ;;
  esac
  shift 2
done
for number in "$devices" "$seconds" "$rate_ms" "$interval"; do
  [[ "$number" =~ ^[1-9][0-9]*$ ]] || usage
done
args=(--devices "$devices" --seconds "$seconds" --rate-ms "$rate_ms" --interval "$interval")
[ -z "$plot" ] || args+=(--plot "$(realpath -m "$plot")")

# Stage 1: build, then enter the namespace, under nice, for both phases and five minutes more.
if [ "$stage" = start ]; then
  ./scripts/install-deps.sh mosquitto mosquitto-clients gnuplot-nox >/dev/null ||
    fail "cannot install the broker, its clients or gnuplot: check apt"
  for tool in unshare ip mosquitto_sub gnuplot; do
    command -v "$tool" >/dev/null || fail "$tool is missing"
  done
  [ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j 2 --target quorvane-sim quorvane-record >/dev/null
  grep -q '^QUORVANE_RECORDER_MQTT:BOOL=ON' "$build/CMakeCache.txt" ||
    fail "$build has no MQTT in the recorder (QUORVANE_RECORDER_MQTT)"
  export QUORVANE_BUILD_DIR=$build
  renice -n 10 -p $$ >/dev/null
  enter_loopback_namespace QUORVANE_BENCH_STAGE $((2 * seconds + 300)) "${args[@]}"
fi
[ "$stage" = namespace ] || fail "unknown stage $stage"
ip link set lo up
[ "$(ip -o link show up | grep -vc ': lo:')" -eq 0 ] || fail "the namespace has more than loopback"

out=$build/mqtt-plant
rm -rf "$out"
mkdir -p "$out"
plot=${plot:-$out/latency.png}
pids=()
stop_all() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
}
trap stop_all EXIT

ticks=$(getconf CLK_TCK)
page_kb=$(($(getconf PAGESIZE) / 1024))
# cpu_ticks PID: the user and system time of a process so far, in clock ticks.
cpu_ticks() {
  sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
}
# rss_kb PID: its resident memory.
rss_kb() {
  local rss
  read -r _ rss _ <"/proc/$1/statm"
  echo $((rss * page_kb))
}

# The broker, alone in this namespace, so its usual port is free. Its queues for the
# subscriber are unbounded: a message the broker drops for a slow reader is not ours to count.
broker_port=1883
cat >"$out/mosquitto.conf" <<END
user $(id -un)
listener $broker_port 127.0.0.1
allow_anonymous true
persistence false
max_queued_messages 0
log_dest file $out/broker.log
END
mosquitto -c "$out/mosquitto.conf" 2>>"$out/broker.err" &
broker=$!
pids+=("$broker")
wait_for 50 grep -qs 'listen socket on port' "$out/broker.log" || fail "the broker did not start"

# start_plant PHASE PUBLISH: a simulator and a recorder for each device; the recorders
# publish when PUBLISH is 1. Sets recorder_pids and prefixes.
start_plant() {
  local phase=$1 publish=$2 device port mqtt=()
  [ "$publish" -eq 0 ] || mqtt=(--mqtt "mqtt://127.0.0.1:$broker_port")
  recorder_pids=()
  prefixes=()
  for device in $(seq 1 "$devices"); do
    "$build/tools/sim/quorvane-sim" --listen 127.0.0.1:0 --full-table --rate-ms "$rate_ms" \
      >"$out/$phase-sim-$device.out" 2>"$out/$phase-sim-$device.err" &
    pids+=($!)
    wait_for 50 grep -qs 'listening on' "$out/$phase-sim-$device.out" || fail "simulator $device did not start"
    port=$(sed -n 's/^quorvane-sim listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$out/$phase-sim-$device.out")
    "$build/tools/record/quorvane-record" --out "$out/$phase-files-$device" "${mqtt[@]}" "127.0.0.1:$port" \
      2>"$out/$phase-recorder-$device.err" &
    pids+=($!)
    recorder_pids+=($!)
    prefixes+=("quorvane/127.0.0.1_$port")
  done
  for device in $(seq 1 "$devices"); do
    wait_for 100 grep -qs 'connection from' "$out/$phase-sim-$device.err" ||
      fail "recorder $device did not connect to its simulator"
  done
}

# run_phase PHASE: samples every recorder's memory for the phase's time, then stops the
# recorders as a service manager does. Sets cpu_of (ticks in the phase), the memory figures
# of the recorders, and broker_cpu/broker_rss.
run_phase() {
  local phase=$1 pid index started rss
  declare -gA cpu_start
  declare -ga cpu_of=() rss_first=() rss_last=() rss_max=()
  # The configuration read is over when the first change records arrive.
  sleep 3
  for index in "${!recorder_pids[@]}"; do
    pid=${recorder_pids[$index]}
    cpu_start[$pid]=$(cpu_ticks "$pid")
    rss_first[index]=$(rss_kb "$pid")
    rss_max[index]=${rss_first[index]}
  done
  broker_start=$(cpu_ticks "$broker")
  [ -z "${subscriber:-}" ] || subscriber_start=$(cpu_ticks "$subscriber")
  window_start=$(date +%s.%N)
  started=$SECONDS
  while [ $((SECONDS - started)) -lt "$seconds" ]; do
    sleep "$interval"
    for index in "${!recorder_pids[@]}"; do
      rss=$(rss_kb "${recorder_pids[$index]}") || fail "recorder $((index + 1)) ended in the $phase phase"
      rss_last[index]=$rss
      [ "$rss" -le "${rss_max[$index]}" ] || rss_max[index]=$rss
    done
  done
  for index in "${!recorder_pids[@]}"; do
    pid=${recorder_pids[$index]}
    cpu_of[index]=$(($(cpu_ticks "$pid") - cpu_start[$pid]))
  done
  broker_cpu=$(($(cpu_ticks "$broker") - broker_start))
  broker_rss=$(rss_kb "$broker")
  if [ -n "${subscriber:-}" ]; then
    subscriber_cpu=$(($(cpu_ticks "$subscriber") - subscriber_start))
    subscriber_rss=$(rss_kb "$subscriber")
  fi
  window_end=$(date +%s.%N)
  phase_seconds=$((SECONDS - started))
  for pid in "${recorder_pids[@]}"; do kill -TERM "$pid"; done
  for pid in "${recorder_pids[@]}"; do
    wait "$pid" || fail "a recorder exited with status $? in the $phase phase"
  done
}

# mean_percent TICKS...: the mean processor use, in percent of one processor, over the phase.
mean_percent() {
  printf '%s\n' "$@" | awk -v t="$ticks" -v s="$phase_seconds" '{ sum += $1 } END { printf "%.2f", 100 * sum / NR / t / s }'
}
# memory_line NAME: the recorders' memory in MB: mean first, mean last, largest.
memory_line() {
  paste <(printf '%s\n' "${rss_first[@]}") <(printf '%s\n' "${rss_last[@]}") <(printf '%s\n' "${rss_max[@]}") |
    awk -v n="$1" '{ f += $1; l += $2; if ($3 > m) m = $3 }
      END { printf "%-28s first %6.1f MB, last %6.1f MB, largest %6.1f MB (mean of %d recorders but the largest)\n", n, f / NR / 1024, l / NR / 1024, m / 1024, NR }'
}

# Phase 1: publishing. The subscriber writes each message with its arrival time.
mosquitto_sub -h 127.0.0.1 -p "$broker_port" -q 1 -t 'quorvane/#' -F '%U %t %p' >"$out/subscriber.txt" &
subscriber=$!
pids+=("$subscriber")
sleep 0.5
start_plant mqtt 1
published_prefixes=("${prefixes[@]}")
run_phase mqtt
subscriber=
mqtt_window="$window_start $window_end"
mqtt_cpu=("${cpu_of[@]}")
mqtt_memory=$(memory_line "recorders with --mqtt")
mqtt_broker="broker: $(awk -v c="$broker_cpu" -v t="$ticks" -v s="$phase_seconds" 'BEGIN { printf "%.1f", 100 * c / t / s }') % CPU, $((broker_rss / 1024)) MB"
mqtt_subscriber="subscriber: $(awk -v c="$subscriber_cpu" -v t="$ticks" -v s="$phase_seconds" 'BEGIN { printf "%.1f", 100 * c / t / s }') % CPU, $((subscriber_rss / 1024)) MB"
mqtt_seconds=$phase_seconds
sleep 1
stop_all

# Phase 2: the same without the broker.
pids=()
mosquitto -c "$out/mosquitto.conf" 2>>"$out/broker.err" &
broker=$!
pids+=("$broker")
start_plant files 0
run_phase files
files_cpu=("${cpu_of[@]}")
files_memory=$(memory_line "recorders without")
stop_all

# The changes each recorder wrote, against those the subscriber got: by their number in the
# recording (seq), the k-th change of the file is the one numbered k.
lost=0
: >"$out/latency.txt"
summary=()
# The subscriber's changes, one file per device, in one pass over its copy.
awk -v out="$out" 'BEGIN { for (i = 2; i < ARGC; i++) device[ARGV[i] "/changes"] = i - 1; ARGC = 2 }
  $2 in device { print > (out "/broker-changes-" device[$2] ".txt") }' "$out/subscriber.txt" "${published_prefixes[@]}"
for index in "${!published_prefixes[@]}"; do
  device=$((index + 1))
  file=$(find "$out/mqtt-files-$device" -name 'quorvane-*.jsonl' | head -1)
  [ -n "$file" ] || fail "recorder $device wrote no file"
  grep '"type":"change"' "$file" | sed 's/.*"row":\([0-9]*\),.*"dir":"\([a-z]*\)","hex":"\([0-9A-F]*\)".*/\1 \2 \3/' \
    >"$out/file-changes-$device.txt"
  touch "$out/broker-changes-$device.txt"
  # Each change once, in order, equal to the file's; the latency of each (arrival less the
  # record's time, both as seconds of the day in UTC) goes to latency.txt with the arrival.
  read -r _ missing disorder altered < <(awk -v out="$out/latency.txt" '
    function day_seconds(iso) { return substr(iso, 12, 2) * 3600 + substr(iso, 15, 2) * 60 + substr(iso, 18, 6) }
    FNR == NR { want[FNR] = $0; wanted = FNR; next }
    {
      if (!match($0, /"seq":[0-9]+/)) next
      seq = substr($0, RSTART + 6, RLENGTH - 6) + 0
      if (seq in seen) next
      seen[seq] = 1
      got++
      if (seq <= last) disorder++
      last = seq
      match($0, /"row":[0-9]+/); row = substr($0, RSTART + 6, RLENGTH - 6)
      match($0, /"dir":"[a-z]+"/); dir = substr($0, RSTART + 7, RLENGTH - 8)
      match($0, /"hex":"[0-9A-F]*"/); hex = substr($0, RSTART + 7, RLENGTH - 8)
      if (want[seq] != row " " dir " " hex) altered++
      match($0, /"time":"[^"]*"/); recorded = day_seconds(substr($0, RSTART + 8, RLENGTH - 9))
      arrived = $1 % 86400
      latency = arrived - recorded
      if (latency < -43200) latency += 86400
      printf "%.6f %.6f\n", $1, latency * 1000 >> out
    }
    END {
      for (k = 1; k <= wanted; k++) if (!(k in seen)) missing++
      print got + 0, missing + 0, disorder + 0, altered + 0
    }' "$out/file-changes-$device.txt" "$out/broker-changes-$device.txt")
  written=$(wc -l <"$out/file-changes-$device.txt")
  [ $((missing + disorder + altered)) -eq 0 ] ||
    summary+=("device $device: $written changes written, $missing lost, $disorder out of order, $altered altered")
  lost=$((lost + missing + disorder + altered))
  total_written=$((${total_written:-0} + written))
done

read -r window_start window_end <<<"$mqtt_window"
messages=$(awk -v a="$window_start" -v b="$window_end" '$1 >= a && $1 < b { n++ } END { printf "%.0f", n / (b - a) }' "$out/subscriber.txt")
sort -n -k2,2 "$out/latency.txt" | awk '{ v[NR] = $2 } END {
  if (NR == 0) { print "no change arrived"; exit }
  printf "latency, record to subscriber: median %.1f ms, 99th percentile %.1f ms, largest %.1f ms (%d changes)\n",
    v[int((NR + 1) / 2)], v[int(NR * 0.99 + 0.999)], v[NR], NR }' >"$out/latency-summary.txt"

# The latency over time: median, 99th percentile and largest of each second of the run.
first=$(awk 'NR == 1 || $1 < first { first = $1 } END { print first }' "$out/latency.txt")
awk -v t0="${first:-0}" '{ printf "%d %s\n", $1 - t0, $2 }' "$out/latency.txt" | sort -n -k1,1 -k2,2 |
  awk 'function flush() { if (n) printf "%d %s %s %s\n", second, v[int((n + 1) / 2)], v[int(n * 0.99 + 0.999)], v[n] }
    $1 != second { flush(); n = 0; second = $1 } { v[++n] = $2 } END { flush() }' >"$out/latency-by-second.dat"
gnuplot <<END
set terminal pngcairo size 960,540 font "sans,10"
set output "$plot"
set title "$devices devices (300 rows each, full-table rate $rate_ms ms), one mosquitto and one subscriber on $(nproc) processors"
set xlabel "seconds"
set ylabel "latency, change record to subscriber (ms)"
set logscale y
set grid
set key below
plot "$out/latency-by-second.dat" using 1:4 with lines title "largest", \
     "" using 1:3 with lines title "99th percentile", \
     "" using 1:2 with lines title "median"
END

ratio=$(awk -v a="$(mean_percent "${mqtt_cpu[@]}")" -v b="$(mean_percent "${files_cpu[@]}")" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "?" }')
{
  echo "$devices devices at a full-table rate of $rate_ms ms, $mqtt_seconds s measured each phase, $(nproc) processors"
  echo "subscriber: $messages messages a second; $total_written changes written, $lost lost, out of order or altered"
  cat "$out/latency-summary.txt"
  echo "recorder CPU with --mqtt: $(mean_percent "${mqtt_cpu[@]}") %, without: $(mean_percent "${files_cpu[@]}") % of a processor (mean of the recorders), ratio $ratio"
  echo "$mqtt_memory"
  echo "$files_memory"
  echo "$mqtt_broker; $mqtt_subscriber"
  echo "latency over time: $plot"
  printf '%s\n' "${summary[@]}"
} | tee "$out/summary.txt"
[ "$lost" -eq 0 ] || exit 3
