#!/usr/bin/env bash
# Runs a command on a private D-Bus session bus with a headless GNOME keyring
# (a login collection made and unlocked with a throw-away password: an empty
# one makes no collection), in a throw-away home so the user's own keyring is
# never touched. Exits 77 (skipped) when the
# keyring or the bus tools are missing.
#   scripts/with-keyring.sh COMMAND [ARG...]
set -euo pipefail

for tool in dbus-run-session gnome-keyring-daemon; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "with-keyring: $tool is not installed (scripts/setup-deps.sh installs it); skipping" >&2
    exit 77
  fi
done

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/run"

HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run" \
  dbus-run-session -- bash -c '
    echo -n "tessary-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    # The daemon forks: wait until it owns its bus name.
    for _ in $(seq 50); do
      dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true" && break
      sleep 0.1
    done
    exec "$@"' with-keyring "$@"
