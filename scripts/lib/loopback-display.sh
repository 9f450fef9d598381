# shellcheck shell=bash
# For a script that runs its programs on a virtual display inside a network namespace of its
# own that has only the loopback interface (the screenshot scripts and the benchmarks in
# tools/bench that open windows). The script runs itself again at each stage, telling the
# stage by an environment variable it names; source this after cd to the top of the tree:
#   . scripts/lib/loopback-display.sh
#
#   enter_loopback_namespace VARIABLE SECONDS ARGS...
#                       stage 1: runs the script again with ARGS in a new network namespace,
#                       VARIABLE set to "namespace", for at most SECONDS
#   enter_virtual_display VARIABLE SCREEN ARGS...
#                       stage 2: brings loopback up, refuses a namespace that has more, and
#                       runs the script again with ARGS on a virtual display of SCREEN
#                       ("WIDTHxHEIGHTxDEPTH"), VARIABLE set to "display"
#   stop_on_exit        stage 3: makes the folder `work` and the list `pids`; when the script
#                       exits, the processes in `pids` are stopped and waited for and `work`
#                       is removed
#
# The caller defines fail MESSAGE.

enter_loopback_namespace() {
  export "$1=namespace"
  exec timeout --kill-after=5 "$2" unshare --net --map-root-user -- "$0" "${@:3}"
}

enter_virtual_display() {
  ip link set lo up
  [ "$(ip -o link show up | grep -vc ': lo:')" -eq 0 ] || fail "the namespace has more than loopback"
  export "$1=display"
  exec xvfb-run -a -s "-screen 0 $2" "$0" "${@:3}"
}

stop_on_exit() {
  work=$(mktemp -d)
  pids=()
  trap _stop_started EXIT
}
_stop_started() {
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
