#!/usr/bin/env bash
# The recorder's memory and processor use over time, side by side with the monitor's on the
# same loads in the same run: quorvane-record and the real monitor (under Xvfb) each watch a
# simulator of their own that plays the full table of 300 rows,
#   stress:    every row changing every 50 ms (--full-table --rate-ms 50)
#   realistic: every row changing once a second (--full-table --rate-ms 1000)
# all four at once, for an hour by default. Every interval it prints the resident memory
# (RSS) and the processor use since the last sample of each program, and at the end a
# summary. A monitor whose memory outgrows the bound is stopped there, and that is its figure.
# Half-way through, the stress recorder's simulator is killed and started again on the same
# port: the recorder must record the gap and go on recording.
# Figures only: nothing here passes or fails, except a program that does not start.
#
#   tools/bench/record-vs-monitor.sh [--minutes M] [--interval S] [--monitor-limit-mb MB]
#       M   how long (default 60; fractions allowed), S seconds between samples (default 60),
#       MB  the monitor's memory bound (default 4096)
# Builds in build/release (QUORVANE_BUILD_DIR changes the folder). Runs under nice, in a
# network namespace that has only the loopback interface; the samples also go to
# <build>/record-bench/samples.txt and the recorder's files to <build>/record-bench/.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/lib/monitor-window.sh
. scripts/lib/monitor-window.sh
# shellcheck source=scripts/lib/loopback-display.sh
. scripts/lib/loopback-display.sh

stage=${QUORVANE_BENCH_STAGE:-start}
build=${QUORVANE_BUILD_DIR:-build/release}
minutes=60
interval=60
limit_mb=4096

usage() {
  sed -n '12,14p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}
fail() {
  echo "record-vs-monitor: $*" >&2
  exit 1
}

while [ $# -gt 0 ]; do
  case "$1" in
    --minutes)
      [ $# -ge 2 ] || usage
      minutes=$2
      shift
      ;;
    --interval)
      [ $# -ge 2 ] || usage
      interval=$2
      shift
      ;;
    --monitor-limit-mb)
      [ $# -ge 2 ] || usage
      limit_mb=$2
      shift
      ;;
    -h | --help) usage ;;
    *) usage ;;
  esac
  shift
done
[[ "$minutes" =~ ^[0-9]+(\.[0-9]+)?$ && "$interval" =~ ^[0-9]+$ && "$limit_mb" =~ ^[0-9]+$ ]] || usage
[ "$interval" -gt 0 ] || usage

args=(--minutes "$minutes" --interval "$interval" --monitor-limit-mb "$limit_mb")

