#!/usr/bin/env bash
# scripts/setup-deps.sh against stub dpkg-query, apt-get and sudo on PATH:
# which of dpkg's states count as installed, what it names and asks apt for,
# and that apt waits for another install's lock instead of failing on it.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=check.sh
source "$here/check.sh"

stubs="$work/bin"
mkdir -p "$stubs"
# dpkg-query -W -f='${Status}' NAME: the status listed for NAME in $work/status,
# "install ok installed" when none is; "-" is a package dpkg has never heard of.
cat >"$stubs/dpkg-query" <<STUB
#!/bin/bash
name=\${!#}
status=\$(awk -v n="\$name" '\$1 == n { sub(/^[^ ]+ /, ""); print; exit }' "$work/status")
[ "\$status" = "-" ] && { echo "dpkg-query: no packages found matching \$name" >&2; exit 1; }
printf '%s' "\${status:-install ok installed}"
STUB
printf '#!/bin/bash\necho "$*" >> "%s/apt-calls"\n' "$work" >"$stubs/apt-get"
printf '#!/bin/bash\nexec "$@"\n' >"$stubs/sudo"
printf '#!/bin/bash\necho v22.12.0\n' >"$stubs/node"
printf '#!/bin/bash\nexit 0\n' >"$stubs/npm"
chmod +x "$stubs"/*

run_setup() {
  : >"$work/apt-calls"
  PATH="$stubs:$PATH" bash "$here/../setup-deps.sh" >"$work/out" 2>&1
}

# Configured, with or without a trigger still to run, or held: all there.
cat >"$work/status" <<'EOF2'
cmake install ok triggers-pending
xvfb install ok triggers-awaited
chromium hold ok installed
EOF2
run_setup
check "succeeds with every package there" test $? = 0
check "asks apt for nothing when every package is there" test ! -s "$work/apt-calls"

# Never installed, unknown to dpkg, removed with its settings kept, half set up: missing.
cat >"$work/status" <<'EOF2'
cmake install ok triggers-pending
lintian unknown ok not-installed
openbox -
xclip deinstall ok config-files
qrencode install ok half-configured
EOF2
run_setup
check "succeeds when packages are missing" test $? = 0
check "installs exactly the missing ones" \
  grep -qx -- "-o DPkg::Lock::Timeout=300 install -y -qq --no-install-recommends xclip openbox qrencode lintian" \
  "$work/apt-calls"
check "updates the lists first, waiting for the lock too" \
  test "$(head -n 1 "$work/apt-calls")" = "-o DPkg::Lock::Timeout=300 update -qq"
check "calls apt twice" test "$(wc -l <"$work/apt-calls")" = 2
check "names the missing packages" grep -q "missing: xclip openbox qrencode lintian" "$work/out"

check_summary
