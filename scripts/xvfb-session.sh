#!/usr/bin/env bash
# Runs a command under a private X server and D-Bus session bus, with
# private per-user folders; removes everything it made.
#   scripts/xvfb-session.sh <command> [args...]
# XVFB_SESSION_TIMEOUT bounds the command (seconds, default 100); XVFB_SCREEN
# sets the screen (default 1600x1000x24).
set -uo pipefail
tmp=$(mktemp -d /tmp/tessary-xvfb.XXXXXX)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

exec 3>"$tmp/display"
Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1600x1000x24}" -nolisten tcp >"$tmp/xvfb.out" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 50); do [ -s "$tmp/display" ] && break; sleep 0.2; done
[ -s "$tmp/display" ] || { echo "xvfb-session: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$tmp/display")" GDK_BACKEND=x11 NO_AT_BRIDGE=1
export XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/share" XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/run"
unset XDG_SESSION_ID WAYLAND_DISPLAY
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
timeout "${XVFB_SESSION_TIMEOUT:-100}" dbus-run-session -- "$@"
