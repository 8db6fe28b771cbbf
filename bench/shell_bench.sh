#!/usr/bin/env bash
# Desktop program figures under a private X server and session bus:
#   1. process start to the first drawn frame with the interface, median of 10 runs;
#   2. one page-to-program round trip through the real bridge, median of 20 batches of 50;
#   3. memory at rest with the page shown: PSS summed over the program and its
#      children (WebKit's web and network processes), median of 3 runs.
#   bench/shell_bench.sh <path to the tessary executable>
set -uo pipefail

if [ "${1:-}" != "--inner" ]; then
  bin=$(readlink -f "${1:?usage: shell_bench.sh <tessary executable>}")
  exec bash "$(dirname "$0")/../scripts/xvfb-session.sh" bash "$0" --inner "$bin"
fi
bin=$2
data=$(mktemp -d /tmp/tessary-bench.XXXXXX)
trap 'rm -rf "$data"' EXIT
export XDG_DATA_HOME="$data/data" XDG_CONFIG_HOME="$data/config" TESSARY_LOG=warn

median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

# Every descendant of $1, itself included.
tree() {
  local pid=$1 child
  echo "$pid"
  for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do tree "$child"; done
}

pss_kib() {
  local total=0 pid kib
  for pid in $(tree "$1"); do
    kib=$(awk '/^Pss:/ {print $2}' /proc/"$pid"/smaps_rollup 2>/dev/null)
    total=$((total + ${kib:-0}))
  done
  echo "$total"
}

# A warm-up start (the web view's storage is created once).
TESSARY_BENCH=first-frame timeout 30 "$bin" 2>/dev/null >/dev/null

starts=()
for _ in $(seq 10); do
  t0=$(date +%s%N)
  line=$(TESSARY_BENCH=first-frame timeout 30 "$bin" 2>&1 >/dev/null | grep -m1 '^tessary-bench first-frame')
  [ -n "$line" ] || { echo "shell_bench: no first frame reported" >&2; exit 1; }
  starts+=($(( (${line##* } - t0) / 1000000 )))
done
printf 'first frame after start: median %s ms (runs: %s)\n' "$(printf '%s\n' "${starts[@]}" | median)" "${starts[*]}"

TESSARY_BENCH=bridge timeout 60 "$bin" 2>&1 >/dev/null | grep '^tessary-bench bridge' |
  while read -r _ _ command us; do printf 'bridge round trip %s: median %s us\n' "$command" "$us"; done

rest=()
for _ in $(seq 3); do
  TESSARY_BENCH=idle "$bin" >/dev/null 2>"$data/idle.err" &
  pid=$!
  for _ in $(seq 150); do grep -q '^tessary-bench first-frame' "$data/idle.err" && break; sleep 0.2; done
  sleep 5  # let start-up work settle
  rest+=($(pss_kib "$pid"))
  kill -TERM "$pid"; wait "$pid" 2>/dev/null
done
printf 'memory at rest (PSS, all processes): median %s MiB (runs KiB: %s)\n' \
  "$(printf '%s\n' "${rest[@]}" | median | awk '{printf "%.1f", $1 / 1024}')" "${rest[*]}"
