# Display helpers for the run command and the window tests; source it (bash) inside
# tests/peers/isolated-net.
#   x_display_usable            $DISPLAY answers from this network namespace
#   wayland_display_usable      $WAYLAND_DISPLAY is a socket here and Qt has its Wayland plugin
#   xvfb_start LOGFILE          starts a virtual X server as a child and returns once a client can
#                               connect to it; sets DISPLAY and XVFB_PID
#   xvfb_stop                   ends it by its process id
#   wm_start LOGFILE            starts a window manager (openbox) on $DISPLAY as a child and returns
#                               once it manages the screen; sets WM_PID
#   wm_stop                     ends it by its process id
#   wait_for_window CLASS SECS  prints the id of a viewable client window of the window class
#                               CLASS (Qt: the application name, e.g. Pravon), with or without a
#                               window manager
#   end_process PID             ends a child: SIGTERM, SIGKILL after 5 s
#   process_report PID          what a process that seems stuck is doing, for a failure's message:
#                               its children, and each thread's name, state and kernel wait
#                               (and its stack when gdb is installed)
#   screenshot FILE             the whole screen of $DISPLAY as an image (PNG by FILE's suffix)
#   window_screenshot ID FILE   the window ID alone (its client area, without frame or screen)
#   window_size ID              the window's width and height ("WxH")
#
# An X server's abstract socket (@/tmp/.X11-unix/Xn) belongs to the network namespace it was made
# in; its path socket (/tmp/.X11-unix/Xn) is shared with the whole machine. So a display of the
# desktop is reached here through its path socket, and the virtual X server runs inside the
# namespace with a private /tmp: its clients reach it through the abstract socket, and neither its
# lock file nor its path socket can meet, take over or unlink those of another X server.

x_display_usable() {
  [[ -n ${DISPLAY:-} ]] && timeout 5 xwininfo -root >/dev/null 2>&1
}

wayland_display_usable() {
  [[ -n ${WAYLAND_DISPLAY:-} ]] || return 1
  local sock=$WAYLAND_DISPLAY
  [[ $sock == /* ]] || sock=${XDG_RUNTIME_DIR:-/nonexistent}/$sock
  [[ -S $sock ]] || return 1
  compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland*.so" >/dev/null
}

XVFB_PID=
xvfb_start() {
  local log=$1 number=${XVFB_DISPLAY_NUMBER:-1} ready
  ready=$(mktemp)
  # -displayfd: the server writes its display number once it accepts connections. -noreset: an
  # X server otherwise resets when its last client leaves, and a client that connects during the
  # reset is refused; the probe below is such a last client. The server compiles its keymap into
  # a file of the machine's keymap folder named by the display number, which the servers of
  # windows tested side by side share: each one gets a private keymap folder as well as /tmp.
  unshare --mount -- bash -c 'mount -t tmpfs -o mode=1777 tmpfs /tmp &&
      { [[ ! -d /var/lib/xkb ]] || mount -t tmpfs -o mode=0755 tmpfs /var/lib/xkb; } && exec "$@"' xvfb \
    Xvfb ":$number" -displayfd 3 -nolisten tcp -noreset -screen 0 1280x800x24 -nocursor \
    3>"$ready" >"$log" 2>&1 &
  XVFB_PID=$!
  local i
  for ((i = 0; i < 600; i++)); do
    # Ready when it has said so and a client is served (on a loaded machine the two can differ).
    if [[ -s $ready ]] && DISPLAY=:$number x_display_usable; then
      rm -f "$ready"
      export DISPLAY=:$number
      return 0
    fi
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$ready"
  echo "display: the virtual X server did not start (log: $log)" >&2
  tail -n 20 "$log" >&2 || true
  xvfb_stop
  return 1
}

xvfb_stop() {
  [[ -n $XVFB_PID ]] || return 0
  end_process "$XVFB_PID"
  XVFB_PID=
}

WM_PID=
wm_start() {
  local log=$1 i
  openbox --sm-disable >"$log" 2>&1 &
  WM_PID=$!
  for ((i = 0; i < 600; i++)); do
    # A window manager that runs names its check window on the root (EWMH).
    if timeout 5 xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
      return 0
    fi
    kill -0 "$WM_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "display: the window manager did not start (log: $log)" >&2
  tail -n 20 "$log" >&2 || true
  wm_stop
  return 1
}

wm_stop() {
  [[ -n $WM_PID ]] || return 0
  end_process "$WM_PID"
  WM_PID=
}

# windows_of_class CLASS: the ids of the windows of that window class. A window manager re-parents
# the windows it manages into frames of its own, so they are no children of the root: its client
# list (_NET_CLIENT_LIST) names them, and the whole tree holds them with or without one.
windows_of_class() {
  local class=$1 id
  for id in $(timeout 5 xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -o '0x[0-9a-fA-F]*'); do
    timeout 5 xprop -id "$id" WM_CLASS 2>/dev/null | grep -q -F "\"$class\"" && echo "$id"
  done
  timeout 5 xwininfo -root -tree 2>/dev/null \
    | CLASS=$class awk 'index($0, "\" \"" ENVIRON["CLASS"] "\")") { print $1 }'
}

wait_for_window() {
  local class=$1 deadline=$(( SECONDS + $2 )) id
  while ((SECONDS < deadline)); do
    # By the window class, whatever the title; Qt also makes an unmapped 1x1 window (the group
    # leader), so only a viewable one counts.
    for id in $(windows_of_class "$class"); do
      if timeout 5 xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable"; then
        echo "$id"
        return 0
      fi
    done
    sleep 0.2
  done
  return 1
}

# end_process PID: asks the process to end (SIGTERM), and ends it (SIGKILL) when it is still
# there after a few seconds; then collects it.
end_process() {
  local pid=$1 i
  kill "$pid" 2>/dev/null || return 0
  for ((i = 0; i < 50; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

process_report() {
  local pid=$1 task
  [[ -d /proc/$pid ]] || { echo "process $pid has ended"; return 0; }
  echo "process $pid: $(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline")"
  echo "children: $(ps -o pid=,stat=,args= --ppid "$pid" 2>/dev/null | tr '\n' ';')"
  for task in /proc/"$pid"/task/*; do
    [[ -d $task ]] || continue
    echo "thread ${task##*/} $(cat "$task/comm" 2>/dev/null): $(awk '{ print $3 }' "$task/stat" 2>/dev/null) in $(cat "$task/wchan" 2>/dev/null)"
  done
  if command -v gdb >/dev/null; then
    timeout 30 gdb -p "$pid" -batch -nx -ex 'thread apply all bt 25' 2>/dev/null | grep -E '^(Thread|#)' || true
  fi
}

screenshot() {
  timeout 30 import -window root "$1"
}

window_screenshot() {
  timeout 30 import -window "$1" "$2"
}

window_size() {
  timeout 30 xwininfo -id "$1" | awk '/^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { if (w && h) print w "x" h; else exit 1 }'
}