# Stage 1: build, then enter the namespace, under nice, for the run and ten minutes more.
if [ "$stage" = start ]; then
  for tool in unshare ip xvfb-run xdotool; do
    command -v "$tool" >/dev/null || fail "$tool is missing: ./scripts/install-deps.sh"
  done
  [ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j 2 --target quorvane-monitor quorvane-sim quorvane-record >/dev/null
  export QUORVANE_BUILD_DIR=$build
  renice -n 10 -p $$ >/dev/null
  enter_loopback_namespace QUORVANE_BENCH_STAGE "$(awk -v m="$minutes" 'BEGIN { printf "%d", m * 60 + 600 }')" "${args[@]}"
fi

# Stage 2: loopback only, then the virtual display.
[ "$stage" != namespace ] || enter_virtual_display QUORVANE_BENCH_STAGE 1280x1024x24 "${args[@]}"

[ "$stage" = display ] || fail "unknown stage $stage"

out=$build/record-bench
rm -rf "$out"
mkdir -p "$out"
stop_on_exit

# Starts a simulator of the full table at the rate $2 (ms) under the name $1, on the port $3
# (default: any free one); sets port and sim_pid.
start_simulator() {
  "$build/tools/sim/quorvane-sim" --listen "127.0.0.1:${3:-0}" --full-table --rate-ms "$2" \
    >"$work/$1.out" 2>>"$work/$1.err" &
  sim_pid=$!
  pids+=("$sim_pid")
  wait_for 50 grep -q 'listening on' "$work/$1.out" || fail "the simulator $1 did not start"
  port=$(sed -n 's/^quorvane-sim listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/$1.out")
}

# Starts the monitor under the name $1, connected to port $2 through its dialog; sets pid.
start_monitor() {
  local name=$1 port=$2 monitor window dialog
  # A home of its own: no settings of the user's are read or written.
  mkdir -p "$work/home-$name"
  HOME=$work/home-$name "$build/app/quorvane-monitor" >/dev/null 2>&1 &
  monitor=$!
  pids+=("$monitor")
  window=$(monitor_wait_main_window "$monitor" 100) || fail "the monitor $name did not open its window"
  dialog=$(monitor_open_connect "$monitor" "$window") ||
    fail "Connection > Connect did not open the dialog of the monitor $name (3 tries)"
  monitor_enter_address "$dialog" 127.0.0.1 "$port"
  wait_for 100 grep -q 'connection from' "$work/monitor-$name.err" ||
    fail "the monitor $name did not connect to its simulator"
  pid=$monitor
}

# name, pid and simulator of every program measured.
names=()
declare -A pid_of sim_of sim_pid_of sim_port_of
port=
pid=
sim_pid=
# The recorders first; then the monitors, the one under the lighter load first, since a
# monitor under stress leaves the display little time for the other's dialog.
for load in stress:50 realistic:1000; do
  name=${load%%:*}
  start_simulator "record-$name" "${load#*:}"
  sim_pid_of["record-$name"]=$sim_pid
  sim_port_of["record-$name"]=$port
  "$build/tools/record/quorvane-record" --out "$out/recording-$name" --rotate-size 100 --max-files 3 \
    "127.0.0.1:$port" 2>"$work/recorder-$name.err" &
  pids+=($!)
  names+=("recorder-$name")
  pid_of["recorder-$name"]=$!
  sim_of["recorder-$name"]=record-$name
done
for load in realistic:1000 stress:50; do
  name=${load%%:*}
  start_simulator "monitor-$name" "${load#*:}"
  start_monitor "$name" "$port"
  names+=("monitor-$name")
  pid_of["monitor-$name"]=$pid
  sim_of["monitor-$name"]=monitor-$name
done

ticks=$(getconf CLK_TCK)
page_kb=$(($(getconf PAGESIZE) / 1024))
# Prints "rss_kb cpu_ticks" of a process, or nothing once it is gone.
usage_of() {
  local rss fields
  [ -r "/proc/$1/statm" ] || return 0
  read -r _ rss _ <"/proc/$1/statm" || return 0
  # Fields 14 and 15 of stat (user and system time), after the name in parentheses.
  fields=$(sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null) || return 0
  echo "$((rss * page_kb)) $(awk '{ print $12 + $13 }' <<<"$fields")"
}

declare -A last_cpu first_rss max_rss end_rss cpu_sum samples stopped_at
for name in "${names[@]}"; do
  read -r _ "last_cpu[$name]" <<<"$(usage_of "${pid_of[$name]}")"
  max_rss[$name]=0
  cpu_sum[$name]=0
  samples[$name]=0
done

total=$(awk -v m="$minutes" 'BEGIN { printf "%d", m * 60 }')
header=$(printf '%8s' "")
units=$(printf '%8s' "minute")
for name in "${names[@]}"; do
  header+=$(printf '  %22s' "$name")
  units+=$(printf '  %22s' "RSS MB / CPU %")
done
printf '%s\n%s\n' "$header" "$units" | tee "$out/samples.txt"
# The simulator restart half-way, and the gap the stress recorder recorded for it.
restarted=0
gap_note="no restart in this run"
restart_simulator() {
  local key=record-stress
  kill "${sim_pid_of[$key]}" 2>/dev/null || true
  wait "${sim_pid_of[$key]}" 2>/dev/null || true
  sleep 3
  : >"$work/$key.out"
  start_simulator "$key" 50 "${sim_port_of[$key]}"
  sim_pid_of[$key]=$sim_pid
  restarted=1
  gap_note="no gap record yet"
  echo "  the stress recorder's simulator was killed and started again" | tee -a "$out/samples.txt"
}
# Looks for the connection record after the restart, and change records behind it, in the
# newest file, which still has them for a while (older files are rotated away).
find_gap() {
  local newest found
  newest=$(find "$out/recording-stress" -name 'quorvane-*.jsonl' | sort | tail -1)
  [ -n "$newest" ] || return 0
  found=$(awk 'match($0, /"gap_ms":[0-9]+/) { gap = substr($0, RSTART + 9, RLENGTH - 9); after = 0 }
    /"type":"change"/ { after++ } END { if (gap != "" && after > 0) print gap, after }' "$newest")
  [ -n "$found" ] || return 0
  gap_note="the simulator's restart recorded as a gap of ${found%% *} ms, then ${found#* } changes"
  restarted=2
}
started=$SECONDS
while [ $((SECONDS - started)) -lt "$total" ]; do
  sleep "$interval"
  [ $restarted -ne 0 ] || [ $((2 * (SECONDS - started))) -lt "$total" ] || restart_simulator
  [ $restarted -ne 1 ] || find_gap
  line=$(awk -v s=$((SECONDS - started)) 'BEGIN { printf "%8.1f", s / 60 }')
  for name in "${names[@]}"; do
    usage=$(usage_of "${pid_of[$name]}")
    if [ -z "$usage" ]; then
      line+=$(printf '  %22s' "${stopped_at[$name]:-ended}")
      continue
    fi
    read -r rss cpu <<<"$usage"
    percent=$(awk -v d=$((cpu - last_cpu[$name])) -v t="$ticks" -v i="$interval" 'BEGIN { printf "%.1f", 100 * d / t / i }')
    last_cpu[$name]=$cpu
    [ -n "${first_rss[$name]:-}" ] || first_rss[$name]=$rss
    [ "$rss" -le "${max_rss[$name]}" ] || max_rss[$name]=$rss
    end_rss[$name]=$rss
    cpu_sum[$name]=$(awk -v a="${cpu_sum[$name]}" -v b="$percent" 'BEGIN { print a + b }')
    samples[$name]=$((samples[$name] + 1))
    line+=$(printf '  %14.1f / %5s' "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')" "$percent")
    # A monitor whose log outgrows the bound is stopped: the bound is its figure.
    if [[ "$name" == monitor-* ]] && [ "$rss" -gt $((limit_mb * 1024)) ]; then
      kill "${pid_of[$name]}" 2>/dev/null || true
      stopped_at[$name]="stopped at $limit_mb MB"
    fi
  done
  echo "$line" | tee -a "$out/samples.txt"
done

# The recorders end as a service manager ends them; their last record counts the changes.
for name in "${names[@]}"; do
  [[ "$name" == recorder-* ]] && kill -TERM "${pid_of[$name]}" 2>/dev/null
done
sleep 2

{
  echo
  printf '%-18s %12s %12s %12s %10s  %s\n' program "RSS first MB" "RSS last MB" "RSS max MB" "mean CPU%" note
  for name in "${names[@]}"; do
    note=${stopped_at[$name]:-}
    if [[ "$name" == recorder-* ]]; then
      last=$(find "$out/recording-${name#recorder-}" -name 'quorvane-*.jsonl' | sort | tail -1)
      changes=$(tail -n 1 "$last" | sed -n 's/.*"type":"stopped".*"changes":\([0-9]*\).*/\1/p')
      note="${changes:-?} change records"
      [ "$name" != recorder-stress ] || note+="; $gap_note"
    fi
    [ "${samples[$name]}" -gt 0 ] || {
      printf '%-18s %12s\n' "$name" "no sample"
      continue
    }
    awk -v n="$name" -v f="${first_rss[$name]}" -v l="${end_rss[$name]}" -v m="${max_rss[$name]}" \
      -v c="${cpu_sum[$name]}" -v s="${samples[$name]}" -v note="$note" \
      'BEGIN { printf "%-18s %12.1f %12.1f %12.1f %10.1f  %s\n", n, f / 1024, l / 1024, m / 1024, c / s, note }'
  done
  echo
  echo "$(nproc) processors; samples every $interval s for $minutes min; each program has a simulator of its own."
} | tee -a "$out/samples.txt"
for name in "${names[@]}"; do
  grep -q 'connection from' "$work/${sim_of[$name]}.err" || echo "note: $name never connected" >&2
done
