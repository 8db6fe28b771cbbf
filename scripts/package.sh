#!/usr/bin/env bash
# Builds the desktop program's Debian package, build/tessary_<version>_amd64.deb,
# from the build in build/ (configured and the program built there first when
# needed; a build that has it already is reused as it is).
#   bash scripts/package.sh [--check]
# --check also checks the package: lintian with no tag left, desktop-file-validate
# on its menu entry, appstreamcli on its metainfo, only the program and its data
# inside, and the program of the package unpacked into a temporary root started
# under Xvfb through the desktop self-check, with nothing of the build tree on
# its path.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
check=0
[ "${1:-}" = "--check" ] && check=1

# shellcheck source=build-options.sh
source scripts/build-options.sh
if [ ! -f build/CMakeCache.txt ]; then
  bash scripts/setup-deps.sh
  cmake -S . -B build -G Ninja "${tessary_release_options[@]}" >/dev/null
fi
# shellcheck source=node-env.sh
source scripts/node-env.sh
tessary_node_use
# Every file the install rules take (the program, its root helper, the web
# extension, the icons and documents), whatever the build in build/ holds.
targets=(tessary_package_inputs)
[ "$check" = 1 ] && targets+=(x11_snapshot)
cmake --build build --target "${targets[@]}"
rm -f build/tessary_*_amd64.deb
(cd build && cpack --config CPackConfig.cmake >cpack.log 2>&1) || { cat build/cpack.log >&2; exit 1; }
deb=$(ls build/tessary_*_amd64.deb)
echo "package: $deb"
echo "install it with: sudo apt install ./$deb"
[ "$check" = 1 ] || exit 0

fail() { echo "package check: FAIL: $*" >&2; exit 1; }
tmp=$(mktemp -d /tmp/tessary-package.XXXXXX)
trap 'rm -rf "$tmp"' EXIT

# Only the program, its update helper and their data: every file is one the
# install rules put there, and each of those is there (the list is the
# build's, from the same destinations as the rules).
contents=build/app/package/contents
[ -s "$contents" ] && [ -s build/app/package/paths.sh ] || fail "no list of the package's files in build/app/package"
# shellcheck source=/dev/null
source build/app/package/paths.sh
dpkg-deb -c "$deb" | awk '{print $NF}' | grep -v '/$' | sed 's|^\.||' >"$tmp/files"
unexpected=$(grep -vxE -f "$contents" "$tmp/files" || true)
[ -z "$unexpected" ] || fail "files that are not the program's: $unexpected"
while IFS= read -r pattern; do
  grep -qxE "$pattern" "$tmp/files" || fail "no file of the package matches $pattern"
done <"$contents"
grep -qxF "$scalable_icon" "$tmp/files" || fail "no scalable icon"
dpkg-deb -f "$deb" Depends | grep -q 'libwebkit2gtk-4.1' || fail "dpkg-shlibdeps found no WebKitGTK dependency"

# lintian: no error, warning or informational tag; each kept is overridden
# (with its reason) in the package. The spelling readings of the program's
# compressed interface alone are not: strings(1) finds letters in those bytes,
# other ones at each build of the interface, so a reading is let go only when
# its letters stand in the interface's bytes (those of the generated asset
# table); any other reading fails the check.
lintian --fail-on none --display-info --tag-display-limit 0 "$deb" >"$tmp/lintian" 2>&1 || {
  cat "$tmp/lintian"
  fail "lintian did not run"
}
LC_ALL=C awk '/^const std::uint8_t kBytes[0-9]+\[\] = \{$/ { on = 1; next }
  on { n = split($0, b, ","); for (i = 1; i <= n; i++) if (b[i] ~ /^[0-9]+$/) printf "%c", b[i] + 0; if (index($0, "};")) on = 0 }' \
  build/app/embedded_asset_table.cpp >"$tmp/interface.bin"
[ -s "$tmp/interface.bin" ] || fail "no interface bytes in build/app/embedded_asset_table.cpp"
left=()
while IFS= read -r hint; do
  case "$hint" in
    "I: tessary: spelling-error-in-binary "*" [${binary#/}]")
      word=${hint#I: tessary: spelling-error-in-binary }
      grep -qaF -- "${word%% *}" "$tmp/interface.bin" && continue
      ;;
    [EWI]:*) ;;
    *) continue ;;
  esac
  left+=("$hint")
done <"$tmp/lintian"
[ ${#left[@]} -eq 0 ] || { printf '%s\n' "${left[@]}"; fail "lintian"; }

dpkg-deb -x "$deb" "$tmp/root"
desktop-file-validate "$tmp/root$entry" || fail "desktop-file-validate"
appstreamcli validate --no-net "$tmp/root$metainfo" || fail "appstreamcli"
# The command line's answers need no display, no home and no running instance.
mkdir "$tmp/home"
version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS HOME="$tmp/home" XDG_DATA_HOME= XDG_CONFIG_HOME= \
  "$tmp/root$program" --version) || fail "tessary --version"
[ "$version" = "tessary $(dpkg-deb -f "$deb" Version)" ] || fail "tessary --version said: $version"
[ -z "$(ls -A "$tmp/home")" ] || fail "tessary --version wrote into the home folder"

# The unpacked program, started from a folder and a path that know nothing of the build tree.
(cd "$tmp" && env -u LD_LIBRARY_PATH PATH=/usr/sbin:/usr/bin:/sbin:/bin \
  bash "$root/scripts/e2e-desktop.sh" --unpacked "$tmp/root" "$root/build/app/x11_snapshot" "$root/build/e2e-output") ||
  fail "the unpacked program's self-check"
echo "package check: ok"
