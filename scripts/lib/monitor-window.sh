# shellcheck shell=bash
# Works the real monitor's window with xdotool on an X display, as an operator would: finds
# its main window, chooses Connection > Connect and fills in the dialog. For the scripts
# that run the monitor on a virtual display (scripts/screenshot.sh, the benchmarks in
# tools/bench/). Source it after cd to the top of the tree:
#   . scripts/lib/monitor-window.sh
#
#   wait_for TENTHS COMMAND...              runs COMMAND every tenth of a second until it
#                                           succeeds, at most TENTHS times; 1 if it never does
#   monitor_main_window PID                 prints the id of the visible main window
#                                           ("Quorvane Monitor") of the monitor process PID
#   monitor_wait_main_window PID TENTHS     the same, waiting up to TENTHS tenths of a second
#   monitor_dialog PID WINDOW               prints the id of a visible window of PID other
#                                           than its main window WINDOW (an open dialog)
#   monitor_open_connect PID WINDOW         chooses Connection > Connect by its keys (Alt+C,
#                                           C), up to three times; prints the dialog's id
#   monitor_enter_address DIALOG ADDRESS PORT
#                                           enters the address and port in the connect dialog
#                                           and presses OK
#   monitor_wait_dialog_closed PID WINDOW TENTHS
#                                           waits until no dialog of PID shows
#
# Every wait is bounded: a function whose window does not come returns 1 and leaves the
# message to the caller. Nothing here sets shell options. Without a window manager nothing
# moves the focus, so the functions give it to each window themselves.

wait_for() {
  local tenths=$1 i
  shift
  for ((i = 0; i < tenths; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

monitor_main_window() {
  local window
  window=$(xdotool search --all --onlyvisible --pid "$1" --name '^Quorvane Monitor$' 2>/dev/null | head -1)
  [ -n "$window" ] && echo "$window"
}

monitor_wait_main_window() {
  wait_for "$2" monitor_main_window "$1"
}

monitor_dialog() {
  local dialog
  dialog=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | grep -vx "$2" | head -1)
  [ -n "$dialog" ] && echo "$dialog"
}

monitor_open_connect() {
  local pid=$1 window=$2
  for _ in 1 2 3; do
    xdotool windowfocus --sync "$window"
    xdotool key --clearmodifiers alt+c
    sleep 0.3
    xdotool key c
    wait_for 50 monitor_dialog "$pid" "$window" && return 0
    # Closes a menu left open, so that the next try starts afresh.
    xdotool key Escape
  done
  return 1
}

monitor_enter_address() {
  local dialog=$1 address=$2 port=$3
  xdotool windowfocus --sync "$dialog"
  sleep 0.3
  # The dialog's focus order: OK, the IP address, Cancel, the port.
  xdotool key Tab ctrl+a
  xdotool type --delay 20 "$address"
  xdotool key Tab Tab ctrl+a
  xdotool type --delay 20 "$port"
  sleep 0.2
  xdotool key Tab Return
}

monitor_wait_dialog_closed() {
  wait_for "$3" _monitor_no_dialog "$1" "$2"
}

_monitor_no_dialog() {
  ! monitor_dialog "$1" "$2" >/dev/null
}
