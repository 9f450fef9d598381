#!/usr/bin/env bash
# The monitor left open for a long time under the full table's loads: its memory, its
# processor share and the backlog in its socket over time, and whether its window still
# answers at the end. Each monitor watches a simulator of its own playing the full table of
# 300 rows, all at once:
#   stress:    every row changing every 50 ms (--full-table --rate-ms 50)
#   realistic: every row changing once a second (--full-table --rate-ms 1000)
# Every interval it prints, for each monitor, its resident memory (RSS) and the anonymous part
# of it, its processor share since the last sample and the bytes waiting unread in its socket
# from the simulator (the connection's Recv-Q). At the end: a summary, how soon Help > About (F1) shows its box, and
# what the log pane begins with. Figures only: it fails only if a program does not start or
# does not connect.
#
#   tools/bench/monitor-soak.sh [--minutes M] [--interval S] [--windows BUILD] [--baseline MONITOR] [--folded]
#       M        how long (default 60; fractions allowed); S seconds between samples (default 60)
#       BUILD    a Windows build folder (scripts/build-windows.sh): its quorvane-monitor.exe runs
#                under Wine instead of the Linux monitor (the simulators stay the Linux ones)
#       MONITOR  an older monitor, run beside the new one under the realistic load with a
#                simulator of its own: a Linux program, or with --windows a .exe run under Wine;
#                the processor times of the two are reported side by side
#       --folded the log panes sit folded under the grid, as on a first start, instead of open
# Builds the simulator (and the Linux monitor) in build/release (QUORVANE_BUILD_DIR changes
# the folder). Runs under nice, in a network namespace that has only the loopback interface,
# on a virtual display. The samples go to <build>/soak/samples.txt as printed and to
# <build>/soak/samples.dat one line per monitor and sample (tools/bench/plot-soak.sh plots
# them); the log panes' texts to <build>/soak/log-<monitor>.txt.
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/lib/monitor-window.sh
. scripts/lib/monitor-window.sh
# shellcheck source=scripts/lib/loopback-display.sh
. scripts/lib/loopback-display.sh

stage=${QUORVANE_BENCH_STAGE:-start}
build=${QUORVANE_BUILD_DIR:-build/release}
minutes=60
interval=60
windows=
baseline=
folded=

