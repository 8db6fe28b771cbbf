#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test:
# the include-layer and format checks, the page's lint and Prettier check, the Debian package and its checks
# (scripts/package.sh --check, on the release build), the release build's tests (with a
# throwaway PostgreSQL cluster on loopback), the interface's unit tests, its
# browser tests against the test host (tests/ui_host) in headless Chromium, and
# one clang ASan+UBSan build of all but the desktop shell that runs its tests
# and short fuzz runs (that build starts after the release build, at the
# lowest priority, beside the stages in between).
# The layers' tests run in the sanitizer build; the release build runs the
# shell's and the test host's, and those of the layers in release_tests below,
# built as they ship. Set TESSARY_QUICK=1 to skip the sanitizer build and the
# fuzz runs (the release build then runs every test).
# The fuzz runs share TESSARY_FUZZ_BUDGET seconds of wall time (default 120),
# nproc targets at a time, each between TESSARY_FUZZ_MIN_SECONDS (5) and
# TESSARY_FUZZ_SECONDS (20).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)
failed=()
times=()

# CI builds: unity batches and line tables only (enough for sanitizer and
# crash stack traces), the release build as scripts/run.sh builds it.
fast=(-DTESSARY_UNITY_BUILD=ON)
# shellcheck source=build-options.sh
source scripts/build-options.sh

stage_name=""
stage_start=0
step() {
  stage_end
  stage_name=$*
  stage_start=$SECONDS
  echo; echo "==> $*"
}
stage_end() {
  [ -n "$stage_name" ] || return 0
  local took=$((SECONDS - stage_start))
  times+=("$(printf '%4dm%02ds  %s' $((took / 60)) $((took % 60)) "$stage_name")")
  echo "--- $stage_name: $((took / 60))m$(printf '%02d' $((took % 60)))s"
  stage_name=""
}
summary() {
  stage_end
  echo
  echo "stage times:"
  printf '  %s\n' "${times[@]}"
  printf '%4dm%02ds  total\n' $((SECONDS / 60)) $((SECONDS % 60))
}

step "dependencies"
bash scripts/setup-deps.sh || { echo "setup-deps failed"; exit 1; }
# shellcheck source=node-env.sh
source scripts/node-env.sh
tessary_node_use || exit 1

step "include layers"
bash scripts/check-layers.sh || failed+=("layers")

step "format"
bash scripts/check-format.sh || failed+=("format")

if [ -f ui/package.json ]; then
  step "page lint and format (ESLint, Prettier)"
  # Installs ui/node_modules as the release build would (the build's npm ci then has nothing to do).
  (cd ui && { [ -d node_modules ] || npm ci --no-audit --no-fund; } && npm run lint --silent && npm run format:check --silent) ||
    failed+=("ui-lint")
fi

# Every layer's tests run in the sanitizer build below; the release build
# keeps the tests of what that build leaves out (the desktop shell, the
# interface's test host) and runs these layers' tests too, under the shipping
# compiler and flags, where a fault the sanitizer build hides would show. A
# quick run builds them all here instead.
only_shell_tests=ON
release_tests="crypto_tests;tessary_models_tests;store_tests"
[ "${TESSARY_QUICK:-0}" = "1" ] && only_shell_tests=OFF

step "build (release)"
# The libraries are built as shipped (-O2); the test code, built once and run
# once, at -O1, which compiles faster. Through a compiler cache of this tree's
# own, which the fresh clone's package below takes its objects from (paths
# under this tree are hashed relative to the build folder).
export CCACHE_DIR="$root/build/ccache" CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
cmake -S . -B build -G Ninja "${tessary_release_options[@]}" -DTESSARY_BUILD_TEST_HOST=ON \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache \
    -DTESSARY_ONLY_SHELL_TESTS="$only_shell_tests" -DTESSARY_RELEASE_TESTS="$release_tests" \
    -DTESSARY_TEST_CODE_FLAGS=-O1 >/dev/null \
  && cmake --build build -j"$jobs" || { echo "build failed"; summary; exit 1; }

# The sanitizer build below needs only the sources: it starts now, at the
# lowest priority, and takes what the stages in between leave of the cores
# (the browser tests wait on the page much of their time); they keep the
# priority they had. Its tests run in their own stage once it is done.
san_pid=""
if [ "${TESSARY_QUICK:-0}" != "1" ]; then
  san_log="$root/build/sanitize-build.log"
  (
    renice -n 19 -p "$BASHPID" >/dev/null
    # The libraries are built at -O1 (a usable speed under the sanitizers and
    # for the fuzz runs); the test code at -O0, which halves its compile under
    # ASan and costs its runs far less than that.
    CC=clang-16 CXX=clang++-16 cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSARY_FUZZ=ON \
        -DTESSARY_BUILD_APP=OFF -DTESSARY_BUILD_BENCH=OFF "${fast[@]}" "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" \
        -DTESSARY_TEST_CODE_FLAGS=-O0 >/dev/null &&
      cmake --build build-sanitize -j"$jobs"
  ) >"$san_log" 2>&1 &
  san_pid=$!
