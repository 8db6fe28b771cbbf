#!/usr/bin/env bash
# scripts/run.sh in a copy of the scripts, against stub cmake, dpkg-query, node
# and npm: it configures the program's build as CI's release build does (the
# unity batches and line tables that halve the build), shows how far the
# build is, keeps npm's notices out and starts the program with its arguments.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=check.sh
source "$here/check.sh"

tree="$work/tree"
mkdir -p "$tree/build/app"
cp -r "$here/.." "$tree/scripts"
stubs="$work/bin"
mkdir -p "$stubs"
cat >"$stubs/cmake" <<STUB
#!/bin/bash
if [ "\$1" = --build ]; then
  echo "NINJA_STATUS=\$NINJA_STATUS NPM_CONFIG_UPDATE_NOTIFIER=\$NPM_CONFIG_UPDATE_NOTIFIER" >"$work/build-env"
  printf '%s\n' "\$@" >"$work/build-args"
else
  printf '%s\n' "\$@" >"$work/configure-args"
fi
STUB
printf '#!/bin/bash\nprintf "install ok installed"\n' >"$stubs/dpkg-query"
printf '#!/bin/bash\necho v22.12.0\n' >"$stubs/node"
printf '#!/bin/bash\nexit 0\n' >"$stubs/npm"
printf '#!/bin/bash\necho "started: $*"\n' >"$tree/build/app/launch-tessary"
chmod +x "$stubs"/* "$tree/build/app/launch-tessary"

PATH="$stubs:$PATH" bash "$tree/scripts/run.sh" --minimized >"$work/out" 2>&1
check "run.sh succeeds" test $? = 0
while IFS= read -r option; do
  check "configures with $option" grep -qxF -- "$option" "$work/configure-args"
done <<'EOF2'
-DCMAKE_BUILD_TYPE=RelWithDebInfo
-DTESSARY_UNITY_BUILD=ON
-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG
EOF2
check "builds only the program" test "$(tail -n 1 "$work/build-args")" = tessary
check "the progress line shows the share done" grep -q "NINJA_STATUS=.*%p" "$work/build-env"
check "npm's update notice is off for the build" grep -q "NPM_CONFIG_UPDATE_NOTIFIER=false" "$work/build-env"
check "says which step it is on" test "$(grep -c '^==> [1-3]/3: ' "$work/out")" = 3
check "starts the program with the arguments" grep -qx "started: --minimized" "$work/out"
check_summary