usage() {
  sed -n '14,21p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}
fail() {
  echo "monitor-soak: $*" >&2
  exit 1
}
# A path from the command line, read from the folder the script was started in.
from_caller() {
  case $1 in
    /*) echo "$1" ;;
    *) echo "$caller/$1" ;;
  esac
}

while [ $# -gt 0 ]; do
  if [ "$1" = --folded ]; then
    folded=1
    shift
    continue
  fi
  case "$1" in
    --minutes | --interval | --windows | --baseline) [ $# -ge 2 ] || usage ;;&
    --minutes) minutes=$2 ;;
    --interval) interval=$2 ;;
    --windows) windows=$(from_caller "$2") ;;
    --baseline) baseline=$(from_caller "$2") ;;
    *) usage ;;
  esac
  shift 2
done
[[ "$minutes" =~ ^[0-9]+(\.[0-9]+)?$ && "$interval" =~ ^[0-9]+$ ]] || usage
[ "$interval" -gt 0 ] || usage
args=(--minutes "$minutes" --interval "$interval")
[ -z "$windows" ] || args+=(--windows "$windows")
[ -z "$baseline" ] || args+=(--baseline "$baseline")
[ -z "$folded" ] || args+=(--folded)
driver_exe=$windows/tests/windows/window_driver.exe

# Stage 1: check and build, then enter the namespace, under nice, for a bounded time.
if [ "$stage" = start ]; then
  if [ -n "$windows" ]; then
    [[ -f "$windows/app/quorvane-monitor.exe" && -f "$driver_exe" ]] ||
      fail "no Windows build with its window driver in $windows: ./scripts/build-windows.sh $windows"
    [ -z "$baseline" ] || [[ "$baseline" == *.exe && -f "$baseline" ]] ||
      fail "with --windows the baseline is a Windows monitor (.exe): $baseline"
    # Wine, and nothing else, from Debian's packages, as the Windows stage installs it.
    ./scripts/install-deps.sh wine wine64 >/dev/null || fail "cannot install Wine (wine, wine64): check apt"
  else
    [ -z "$baseline" ] || [ -x "$baseline" ] || fail "no monitor program at $baseline"
    # xclip reads the Linux monitors' log panes through the clipboard at the end.
    ./scripts/install-deps.sh xclip >/dev/null || fail "cannot install xclip: check apt"
  fi
  for tool in unshare ip ss xvfb-run xdotool; do
    command -v "$tool" >/dev/null || fail "$tool is missing: ./scripts/install-deps.sh"
  done
  targets=(quorvane-sim)
  [ -n "$windows" ] || targets+=(quorvane-monitor)
  [ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j 2 --target "${targets[@]}" >/dev/null
  export QUORVANE_BUILD_DIR=$build
  renice -n 10 -p $$ >/dev/null
  # The run, and a quarter of an hour for starting and ending the monitors (under Wine each
  # step of the end may take two minutes).
  enter_loopback_namespace QUORVANE_BENCH_STAGE "$(awk -v m="$minutes" 'BEGIN { printf "%d", m * 60 + 900 }')" "${args[@]}"
fi

# Stage 2: loopback only, then a virtual display wide enough for three windows side by side.
[ "$stage" != namespace ] || enter_virtual_display QUORVANE_BENCH_STAGE 1920x1080x24 "${args[@]}"

[ "$stage" = display ] || fail "unknown stage $stage"

out=$build/soak
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
pids=()
prefixes=()
if [ -n "$windows" ]; then
  export WINEDEBUG=-all WINEARCH=win64
  # No Mono or Gecko: nothing here needs them, and Wine would offer to download them.
  export WINEDLLOVERRIDES="mscoree,mshtml="
fi
# Ends a process: asked first, then killed if it has not gone within five seconds.
stop_process() {
  kill "$1" 2>/dev/null || return 0
  wait_for 50 sh -c "! kill -0 $1 2>/dev/null" || kill -KILL "$1" 2>/dev/null || true
}
cleanup() {
  local pid prefix
  # A prefix's wineserver ends every Windows process of that prefix, and itself.
  for prefix in "${prefixes[@]}"; do
    WINEPREFIX=$prefix timeout 20 wineserver -k 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    stop_process "$pid"
  done
  rm -rf "$work"
}
trap cleanup EXIT

# Microseconds on the system clock, as an integer.
now_us() {
  echo "${EPOCHREALTIME//[.,]/}"
}

# Starts a simulator of the full table at the rate $2 (ms) for the monitor $1; sets port.
start_simulator() {
  "$build/tools/sim/quorvane-sim" --listen 127.0.0.1:0 --full-table --rate-ms "$2" \
    >"$work/sim-$1.out" 2>"$work/sim-$1.err" &
  pids+=($!)
  sim_pid_of[$1]=$!
  wait_for 50 grep -qs 'listening on' "$work/sim-$1.out" || fail "the simulator of $1 did not start"
  port=$(sed -n 's/^quorvane-sim listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/sim-$1.out")
}

connected() {
  wait_for 150 grep -qs 'connection from' "$work/sim-$1.err" || fail "the monitor $1 did not connect to its simulator"
}

# Each monitor's window in a place of its own, side by side, with the log pane open below
# the grid as an operator watching it has it, or with --folded the sash at the window's foot:
# slot N is "X Y WIDTH HEIGHT SASH".
geometry_of() {
  echo "$((10 + 640 * $1)) 10 620 720 $([ -n "$folded" ] && echo 720 || echo 360)"
}

# Starts the Linux monitor $2 as $1, in the window place $3, connected to port $4 through its
# dialog; sets pid and window.
start_linux_monitor() {
  local name=$1 program=$2 dialog x y width height sash
  read -r x y width height sash <<<"$(geometry_of "$3")"
  # A home of its own: no settings of the user's are read or written.
  mkdir -p "$work/home-$name"
  printf 'WindowPosition_%s=%s\n' X "$x" Y "$y" Width "$width" Height "$height" Splitter "$sash" \
    >"$work/home-$name/.Quorvane_Monitor"
  HOME=$work/home-$name "$program" >"$work/$name.out" 2>&1 &
  pid=$!
  pids+=("$pid")
  window=$(monitor_wait_main_window "$pid" 150) || fail "the monitor $name did not open its window"
  dialog=$(monitor_open_connect "$pid" "$window") ||
    fail "Connection > Connect did not open the dialog of the monitor $name (3 tries)"
  monitor_enter_address "$dialog" 127.0.0.1 "$4"
  connected "$name"
}

driver() {
  WINEPREFIX=${prefix_of[$1]} timeout 120 wine "$driver_exe" "${@:2}"
}

# The Linux process of the Windows program $2 under Wine in the prefix $1: the one whose
# command line names the program and whose environment names the prefix.
wine_process() {
  local process
  for process in /proc/[0-9]*; do
    grep -qaF -- "$2" "$process/cmdline" 2>/dev/null || continue
    tr '\0' '\n' <"$process/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$1" || continue
    echo "${process#/proc/}"
    return 0
  done
  return 1
}

# A Wine prefix for the monitor $1: a fresh one is made once and copied for every monitor,
# so that each has a wineserver of its own. The window driver then sees that monitor's
# windows alone, and the server's processor time is that monitor's.
make_prefix() {
  local template=$work/wine-template
  if [ ! -d "$template" ]; then
    mkdir -p "$template"
    prefixes+=("$template")
    WINEPREFIX=$template timeout 180 wineboot -i >/dev/null 2>&1 || fail "wineboot could not make a Wine prefix"
    # The registry is written out when the prefix's server ends.
    WINEPREFIX=$template timeout 60 wineserver -w || fail "the Wine prefix's server did not end"
  fi
  cp -a "$template" "$work/wine-$1"
  prefixes+=("$work/wine-$1")
  prefix_of[$1]=$work/wine-$1
}

# Starts the Windows monitor $2 under Wine as $1, in the window place $3, connected to port
# $4 through its dialog; sets pid.
start_wine_monitor() {
  local name=$1 program=$2 x y width height sash
  make_prefix "$name"
  read -r x y width height sash <<<"$(geometry_of "$3")"
  {
    printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quorvane_Monitor]\n'
    printf '"WindowPosition_%s"=dword:%08x\n' X "$x" Y "$y" Width "$width" Height "$height" Splitter "$sash"
  } >"$work/$name.reg"
  WINEPREFIX=${prefix_of[$name]} timeout 120 wine reg import "$work/$name.reg" >/dev/null 2>&1 ||
    fail "the window place of $name could not be stored in its Wine prefix"
  WINEPREFIX=${prefix_of[$name]} wine "$program" >"$work/$name.out" 2>&1 &
  pids+=($!)
  driver "$name" wait "Quorvane Monitor" 90 >/dev/null || fail "the monitor $name did not open its window under Wine"
  pid=$(wine_process "${prefix_of[$name]}" "$(basename "$program")") ||
    fail "no process of $(basename "$program") in the Wine prefix of $name"
  server_of[$name]=$(wine_process "${prefix_of[$name]}" wineserver) || server_of[$name]=
  driver "$name" menu c c || fail "Connection > Connect failed in the monitor $name"
  driver "$name" connect 127.0.0.1 "$4" || fail "the connect dialog of the monitor $name did not take the address"
  connected "$name"
}

# The monitors, in the order they start: the lighter loads first, since a monitor under
# stress leaves the display and the processors little time for the other's dialog.
names=()
declare -A program_of rate_of pid_of window_of port_of sim_pid_of prefix_of server_of
plan() {
  names+=("$1")
  program_of[$1]=$2
  rate_of[$1]=$3
}
if [ -n "$windows" ]; then
  monitor=$windows/app/quorvane-monitor.exe
else
  monitor=$build/app/quorvane-monitor
fi
plan monitor-realistic "$monitor" 1000
[ -z "$baseline" ] || plan baseline-realistic "$baseline" 1000
plan monitor-stress "$monitor" 50

port=
pid=
window=
slot=0
for name in "${names[@]}"; do
  start_simulator "$name" "${rate_of[$name]}"
  port_of[$name]=$port
  if [ -n "$windows" ]; then
    start_wine_monitor "$name" "${program_of[$name]}" "$slot" "$port"
  else
    start_linux_monitor "$name" "${program_of[$name]}" "$slot" "$port"
    window_of[$name]=$window
  fi
  pid_of[$name]=$pid
  slot=$((slot + 1))
done

ticks=$(getconf CLK_TCK)
page_kb=$(($(getconf PAGESIZE) / 1024))
# Prints "rss_kb cpu_ticks anon_kb" of a process, or nothing once it is gone. The anonymous
# part of the resident memory (the heap and the like) is what a growing log shows in; the
# rest is pages of shared libraries and fonts, which count in a process only as far as it
# has touched them (two monitors of one build can differ there by tens of MB).
usage_of() {
  local rss fields anon
  [ -n "$1" ] && [ -r "/proc/$1/statm" ] || return 0
  read -r _ rss _ <"/proc/$1/statm" || return 0
  # Fields 14 and 15 of stat (user and system time), after the name in parentheses.
  fields=$(sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null) || return 0
  anon=$(awk '$1 == "RssAnon:" { print $2 }' "/proc/$1/status" 2>/dev/null) || return 0
  echo "$((rss * page_kb)) $(awk '{ print $12 + $13 }' <<<"$fields") ${anon:-0}"
}
# The bytes waiting unread in the monitor's end of its connection to the simulator on port
# $1 (its Recv-Q: the monitor's socket is the one whose far end is the simulator's port), or
# "-" with no connection.
backlog_of() {
  ss -Htn state established "( dport = :$1 )" | awk '{ bytes += $1; n++ } END { print n ? bytes : "-" }'
}
# Processor seconds from ticks $1 over microseconds $2, and the share in per cent.
cpu_figures() {
  awk -v t="$1" -v us="$2" -v hz="$ticks" 'BEGIN { s = t / hz; printf "%.1f %.1f", s, (us > 0 ? 100 * s / (us / 1e6) : 0) }'
}

# Processor time is counted from here, when every monitor is connected.
declare -A first_cpu last_cpu last_us server_first_cpu server_last_cpu
started_us=$(now_us)
for name in "${names[@]}"; do
  usage=$(usage_of "${pid_of[$name]}")
  [ -n "$usage" ] || fail "the monitor $name ended after it connected"
  read -r _ "first_cpu[$name]" _ <<<"$usage"
  last_cpu[$name]=${first_cpu[$name]}
  last_us[$name]=$started_us
  if [ -n "${server_of[$name]:-}" ]; then
    read -r _ "server_first_cpu[$name]" _ <<<"$(usage_of "${server_of[$name]}")"
    server_last_cpu[$name]=${server_first_cpu[$name]}
  fi
done

platform=Linux
[ -z "$windows" ] || platform="Windows under Wine"
total=$(awk -v m="$minutes" 'BEGIN { printf "%d", m * 60 }')
header=$(printf '%8s' "")
units=$(printf '%8s' "minute")
for name in "${names[@]}"; do
  header+=$(printf '  %40s' "$name")
  units+=$(printf '  %40s' "RSS MB / anon MB / CPU % / backlog B")
done
printf '%s\n%s\n' "$header" "$units" | tee "$out/samples.txt"
{
  echo "# quorvane-monitor soak: $platform; $(nproc) processors; a sample every $interval s for $minutes min$([ -z "$folded" ] || echo "; log panes folded")"
  echo "# seconds monitor rss_mb cpu_percent backlog_bytes anon_mb"
} >"$out/samples.dat"
samples=0
started=$SECONDS
while [ $((SECONDS - started)) -lt "$total" ]; do
  sleep "$interval"
  now=$(now_us)
  seconds=$(awk -v d=$((now - started_us)) 'BEGIN { printf "%.1f", d / 1e6 }')
  line=$(awk -v s="$seconds" 'BEGIN { printf "%8.1f", s / 60 }')
  for name in "${names[@]}"; do
    usage=$(usage_of "${pid_of[$name]}")
    if [ -z "$usage" ]; then
      line+=$(printf '  %40s' ended)
      continue
    fi
    read -r rss cpu anon <<<"$usage"
    read -r _ share <<<"$(cpu_figures $((cpu - last_cpu[$name])) $((now - last_us[$name])))"
    last_cpu[$name]=$cpu
    last_us[$name]=$now
    backlog=$(backlog_of "${port_of[$name]}")
    read -r rss_mb anon_mb <<<"$(awk -v r="$rss" -v a="$anon" 'BEGIN { printf "%.1f %.1f", r / 1024, a / 1024 }')"
    line+=$(printf '  %9s / %7s / %5s / %9s' "$rss_mb" "$anon_mb" "$share" "$backlog")
    echo "$seconds $name $rss_mb $share $backlog $anon_mb" >>"$out/samples.dat"
  done
  for name in "${!server_of[@]}"; do
    usage=$(usage_of "${server_of[$name]}")
    [ -z "$usage" ] || read -r _ "server_last_cpu[$name]" _ <<<"$usage"
  done
  samples=$((samples + 1))
  echo "$line" | tee -a "$out/samples.txt"
done
ended_us=$(now_us)

# Seconds from F1 until the About box of the Linux monitor $1 shows, or nothing after 20 s;
# the box is closed again.
about_delay_linux() {
  local pid=${pid_of[$1]} window=${window_of[$1]} start box=
  timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null || true
  start=$(now_us)
  xdotool key --clearmodifiers F1
  while [ -z "$box" ] && [ $(($(now_us) - start)) -lt 20000000 ]; do
    box=$(xdotool search --onlyvisible --pid "$pid" --name '^Welcome to\.\.\.$' 2>/dev/null | head -1) || true
    [ -n "$box" ] || sleep 0.01
  done
  [ -n "$box" ] || return 0
  awk -v d=$(($(now_us) - start)) 'BEGIN { printf "%.2f\n", d / 1e6 }'
  timeout 10 xdotool windowfocus --sync "$box" 2>/dev/null || true
  xdotool key Return
  monitor_wait_dialog_closed "$pid" "$window" 100 || xdotool key Escape
}
# The same for the monitor $1 under Wine: the window driver presses F1 and times the box.
about_delay_wine() {
  driver "$1" key-then-wait F1 "Welcome to..." 20 2>/dev/null || return 0
  driver "$1" ok "Welcome to..." >/dev/null 2>&1 || true
  driver "$1" gone "Welcome to..." 10 >/dev/null 2>&1 || true
}
# Still under load: how soon each window answers Help > About.
declare -A about_of
for name in "${names[@]}"; do
  if [ -z "$(usage_of "${pid_of[$name]}")" ]; then
    about_of[$name]="no window: the monitor has ended"
    continue
  fi
  if [ -n "$windows" ]; then delay=$(about_delay_wine "$name"); else delay=$(about_delay_linux "$name"); fi
  if [ -z "$delay" ]; then
    about_of[$name]="the box did not show within 20 s"
  elif awk -v d="$delay" 'BEGIN { exit !(d <= 1) }'; then
    about_of[$name]="$delay s (responsive)"
  else
    about_of[$name]="$delay s (NOT within 1 s)"
  fi
done

# The load ends, so that each log pane holds still while it is read.
for name in "${names[@]}"; do
  stop_process "${sim_pid_of[$name]}"
done
for name in "${names[@]}"; do
  wait_for 100 sh -c "ss -Htn state established '( dport = :${port_of[$name]} )' | grep -q . && exit 1 || exit 0" || true
done
sleep 2

# The Linux monitor $1's log pane into the file $2, through the clipboard: a click in the
# pane, Ctrl+A and Ctrl+C, then xclip reads what the monitor offers. The clipboard holds a
# marker of ours first, so that the text of a monitor read before is never taken for this one's.
read_log_linux() {
  local window=${window_of[$1]} marker="quorvane-soak: no text copied" x='' y='' width='' height='' key value
  while IFS='=' read -r key value; do
    case $key in
      X) x=$value ;;
      Y) y=$value ;;
      WIDTH) width=$value ;;
      HEIGHT) height=$value ;;
    esac
  done < <(xdotool getwindowgeometry --shell "$window" 2>/dev/null)
  [ -n "$x" ] && [ -n "$height" ] || return 0
  # xclip holds the marker until the monitor takes the clipboard.
  xclip -quiet -selection clipboard <<<"$marker" >/dev/null 2>&1 &
  pids+=($!)
  timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null || true
  # The pane fills the lower part of the window, below the sash.
  xdotool mousemove --sync "$((x + width / 2))" "$((y + height - height / 4))" click 1
  sleep 0.3
  xdotool key --clearmodifiers ctrl+a ctrl+c
  wait_for 100 _copied "$2" "$marker" || : >"$2"
}
_copied() {
  timeout 60 xclip -o -selection clipboard -t UTF8_STRING >"$1" 2>/dev/null && [ -s "$1" ] &&
    [ "$(head -1 "$1")" != "$2" ]
}
# What the log pane's text in the file $1 begins with, and the lines in it that are neither
# whole change lines nor the monitor's own (its start-up lines and the link's events). The
# rows of the full table are named without a colon, so that a line cut and run into the next
# one ("00:26:31: H00:26:32: Genisys Slave 39 in > ...") is no change line.
change_line='^([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]: [^:]+ (in|out) > [01]+( [01]+)*$'
own_line='^(.* Quorvane Monitor|Compiled at .*|Connected|Fetching configuration\.\.\.|Configuration read|Disconnected)$'
log_verdict() {
  local lines first odd twice
  # Byte by byte: the pane holds ASCII, and matching 100,000 lines is many times faster so.
  local -x LC_ALL=C
  tr -d '\r' <"$1" >"$1.lf" && mv "$1.lf" "$1"
  [ -s "$1" ] || {
    echo "not read"
    return 0
  }
  lines=$(wc -l <"$1")
  first=$(head -1 "$1")
  if [[ "$first" =~ $own_line ]]; then
    echo "$lines lines, none trimmed yet (the start-up line first)"
  elif [[ "$first" =~ $change_line ]]; then
    echo "$lines lines, trimmed; the first a whole change line: $first"
  else
    echo "$lines lines, trimmed; the first NOT a whole change line: $first"
  fi
  odd=$(grep -cvE "$change_line|$own_line" "$1" || true)
  [ "$odd" -eq 0 ] ||
    echo "    $odd other lines; the first, line $(grep -nvE "$change_line|$own_line" "$1" | head -1 | sed 's/:/: /')"
  # A row of the full table never shows one value twice within a second (its bytes count up
  # on every tick), so a change line found twice was put into the pane twice.
  twice=$(grep -E "$change_line" "$1" | sort | uniq -d | wc -l)
  [ "$twice" -eq 0 ] || echo "    $twice change lines twice in the pane; the first: $(awk 'seen[$0]++ { print; exit }' "$1")"
}
declare -A log_of
for name in "${names[@]}"; do
  file=$out/log-$name.txt
  : >"$file"
  if [ -z "$(usage_of "${pid_of[$name]}")" ]; then
    log_of[$name]="not read: the monitor has ended"
    continue
  fi
  if [ -n "$windows" ]; then
    driver "$name" log >"$file" 2>/dev/null || true
  elif [ -n "$folded" ]; then
    log_of[$name]="not read: the pane is folded"
    continue
  else
    read_log_linux "$name" "$file"
  fi
  log_of[$name]=$(log_verdict "$file")
done

elapsed_us=$((ended_us - started_us))
{
  echo
  printf '%-20s %8s %8s %8s %10s %8s %10s %7s %9s %9s\n' "" RSS RSS RSS "RSS grew" anon "anon grew" CPU \
    backlog backlog
  printf '%-20s %8s %8s %8s %10s %8s %10s %7s %9s %9s\n' monitor "first" "max" "last" "last half" "last" \
    "last half" "mean %" "max B" "last B"
  for name in "${names[@]}"; do
    read -r cpu_s cpu_share <<<"$(cpu_figures $((last_cpu[$name] - first_cpu[$name])) $((last_us[$name] - started_us)))"
    awk -v n="$name" -v share="$cpu_share" '
      !/^#/ && $2 == n {
        count++; t[count] = $1; r[count] = $3; a[count] = $6; last_b = $5
        if (count == 1 || $3 > max) max = $3
        if ($5 != "-" && $5 + 0 > max_b) max_b = $5 + 0
      }
      END {
        if (!count) { printf "%-20s no sample\n", n; exit }
        # The growth over the last half: from the first sample at or past half the run.
        for (i = 1; i < count && t[i] < t[count] / 2; i++);
        printf "%-20s %8.1f %8.1f %8.1f %+10.1f %8.1f %+10.1f %7.1f %9d %9s\n", n, r[1], max, r[count],
          r[count] - r[i], a[count], a[count] - a[i], share, max_b, last_b
      }' "$out/samples.dat"
  done
  echo "(memory in MB: resident, and of it the anonymous part; the growth from the sample half-way)"
  echo
  for name in "${names[@]}"; do
    read -r cpu_s cpu_share <<<"$(cpu_figures $((last_cpu[$name] - first_cpu[$name])) $((last_us[$name] - started_us)))"
    echo "$name: $cpu_s processor seconds ($cpu_share %)"
    if [ -n "${server_of[$name]:-}" ]; then
      read -r server_s server_share <<<"$(cpu_figures $((server_last_cpu[$name] - server_first_cpu[$name])) "$elapsed_us")"
      echo "  its wineserver: $server_s processor seconds ($server_share %)"
    fi
    echo "  Help > About: ${about_of[$name]}"
    echo "  log pane: ${log_of[$name]}"
  done
  if [ -n "$baseline" ]; then
    echo
    echo "Processor time under the realistic load, side by side in this run:"
    for name in monitor-realistic baseline-realistic; do
      read -r cpu_s cpu_share <<<"$(cpu_figures $((last_cpu[$name] - first_cpu[$name])) $((last_us[$name] - started_us)))"
      printf '  %-20s %8s s  %6s %%  %s\n' "$name" "$cpu_s" "$cpu_share" "${program_of[$name]}"
    done
    new=monitor-realistic old=baseline-realistic
    awk -v a=$((last_cpu[$new] - first_cpu[$new])) -v b=$((last_cpu[$old] - first_cpu[$old])) \
      'BEGIN { if (b > 0) printf "  the new monitor takes %.2f times the baseline'"'"'s processor time\n", a / b }'
  fi
  echo
  echo "$platform; $(nproc) processors; $samples samples every $interval s over $(awk -v d="$elapsed_us" 'BEGIN { printf "%.1f", d / 6e7 }') min;" \
    "each monitor has a simulator of its own."
} | tee -a "$out/samples.txt"
