#!/usr/bin/env bash
# Runs one command inside a private desktop session and tears the session down by PID:
#   Xvfb (1920x1080x24, a free display chosen by the server), openbox, a private D-Bus session
#   bus and a PulseAudio daemon with a null sink on a socket in a private runtime folder.
# Each service is waited for with a deadline; a service that does not come up is a failure
# (exit 3), never a skip. Several sessions may run side by side.
#
# Usage: tests/harness/session.sh COMMAND [ARGS...]
# The command sees DISPLAY, DBUS_SESSION_BUS_ADDRESS, PULSE_SERVER, XDG_RUNTIME_DIR and
# MIRVANE_TEST_SINK (the null sink's name). Set MIRVANE_HARNESS_NO_PULSE=1 to skip PulseAudio.
# MIRVANE_SCREEN=WxHxD sets Xvfb's screen. MIRVANE_XSERVER=dummy runs a real Xorg with the dummy
# video driver instead, whose outputs and modes change at run time as a laptop's do (Xvfb's
# cannot): two outputs side by side, DUMMY0 and DUMMY1, at 1600x1000, each also offering
# 1024x600 (`xrandr --output DUMMY1 --off`, `xrandr --output DUMMY0 --mode 1024x600 --fb
# 1024x600`, and a plain `xrandr` after a change that lights an output: see below);
# MIRVANE_OUTPUTS names them for the command.
set -u

SCREEN_GEOMETRY=${MIRVANE_SCREEN:-1920x1080x24}
DEADLINE_S=${MIRVANE_HARNESS_DEADLINE:-20}

work=$(mktemp -d /tmp/mirvane-session.XXXXXX)
pids=()

log() { printf 'harness: %s\n' "$*" >&2; }

cleanup() {
  local i
  for ((i=${#pids[@]}-1; i>=0; i--)); do
    kill "${pids[$i]}" 2>/dev/null || true
  done
  for ((i=${#pids[@]}-1; i>=0; i--)); do
    # bounded wait, then force
    for _ in $(seq 1 50); do kill -0 "${pids[$i]}" 2>/dev/null || break; sleep 0.05; done
    kill -9 "${pids[$i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# poll CMD until it succeeds or the deadline passes
wait_for() {
  local what=$1; shift
  local end=$((SECONDS + DEADLINE_S))
  while ((SECONDS < end)); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.05
  done
  log "$what did not come up within ${DEADLINE_S}s"
  return 1
}

# --- X server ---------------------------------------------------------------
if [ "${MIRVANE_XSERVER:-xvfb}" = dummy ]; then
  cat >"$work/xorg.conf" <<'CONF'
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "Card0"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Screen"
  Identifier "Screen0"
  Device "Card0"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 3840 2160
  EndSubSection
EndSection
CONF
fi
# Starts the X server; sets xpid, and display to the display it reports (empty when it ended or
# reported none within the deadline).
start_x() {
  exec {dfd}<> <(:)
  if [ "${MIRVANE_XSERVER:-xvfb}" = dummy ]; then
    Xorg -config "$work/xorg.conf" -logfile "$work/xorg.log" -displayfd "$dfd" -novtswitch \
      -sharevts -nolisten tcp -noreset vt1 >"$work/xvfb.log" 2>&1 &
  else
    Xvfb -displayfd "$dfd" -screen 0 "$SCREEN_GEOMETRY" -nolisten tcp -noreset +extension RANDR \
      +extension XTEST +extension SHAPE >"$work/xvfb.log" 2>&1 &
  fi
  xpid=$!
  display=""
  local end=$((SECONDS + DEADLINE_S))
  while ((SECONDS < end)); do
    if read -r -t 0.2 display <&"$dfd" && [ -n "$display" ]; then break; fi
    kill -0 "$xpid" 2>/dev/null || break
  done
  exec {dfd}<&-
}
# Servers started at one moment (sessions side by side) can reach for the same free display; the
# one that loses ends with "already running" instead of taking the next, and is started again.
for attempt in 1 2 3 4 5; do
  start_x
  [ -n "$display" ] && break
  kill "$xpid" 2>/dev/null
  wait "$xpid" 2>/dev/null
  grep -qi "already" "$work/xvfb.log" || break
  log "the X server lost its display to another one (attempt $attempt); starting it again"
  sleep "0.$((RANDOM % 5 + 1))"
done
pids+=("$xpid")
if [ -z "$display" ]; then
  log "the X server did not report a display"; cat "$work/xvfb.log" >&2; exit 3
fi
export DISPLAY=":$display"
wait_for "X display $DISPLAY" xdpyinfo || exit 3
if [ "${MIRVANE_XSERVER:-xvfb}" = dummy ]; then
  # The driver's outputs know neither mode of their own. An output it lights counts as connected
  # only from the next full query of the outputs (a plain `xrandr`), and GTK leaves out the
  # monitors of outputs still listed as disconnected: a change that lights one ends with that
  # query.
  if ! { xrandr --newmode 1600x1000 132.00 1600 1648 1680 1760 1000 1003 1009 1030 &&
         xrandr --newmode 1024x600 49.00 1024 1072 1168 1312 600 603 613 624 &&
         for o in DUMMY0 DUMMY1; do xrandr --addmode "$o" 1600x1000 && xrandr --addmode "$o" 1024x600; done &&
         xrandr --fb 3200x1000 --output DUMMY0 --mode 1600x1000 --pos 0x0 \
           --output DUMMY1 --mode 1600x1000 --pos 1600x0 &&
         xrandr; } >"$work/xrandr.log" 2>&1; then
    log "the dummy outputs could not be set up"; cat "$work/xrandr.log" >&2; exit 3
  fi
  export MIRVANE_OUTPUTS="DUMMY0 DUMMY1"
fi

# --- private session bus ------------------------------------------------------
dbus-daemon --session --nofork --nopidfile --print-address=1 >"$work/dbus.addr" 2>"$work/dbus.log" &
pids+=($!)
wait_for "D-Bus session bus" test -s "$work/dbus.addr" || exit 3
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/dbus.addr")
export DBUS_SESSION_BUS_ADDRESS

# --- window manager -------------------------------------------------------------
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for "openbox (_NET_SUPPORTING_WM_CHECK)" \
  sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || exit 3

# --- sound server ------------------------------------------------------------------
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR/pulse"
chmod 700 "$XDG_RUNTIME_DIR"
export MIRVANE_TEST_SINK=mirvane_null
if [ "${MIRVANE_HARNESS_NO_PULSE:-0}" != 1 ]; then
  export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
  HOME="$work" pulseaudio -n --daemonize=no --exit-idle-time=-1 --system=false \
    --use-pid-file=no --disable-shm=yes --log-target=stderr \
    -L "module-native-protocol-unix socket=$XDG_RUNTIME_DIR/pulse/native auth-anonymous=1" \
    -L "module-null-sink sink_name=$MIRVANE_TEST_SINK" \
    >"$work/pulse.log" 2>&1 &
  pids+=($!)
  if ! wait_for "PulseAudio" pactl info; then cat "$work/pulse.log" >&2; exit 3; fi
  pactl set-default-sink "$MIRVANE_TEST_SINK" >/dev/null 2>&1 || true
fi

export WEBKIT_DISABLE_COMPOSITING_MODE=1
export NO_AT_BRIDGE=1
export GDK_BACKEND=x11

"$@"
exit $?