fi

step "package (Debian: lintian, menu entry, metainfo, the unpacked program)"
# From the release build above, not a second one; the updater's test below installs this package.
bash scripts/package.sh --check || failed+=("package")

step "package from a fresh clone (the README's command with a build folder of its own)"
# Its compiles come from the cache the release build filled: the same sources and flags.
CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache bash scripts/tests/package_fresh_clone_test.sh ||
  failed+=("package-fresh-clone")

if [ -x scripts/pg-test-cluster.sh ]; then
  step "PostgreSQL test cluster"
  pg_dir=$(mktemp -d /tmp/tessary-pg.XXXXXX)
  trap 'scripts/pg-test-cluster.sh stop "$pg_dir" >/dev/null 2>&1 || true; rm -rf "$pg_dir"' EXIT
  if scripts/pg-test-cluster.sh start "$pg_dir"; then
    # shellcheck disable=SC1091
    source "$pg_dir/env"
  else
    failed+=("postgres-cluster")
  fi
fi

step "tests (release: the desktop shell, the test host, the layers in release_tests)"
TESSARY_REQUIRE_PACKAGE=1 ctest --test-dir build --output-on-failure -j"$jobs" || failed+=("ctest")

if [ -f ui/package.json ]; then
  step "interface unit tests"
  # The release build has already installed ui/node_modules for the interface build.
  # build/command-table.json (the command names and argument keys) is the contract its tests check.
  (cd ui && { [ -d node_modules ] || npm ci --no-audit --no-fund; } &&
    TESSARY_COMMAND_TABLE="$root/build/command-table.json" npm test --silent) || failed+=("ui")
fi

if [ -x build/tests/ui_host/tessary_ui_host ]; then
  step "interface browser tests (test host + Chromium)"
  # Screenshots land in build/e2e-output.
  (cd ui && TESSARY_UI_HOST="$root/build/tests/ui_host/tessary_ui_host" node e2e/run.mjs) || failed+=("ui-e2e")
fi

# One libFuzzer target for SECONDS; its last lines go to LOG, its exit code to LOG.rc.
fuzz_one() {
  local f=$1 seconds=$2 log=$3 name corpus seeds=()
  name=$(basename "$f")
  corpus="$root/fuzz/corpus-$name"
  mkdir -p "$corpus"
  [ -d "$root/fuzz/seeds/$name" ] && seeds=("$root/fuzz/seeds/$name")
  "$f" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "$corpus" "${seeds[@]}" > "$log.full" 2>&1
  echo $? > "$log.rc"
  { echo "-- $name (${seconds}s)"; tail -n 3 "$log.full"; } > "$log"
}

if [ "${TESSARY_QUICK:-0}" != "1" ]; then
  # One clang build for what the release build cannot show: every layer but the
  # GTK shell under ASan + UBSan with all its tests, and the libFuzzer targets over
  # the same (coverage-instrumented) libraries. The fuzzed libraries compile one
  # source per object, so it also shows each of their sources compiles on its own.
  step "build and tests (clang 16, ASan + UBSan, all but the desktop shell)"
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  san_built=0
  # The build started after the release build (above): alone on the cores
  # now, its low priority costs it nothing. Its log is shown here.
  wait "$san_pid"
  san_rc=$?
  cat "$san_log"
  if [ "$san_rc" = 0 ]; then
    san_built=1
    ctest --test-dir build-sanitize --output-on-failure -j"$jobs" || failed+=("ctest-asan")
  else
    failed+=("build-sanitize")
  fi

  if [ "$san_built" = 1 ] && ls fuzz/*.cmake >/dev/null 2>&1; then
    step "fuzzing (libFuzzer, bounded)"
    targets=()
    for f in build-sanitize/fuzz/fuzz_*; do [ -x "$f" ] && targets+=("$f"); done
    if [ ${#targets[@]} -gt 0 ]; then
      budget=${TESSARY_FUZZ_BUDGET:-120} lo=${TESSARY_FUZZ_MIN_SECONDS:-5} hi=${TESSARY_FUZZ_SECONDS:-20}
      seconds=$((budget * jobs / ${#targets[@]}))
      [ "$seconds" -gt "$hi" ] && seconds=$hi
      [ "$seconds" -lt "$lo" ] && seconds=$lo
      logs=$(mktemp -d)
      export -f fuzz_one
      export root
      printf '%s\n' "${targets[@]}" |
        xargs -P "$jobs" -I{} bash -c 'fuzz_one "$1" "$2" "$3/$(basename "$1")"' _ {} "$seconds" "$logs"
      for f in "${targets[@]}"; do
        name=$(basename "$f")
        cat "$logs/$name" 2>/dev/null
        [ "$(cat "$logs/$name.rc" 2>/dev/null)" = "0" ] || failed+=("$name")
      done
      rm -rf "$logs"
    else
      failed+=("fuzz-targets")
    fi
  fi
fi

summary
echo
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all test stages passed"
