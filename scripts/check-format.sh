#!/usr/bin/env bash
# Fails when a tracked C++ source differs from .clang-format (the interface in
# ui/ has its own tools; generated sources live in the build folders, untracked).
# With --list, prints only the names of the files that differ.
set -euo pipefail
cd "$(dirname "$0")/.."

command -v clang-format >/dev/null || { echo "clang-format is not installed (scripts/setup-deps.sh)" >&2; exit 1; }
mapfile -t files < <(git ls-files -- '*.h' '*.hpp' '*.cpp' '*.cc' ':!ui/')
[ ${#files[@]} -gt 0 ] || exit 0

# One clang-format for all files (a few seconds; parallel runs would interleave
# their diagnostics); the names of the files that differ come from those.
rc=0
out=$(printf '%s\0' "${files[@]}" | xargs -0 clang-format --dry-run --Werror 2>&1) || rc=$?
differing=$(sed -nE 's/^([^:]+):[0-9]+:[0-9]+: (warning|error): .*/\1/p' <<< "$out" | sort -u |
  grep -Fx -f <(printf '%s\n' "${files[@]}") || true)
if [ "$rc" -ne 0 ] && [ -z "$differing" ]; then
  echo "$out" >&2
  echo "format: clang-format failed" >&2
  exit 1
fi
if [ -z "$differing" ]; then
  echo "format: ${#files[@]} files match .clang-format"
  exit 0
fi
if [ "${1:-}" = "--list" ]; then
  echo "$differing"
else
  echo "$differing" | sed 's/$/: not formatted (clang-format -i)/'
  echo "format: $(echo "$differing" | wc -l) of ${#files[@]} files differ from .clang-format" >&2
fi
exit 1
