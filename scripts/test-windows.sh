#!/usr/bin/env bash
# The Windows stage of the tests: the Windows build (scripts/build-windows.sh) under Wine,
# in a network namespace with only loopback and on a virtual display.
#   - the programs' type, imports and version resource;
#   - the Windows test programs (protocol, core, simulator logic) under Wine;
#   - quorvane-sim.exe under Wine against the Linux test programs: the simulator's own
#     tests and the Linux monitor's end-to-end test;
#   - quorvane-monitor.exe under Wine against the Linux simulator on 127.0.0.1, worked by
#     tests/windows/WindowDriver.cpp: configuration read, the worked example's change lines,
#     the About box, a status request, Disconnect, and the geometry in Wine's registry;
#   - quorvane-record.exe under Wine against the same simulator: its records to standard
#     output and to files in a folder, its stop by count, its exit statuses, and the
#     conversion of its recording into the signals form (read by sigrok-cli and vcd2fst);
#     publishing to Debian's mosquitto on 127.0.0.1, read back by mosquitto_sub, with a
#     broker that is not there, and refusing TLS, which the Windows build has not;
#   - the zip's contents, and the installer: silent install for the current user and for
#     all users, the installed monitor starts, the uninstaller removes everything.
# Ends with one line "windows: N passed, N failed"; exits non-zero on any failure.
#   scripts/test-windows.sh [WINDOWS_BUILD [LINUX_BUILD]]   defaults: build-windows build/test
# QUORVANE_TRACE=1 traces every command (set -x).
set -euo pipefail
[ -n "${QUORVANE_TRACE:-}" ] && set -x
cd "$(dirname "$0")/.."

windows=${1:-build-windows}
linux=${2:-build/test}

# Wine talks to nothing but 127.0.0.1 here, and its windows go to Xvfb.
if [ -z "${QUORVANE_WINDOWS_STAGE_INSIDE:-}" ]; then
  ./scripts/install-deps.sh wine wine64 xvfb xauth iproute2 unzip >/dev/null ||
    {
      echo "test-windows: cannot install Wine from Debian's packages (wine, wine64): check apt" >&2
      exit 1
    }
  # shellcheck disable=SC2016 # the inner shell expands its own arguments
  exec unshare -n env QUORVANE_WINDOWS_STAGE_INSIDE=1 sh -c \
    'ip link set lo up && exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"' "$0" "$@"
fi

