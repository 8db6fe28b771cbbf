#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test:
# the release build's tests (with a throwaway PostgreSQL cluster on loopback),
# the interface's unit tests, an ASan+UBSan build's tests and short fuzz runs.
# Set TESSARY_QUICK=1 to skip the sanitizer build and the fuzz runs.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)
failed=()

step() { echo; echo "==> $*"; }

step "dependencies"
bash scripts/setup-deps.sh || { echo "setup-deps failed"; exit 1; }

step "build (release)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null \
  && cmake --build build -j"$jobs" || { echo "build failed"; exit 1; }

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

step "tests (release)"
ctest --test-dir build --output-on-failure -j"$jobs" || failed+=("ctest")

if [ -f ui/package.json ]; then
  step "interface unit tests"
  (cd ui && { [ -d node_modules ] || npm ci --no-audit --no-fund; } && npm test --silent) || failed+=("ui")
fi

if [ "${TESSARY_QUICK:-0}" != "1" ]; then
  step "build and tests (ASan + UBSan)"
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  if cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSARY_SANITIZE=ON \
        -DTESSARY_BUILD_APP=OFF -DTESSARY_BUILD_BENCH=OFF >/dev/null \
     && cmake --build build-asan -j"$jobs"; then
    ctest --test-dir build-asan --output-on-failure -j"$jobs" || failed+=("ctest-asan")
  else
    failed+=("build-asan")
  fi

  if ls fuzz/*.cmake >/dev/null 2>&1; then
    step "fuzzing (libFuzzer, clang 16, bounded)"
    if CC=clang-16 CXX=clang++-16 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DTESSARY_FUZZ=ON >/dev/null && cmake --build build-fuzz -j"$jobs"; then
      for f in build-fuzz/fuzz/fuzz_*; do
        [ -x "$f" ] || continue
        name=$(basename "$f")
        corpus="$root/fuzz/corpus-$name"
        mkdir -p "$corpus"
        seeds=()
        [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
        echo "-- $name"
        "$f" -max_total_time="${TESSARY_FUZZ_SECONDS:-20}" -timeout=10 -rss_limit_mb=2048 \
          "$corpus" "${seeds[@]}" 2>&1 | tail -n 3 || failed+=("$name")
      done
    else
      failed+=("build-fuzz")
    fi
  fi
fi

echo
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all test stages passed"
