#!/usr/bin/env bash
# The README's package command in a fresh clone of this tree's commit, with a
# build folder of its own that the command configures: the package is made and
# holds every file of the install rules. The clone lies in this tree's build
# folder, so that a compiler cache based here (scripts/test.sh) serves its
# compiles, the same sources with the same flags.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$root/build"
work=$(mktemp -d "$root/build/fresh-clone.XXXXXX")
trap 'rm -rf "$work"' EXIT
clone="$work/tessary"

git clone -q --shared --no-checkout "$root" "$clone"
git -C "$clone" checkout -q --detach "$(git -C "$root" rev-parse HEAD)"
# The interface's packages as installed here: the registry is not what is tested.
if [ -d "$root/ui/node_modules" ]; then
  cp -a "$root/ui/node_modules" "$clone/ui/"
  touch "$clone/ui/node_modules/.package-lock.json"
fi

if ! bash "$clone/scripts/package.sh" >"$work/package.log" 2>&1; then
  tail -n 30 "$work/package.log"
  echo "FAIL: scripts/package.sh in a fresh clone"
  exit 1
fi
deb=$(ls "$clone"/build/tessary_*_amd64.deb)
# shellcheck source=/dev/null
source "$clone/build/app/package/paths.sh"
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\.||' >"$work/files"
missing=()
while IFS= read -r pattern; do
  grep -qxE "$pattern" "$work/files" || missing+=("$pattern")
done <"$clone/build/app/package/contents"
if [ ${#missing[@]} -gt 0 ]; then
  echo "FAIL: the fresh clone's package lacks: ${missing[*]}"
  exit 1
fi
echo "the fresh clone's package holds every installed file"