passed=0
failed=0
pass() {
  passed=$((passed + 1))
  echo "  ok: $1"
}
fail() {
  failed=$((failed + 1))
  echo "  FAILED: $1" >&2
}
# check DESCRIPTION COMMAND...: one assertion.
check() {
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

scratch=$(mktemp -d)
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko: nothing here needs them, and Wine would offer to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="
simulator=
broker=
subscriber=
cleanup() {
  [ -n "$simulator" ] && kill "$simulator" 2>/dev/null
  [ -n "$subscriber" ] && kill "$subscriber" 2>/dev/null
  [ -n "$broker" ] && kill "$broker" 2>/dev/null
  wineserver -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

monitor_exe=$windows/app/quorvane-monitor.exe
sim_exe=$windows/tools/sim/quorvane-sim.exe
driver_exe=$windows/tests/windows/window_driver.exe
driver() { wine "$driver_exe" "$@"; }
# until_true SECONDS COMMAND...: retries the command every half second.
until_true() {
  local seconds=$1 deadline
  shift
  deadline=$((SECONDS + seconds))
  until "$@"; do
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.5
  done
}
log_has_line() { driver log | grep -qxF "$1"; }
status_is() { [ "$(driver status)" = "$1" ]; }
file_has() { grep -qF "$2" "$1" 2>/dev/null; }

echo "== Windows programs =="
check "types, imports and version resources" ./scripts/check-windows-programs.sh "$windows"

echo "== Wine prefix =="
mkdir -p "$WINEPREFIX"
wineserver -p # stays up between the many short runs below
wineboot -i >/dev/null 2>&1
echo "  scratch prefix in $WINEPREFIX"

echo "== Windows test programs under Wine =="
for program in tests/core/core_tests tests/sim/sim_tests tests/record/record_tests; do
  check "$(basename "$program").exe" wine "$windows/$program.exe" --gtest_brief=1
done

echo "== quorvane-sim.exe under Wine against the Linux tests =="
export QUORVANE_SIM_COMMAND="wine $sim_exe"
# Every test of the simulator program but one: Wine turns SIGINT into Ctrl-C, which stops
# it cleanly, while SIGTERM ends the Wine process without a Windows event to catch.
check "the simulator's tests against quorvane-sim.exe" \
  "$linux/tests/sim/sim_tests" --gtest_brief=1 --gtest_filter='-SimLogic*:Signals/SimStopSignal.*/Term'
check "the Linux monitor's end-to-end test against quorvane-sim.exe" \
  "$linux/tests/gui/gui_tests" --gtest_brief=1 --gtest_filter='EndToEnd.*'
unset QUORVANE_SIM_COMMAND

echo "== quorvane-monitor.exe under Wine against the Linux simulator =="
settings='HKCU\Software\Quorvane_Monitor'
# setting NAME: a stored geometry value as a signed decimal number.
setting() {
  local hex
  hex=$(wine reg query "$settings" /v "$1" 2>/dev/null | awk -v name="$1" '$1 == name { print $3 }' | tr -d '\r')
  [ -n "$hex" ] || return 1
  local value=$((hex))
  [ $value -ge 2147483648 ] && value=$((value - 4294967296))
  echo $value
}
# start_monitor EXE: until the window shows its status after the start-up lines.
start_monitor() {
  wine "$1" &
  monitor=$!
  driver wait "Quorvane Monitor" 60 && until_true 20 status_is Disconnected
}
# close_monitor close|ALT-F4: the close box or File > Quit's accelerator, then the end.
close_monitor() {
  if [ "$1" = close ]; then driver close; else driver key "$1"; fi
  until_true 20 sh -c "! kill -0 $monitor 2>/dev/null"
}

check "first run: no settings stored yet" sh -c "! wine reg query '$settings' >/dev/null 2>&1"
wire=$scratch/wire.log
"$linux/tools/sim/quorvane-sim" --listen 127.0.0.1:0 --scenario tests/windows/TwoSlaves.json \
  --log "$wire" >"$scratch/sim.out" 2>"$scratch/sim.err" &
simulator=$!
until_true 10 grep -q listening "$scratch/sim.out"
port=$(sed -n 's/^quorvane-sim listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$scratch/sim.out")

start_monitor "$monitor_exe"
check "first run: the window opens at 10,10 with 500 by 300" [ "$(driver rect)" = "10 10 500 300" ]
check "start-up lines in the log" sh -c "driver_log=\$(wine '$driver_exe' log); \
  [ \"\$(echo \"\$driver_log\" | head -1)\" = 'Velmora Quorvane Monitor' ] && \
  echo \"\$driver_log\" | sed -n 2p | grep -Eq '^Compiled at [0-9]{2}:[0-9]{2}:[0-9]{2} on [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4}$'"
check "status bar: Disconnected" status_is Disconnected

driver key F1 # Help > About
if driver wait "Welcome to..." 10; then
  about=$(driver texts "Welcome to...")
  check "About box: -Windows-Unicode build" grep -Eq 'wxWidgets 3\.2\.[0-9]+-Windows-Unicode build' <<<"$about"
  check "About box: the version line" grep -qx 'v1.0' <<<"$about"
  driver ok "Welcome to..."
  check "About box closes" driver gone "Welcome to..." 10
else
  fail "About box opens"
fi

driver menu c c # Connection > Connect
driver connect 127.0.0.1 "$port"
check "configuration read from the Linux simulator" until_true 30 log_has_line "Configuration read"
check "status bar: Connected" status_is Connected
check "the commands of the configuration read reached the simulator" \
  sh -c "grep -c 'get config' '$wire' | grep -qx 5"
for line in "UCE Slave 1 in > 00110000 00000101" "UCE Slave 1 out > 10000001" \
  "UCE Slave 2 in > 11111111" "UCE Slave 2 out > 00000001"; do
  check "change line: $line" until_true 15 sh -c \
    "wine '$driver_exe' log | grep -Eq '^([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]: $line\$'"
done
check "status request within 40 s" until_true 40 file_has "$wire" "status<0D>"
driver menu c d # Connection > Disconnect
check "Disconnect: the log says Disconnected" until_true 10 log_has_line "Disconnected"
check "Disconnect: status bar Disconnected" status_is Disconnected
check "Disconnect: the simulator saw the link close" until_true 10 file_has "$scratch/sim.err" "ended: monitor disconnected"
check "File > Quit (Alt-F4) closes the monitor" close_monitor ALT-F4
for name in X Y Width Height Splitter; do
  check "registry: WindowPosition_$name stored" setting "WindowPosition_$name"
done
check "registry: the stored position and size are the window's" \
  [ "$(setting WindowPosition_X) $(setting WindowPosition_Y) $(setting WindowPosition_Width) $(setting WindowPosition_Height)" = "10 10 500 300" ]

# A stored geometry comes back, and is written back unchanged.
for entry in X=120 Y=80 Width=640 Height=420 Splitter=150; do
  wine reg add "$settings" /v "WindowPosition_${entry%%=*}" /t REG_DWORD /d "${entry#*=}" /f >/dev/null
done
start_monitor "$monitor_exe"
check "restore: the window comes back at 120,80 with 640 by 420" [ "$(driver rect)" = "120 80 640 420" ]
check "the close box closes the monitor" close_monitor close
check "restore: the same values are saved again" \
  [ "$(setting WindowPosition_X) $(setting WindowPosition_Y) $(setting WindowPosition_Width) $(setting WindowPosition_Height) $(setting WindowPosition_Splitter)" = "120 80 640 420 150" ]

echo "== quorvane-record.exe under Wine against the Linux simulator =="
record_exe=$windows/tools/record/quorvane-record.exe
# The simulator sends its four changes on every connection: the recorder stops after them.
status=0
wine "$record_exe" "127.0.0.1:$port" --count 4 >"$scratch/record.jsonl" 2>"$scratch/record.err" || status=$?
check "standard output: stops by itself with status 0 after four changes" [ $status -eq 0 ]
tr -d '\r' <"$scratch/record.jsonl" >"$scratch/record.lf.jsonl"
check "standard output: the recording's first record names the device" \
  sh -c "head -1 '$scratch/record.lf.jsonl' | grep -q '\"type\":\"recording\".*\"device\":\"127.0.0.1:$port\"'"
check "standard output: the configuration with both slaves" \
  sh -c "grep '\"type\":\"configuration\"' '$scratch/record.lf.jsonl' | grep -q 'UCE Slave 2'"
check "standard output: four change records" [ "$(grep -c '"type":"change"' "$scratch/record.lf.jsonl")" = 4 ]
check "standard output: the last record says why it stopped" \
  sh -c "tail -1 '$scratch/record.lf.jsonl' | grep -q '\"type\":\"stopped\".*\"reason\":\"count\"'"
# The recording just made, converted by the recorder itself into the signals form, as
# Windows paths; Debian's sigrok-cli (PulseView's reader) and GTKWave's vcd2fst read it.
status=0
wine "$record_exe" --from "$(winepath -w "$scratch/record.jsonl")" --format vcd --out "$(winepath -w "$scratch/signals")" \
  2>"$scratch/convert.err" || status=$?
check "--from: the recording converted to VCD with status 0" [ $status -eq 0 ]
vcd_file=$(find "$scratch/signals" -name "quorvane-*.vcd" 2>/dev/null | head -1)
check "--from: sigrok-cli reads the link and the 40 bits of the two slaves" \
  sh -c "sigrok-cli -I vcd -i '$vcd_file' --show | grep -qx 'Channels: 41'"
# link, slave 1 in 05 30 and out 81, slave 2 in FF and out 01, each bit from the highest.
check "--from: the last sample holds the four changes' bits" \
  sh -c "[ \"\$(sigrok-cli -I vcd -i '$vcd_file' -O csv | tail -1 | tr -d ,)\" = 10011000000000101100000011111111100000001 ]"
check "--from: GTKWave's vcd2fst takes the file" vcd2fst "$vcd_file" "$scratch/signals.fst"
recording=$scratch/recording
status=0
wine "$record_exe" "127.0.0.1:$port" --count 4 --format text --out "$(winepath -w "$recording")" \
  2>"$scratch/record.err" || status=$?
check "a folder: stops by itself with status 0" [ $status -eq 0 ]
record_file=$scratch/record.lf.txt
cat "$recording"/*.txt 2>/dev/null | tr -d '\r' >"$record_file"
check "a folder: one text file named by its start time" \
  sh -c "ls '$recording' | grep -Eqx 'quorvane-[0-9]{8}T[0-9]{6}\.[0-9]{3}Z-001\.txt'"
for line in "UCE Slave 1 in > 00110000 00000101" "UCE Slave 1 out > 10000001" \
  "UCE Slave 2 in > 11111111" "UCE Slave 2 out > 00000001"; do
  check "a folder: change line $line" grep -Eq "^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}: $line\$" "$record_file"
done
check "a folder: the file ends with the stop line" grep -q "Recording stopped (count), 4 changes recorded" "$record_file"
status=0
wine "$record_exe" "127.0.0.1:$port" --format xml >/dev/null 2>"$scratch/record.err" || status=$?
check "a bad format: status 2 and one line saying why" [ "$status $(wc -l <"$scratch/record.err")" = "2 1" ]

echo "== quorvane-record.exe under Wine publishing to the Linux broker =="
# Debian's mosquitto with a configuration and data folder of its own, on a loopback port
# that nothing answers on yet.
broker_dir=$scratch/broker
mkdir -p "$broker_dir"
answers() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
broker_port=18830
while answers $broker_port; do broker_port=$((broker_port + 1)); done
cat >"$broker_dir/mosquitto.conf" <<CONFIG
user root
listener $broker_port 127.0.0.1
allow_anonymous true
persistence false
log_dest file $broker_dir/broker.log
CONFIG
/usr/sbin/mosquitto -c "$broker_dir/mosquitto.conf" 2>/dev/null &
broker=$!
check "the broker listens on 127.0.0.1:$broker_port" until_true 10 answers $broker_port
topics=quorvane/127.0.0.1_$port
# A reader of everything the recorder publishes, subscribed before it starts: a message of
# its own on a topic beside the recorder's shows that it is.
live=$scratch/broker-live.txt
mosquitto_sub -h 127.0.0.1 -p $broker_port -q 1 -v -t "$topics/#" -t stage/ready >"$live" 2>/dev/null &
subscriber=$!
reader_ready() {
  mosquitto_pub -h 127.0.0.1 -p $broker_port -q 1 -t stage/ready -m ready 2>/dev/null
  grep -q '^stage/ready ready$' "$live"
}
check "mosquitto_sub is subscribed" until_true 10 reader_ready
# payloads TOPIC: what the live reader got on the topic under the recorder's, in order.
payloads() { sed -n "s|^$topics/$1 ||p" "$live"; }

status=0
wine "$record_exe" --out "$(winepath -w "$scratch/published")" --mqtt "mqtt://127.0.0.1:$broker_port" --count 4 \
  "127.0.0.1:$port" 2>"$scratch/record.err" || status=$?
check "--mqtt: stops by itself with status 0 after four changes" [ $status -eq 0 ]
check "--mqtt: nothing on standard error" test ! -s "$scratch/record.err"
check "--mqtt: the status says offline once it stopped" until_true 10 grep -qx "$topics/status offline" "$live"
kill "$subscriber" 2>/dev/null
wait "$subscriber" 2>/dev/null || true
subscriber=
records=$scratch/published.lf.jsonl
cat "$scratch"/published/*.jsonl 2>/dev/null | tr -d '\r' >"$records"
check "--mqtt: the status was online first, then offline" [ "$(payloads status | paste -sd ' ')" = "online offline" ]
check "--mqtt: the configuration is the file's" [ "$(payloads config)" = "$(grep '"type":"configuration"' "$records")" ]
# Each change message is the file's change record with its number in the recording and the
# recording's start.
started=$(sed -n 's/.*"type":"recording".*"started":"\([^"]*\)".*/\1/p' "$records")
expected=$(grep '"type":"change"' "$records" |
  awk -v started="$started" '{ sub(/}$/, ",\"seq\":" NR ",\"started\":\"" started "\"}"); print }')
check "--mqtt: four changes, numbered, each the file's change record" \
  [ "$(payloads changes | wc -l)" = 4 -a "$(payloads changes)" = "$expected" ]
# What a reader that comes later finds: every retained topic, the rows as the changes left them.
retained=$(mosquitto_sub -h 127.0.0.1 -p $broker_port -v -t "$topics/#" --retained-only -C 7 -W 10 2>/dev/null)
for topic in 'rows/0/in .*"hex":"0530"' 'rows/0/out .*"hex":"81"' 'rows/1/in .*"hex":"FF"' \
  'rows/1/out .*"hex":"01"' 'status offline' 'link .*"link":"up"' 'config {"type":"configuration"'; do
  check "--mqtt: retained $topic" grep -qx "$topics/$topic.*" <<<"$retained"
done

# A broker that is not there: said on standard error, tried again, and the recording goes on.
absent=$((broker_port + 1))
while answers $absent; do absent=$((absent + 1)); done
status=0
wine "$record_exe" --mqtt "mqtt://127.0.0.1:$absent" --count 4 "127.0.0.1:$port" \
  >"$scratch/unpublished.jsonl" 2>"$scratch/record.err" || status=$?
check "no broker: the recording stops by itself with status 0" [ $status -eq 0 ]
check "no broker: four change records all the same" [ "$(grep -c '"type":"change"' "$scratch/unpublished.jsonl")" = 4 ]
check "no broker: said with the next attempt's wait" \
  grep -Eq "^quorvane-record: broker 127\.0\.0\.1:$absent: .+; next attempt in [0-9.]+ s"$'\r?$' "$scratch/record.err"

# The Windows build's client has no TLS: mqtts:// and the certificate options are refused.
for arguments in "--mqtt mqtts://127.0.0.1:$broker_port" "--mqtt mqtt://127.0.0.1:$broker_port --mqtt-cafile ca.pem"; do
  status=0
  # With --count, a recorder that took them would end by itself.
  # shellcheck disable=SC2086 # split into its words
  wine "$record_exe" $arguments --count 4 "127.0.0.1:$port" >/dev/null 2>"$scratch/record.err" || status=$?
  check "$arguments: status 2 and one line saying the build has no TLS" \
    [ "$status $(wc -l <"$scratch/record.err") $(grep -c 'built without TLS' "$scratch/record.err")" = "2 1 1" ]
done
kill "$broker" 2>/dev/null
wait "$broker" 2>/dev/null || true
broker=

kill "$simulator" 2>/dev/null
wait "$simulator" 2>/dev/null || true
simulator=

echo "== portable zip =="
zip_file=$(ls "$windows"/quorvane-monitor-*-windows-x64.zip)
check "the zip holds the three programs and the licences" sh -c "unzip -l '$zip_file' | grep -q '/quorvane-monitor.exe\$' && \
  unzip -l '$zip_file' | grep -q '/quorvane-sim.exe\$' && unzip -l '$zip_file' | grep -q '/quorvane-record.exe\$' && \
  unzip -l '$zip_file' | grep -q '/LICENSE.txt\$' && unzip -l '$zip_file' | grep -q '/libmosquitto-licence.txt\$'"

echo "== installer =="
installer=$(ls "$windows"/quorvane-monitor-*-windows-x64.exe)
for mode in CurrentUser AllUsers; do
  hive=HKCU
  [ $mode = AllUsers ] && hive=HKLM
  key="$hive\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvane Monitor"
  check "$mode: silent install" wine "$installer" /S "/$mode"
  folder=$(wine reg query "$key" /v InstallLocation 2>/dev/null | sed -n 's/.*InstallLocation[[:space:]]*REG_SZ[[:space:]]*//p' | tr -d '\r')
  unix_folder=$(winepath -u "$folder" 2>/dev/null || true)
  check "$mode: installed into $folder" test -n "$folder" -a -f "$unix_folder/quorvane-monitor.exe" \
    -a -f "$unix_folder/quorvane-sim.exe" -a -f "$unix_folder/quorvane-record.exe" -a -f "$unix_folder/Uninstall.exe"
  shortcut=$(find "$WINEPREFIX/drive_c" -name 'Quorvane Monitor.lnk' -path '*Start Menu*' | head -1)
  check "$mode: Start-menu entry" test -n "$shortcut"
  if [ -n "$folder" ]; then
    start_monitor "$folder\\quorvane-monitor.exe"
    check "$mode: the installed monitor starts" sh -c "wine '$driver_exe' log | head -1 | grep -qx 'Velmora Quorvane Monitor'"
    close_monitor close
    wine "$folder\\Uninstall.exe" /S "/$mode"
    # The uninstaller runs on from a copy of itself: wait for its work to show.
    check "$mode: uninstall removes every file" until_true 30 sh -c "! test -e '$unix_folder'"
    check "$mode: uninstall removes the Start-menu entry" test ! -e "$shortcut"
    check "$mode: uninstall removes the Apps entry" sh -c "! wine reg query '$key' >/dev/null 2>&1"
  fi
done

echo
echo "windows: $passed passed, $failed failed"
[ $failed -eq 0 ]
