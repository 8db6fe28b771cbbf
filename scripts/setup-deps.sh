#!/usr/bin/env bash
# Installs every system package the build, the program and the tests need.
# Idempotent and non-interactive; safe to run again on a machine that has them.
set -euo pipefail

packages=(
  # toolchain and test tools
  g++ cmake ninja-build pkg-config git ca-certificates openssl xxd clang-format
  # the linker (a third of GNU ld's time on the test executables)
  lld
  libgtest-dev libgmock-dev libbenchmark-dev
  # compiler cache: the tests' fresh-clone package reuses the release build's
  # objects through it, as developers' parallel work trees do
  ccache
  clang-16 libclang-rt-16-dev
  # core libraries
  libssl-dev nettle-dev libicu-dev nlohmann-json3-dev
  libsqlite3-dev sqlite3 libpq-dev
  libboost1.81-all-dev libboost-url1.81-dev
  libcurl4-openssl-dev libspdlog-dev libfmt-dev libqrencode-dev
  zlib1g-dev libbrotli-dev brotli
  # desktop shell
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libkeybinder-3.0-dev
  libsecret-1-dev libxss-dev
  # test services and headless desktop
  postgresql postgresql-contrib
  xvfb xauth dbus dbus-x11 webkit2gtk-driver at-spi2-core
  gnome-keyring xclip xdotool x11-utils libglib2.0-bin libx11-dev
  # a window manager, for the start under one (the desktop smoke), and a
  # panel with a system tray and a strut beside it
  openbox trayer
  # the interface's browser tests drive this browser (playwright-core downloads none)
  chromium
  # QR codes of the authenticator browser tests (camera video and pasted images)
  qrencode
  # the Debian package and its checks (dpkg-shlibdeps, lintian, the desktop entry, the metainfo)
  dpkg-dev fakeroot lintian desktop-file-utils appstream
  # gtk-launch, to start the installed program from its menu entry
  libgtk-3-bin
)

# A package is there once dpkg has configured it: "installed", or configured
# with a trigger still to run (another install is under way and runs it).
# The first word is only what is wanted of it (install, hold).
missing=()
for p in "${packages[@]}"; do
  case $(dpkg-query -W -f='${Status}' "$p" 2>/dev/null) in
    *" ok installed" | *" ok triggers-pending" | *" ok triggers-awaited") ;;
    *) missing+=("$p") ;;
  esac
done

# The interface build needs a recent Node.js and npm: Debian's where none is
# installed, and below, the npm registry's where that one is too old.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing the system packages that are missing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  # Another install holding dpkg's lock is waited for, not a failure.
  lock_wait=(-o DPkg::Lock::Timeout=300)
  "${sudo_cmd[@]}" apt-get "${lock_wait[@]}" update -qq
  "${sudo_cmd[@]}" apt-get "${lock_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi

# shellcheck source=node-env.sh
source "$(dirname "$0")/node-env.sh"
tessary_node_ensure
