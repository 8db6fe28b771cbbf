#!/usr/bin/env bash
# Desktop program figures under a private X server and session bus:
#   1. process start to the first drawn frame with the interface, median of 10
#      runs, with the median time of each start phase the program marks, beside
#      its floor: a bare WebKitGTK window (bench_shell_floor) started after each
#      run, so both share the machine's load of the moment;
#   2. one page-to-program round trip through the real bridge, median of 20 batches of 50,
#      and the transport of a listing-like answer of 4 MiB down to 1 KiB, from
#      the command's answer to the value parsed in the page, median of 11,
#      beside its floor, the page's own JSON.parse of the same text;
#   3. memory (PSS) per process (the program, WebKit's web and network
#      processes) and summed, median of 3 runs each: at rest with the page
#      shown on a fresh data folder (and a bare WebKitGTK window's beside it),
#      and with a 10,000-login local vault (bench_shell_vault) unlocked and
#      one folder's rows drawn.
#   bench/shell_bench.sh <tessary_bench executable> [folder of bench_shell_vault and bench_shell_floor]
# tessary_bench is the program's bench variant (the program with the probe
# that prints the marks below); the installed program has no probe.
#   4. with that vault unlocked and all its items listed, a key typed in the
#      search field to the typed letter drawn and to the filtered list drawn,
#      and the list wheel-scrolled (the worst and 95th-percentile gap between
#      frames), beside a bare WebKitGTK page (bench_shell_floor --input) with
#      an input (emptied by a script between keys, and, printed beside, by
#      BackSpace as the search field is), the same 10,000-row filter and
#      10,000 plain rows, the runs alternating.
#   (SHELL_BENCH_VAULT_ONLY=1: only the 10,000-item vault's opening, its memory and its split;
#    SHELL_BENCH_INPUT_ONLY=1: only the keystroke and the scroll;
#    SHELL_BENCH_START_ONLY=1: only the first frame and its phases)
# The folder defaults to build/bench beside build/app/tessary_bench.
set -uo pipefail

if [ "${1:-}" != "--inner" ]; then
  bin=$(readlink -f "${1:?usage: shell_bench.sh <tessary_bench executable> [bench tools folder]}")
  tools=$(readlink -f "${2:-$(dirname "$bin")/../bench}")
  # Started as users start the program: through its launcher, beside it.
  launcher="$(dirname "$bin")/launch-$(basename "$bin")"
  [ -x "$launcher" ] || { echo "shell_bench: no launcher $launcher beside the program" >&2; exit 1; }
  bin=$launcher
  for tool in bench_shell_vault bench_shell_floor; do
    [ -x "$tools/$tool" ] || { echo "shell_bench: no $tools/$tool (build the $tool target)" >&2; exit 1; }
  done
  # Sixteen starts of several seconds each on a loaded machine: the session's default bound is too short.
  export XVFB_SESSION_TIMEOUT=${XVFB_SESSION_TIMEOUT:-1200}
  exec bash "$(dirname "$0")/../scripts/xvfb-session.sh" bash "$0" --inner "$bin" "$tools"
fi
bin=$2
tools=$3
data=$(mktemp -d /tmp/tessary-bench.XXXXXX)
trap 'rm -rf "$data"' EXIT
export XDG_DATA_HOME="$data/data" XDG_CONFIG_HOME="$data/config" TESSARY_LOG=warn
# The bench vault's own master password, made for this run.
TESSARY_BENCH_PASSWORD="bancada $(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')"
export TESSARY_BENCH_PASSWORD

median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
mib() { awk '{printf "%.1f", $1 / 1024}'; }

# Every descendant of $1, itself included.
tree() {
  local pid=$1 child
  echo "$pid"
  for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do tree "$child"; done
}

# "main web network total" PSS in KiB of the program $1 and its descendants;
# a process of another name counts in the total only.
pss_split() {
  local main=0 web=0 net=0 total=0 pid kib
  for pid in $(tree "$1"); do
    kib=$(awk '/^Pss:/ {print $2}' /proc/"$pid"/smaps_rollup 2>/dev/null)
    kib=${kib:-0}
    total=$((total + kib))
    if [ "$pid" = "$1" ]; then main=$kib; fi
    case $(cat /proc/"$pid"/comm 2>/dev/null) in
      WebKitWebProces) web=$((web + kib)) ;;
      WebKitNetworkPr) net=$((net + kib)) ;;
    esac
  done
  echo "$main $web $net $total"
}

# Starts "${@:4}" in bench mode $1, waits for the line $2 (at most $3 seconds),
# lets start-up work settle and prints its PSS split; the program is then ended.
pss_after() {
  local mode=$1 mark=$2 limit=$3 pid split
  TESSARY_BENCH=$mode "${@:4}" >/dev/null 2>"$data/$mode.err" &
  pid=$!
  # Waits on the program's lines as they come: a loop polling the file would
  # take its share of a pinned core from the program it measures.
  timeout "$limit" grep -q -m1 "^tessary-bench \($mark\|error\)" <(tail -n +1 --pid="$pid" -f "$data/$mode.err")
  if ! grep -q "^tessary-bench $mark" "$data/$mode.err"; then
    echo "shell_bench: $mode gave no '$mark' line: $(grep -m1 '^tessary-bench error' "$data/$mode.err")" >&2
    kill -TERM "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
    return 1
  fi
  cat "$data/$mode.err" >>"$data/$mode.all"
  sleep 5  # let start-up work settle
  split=$(pss_split "$pid")
  kill -TERM "$pid"; wait "$pid" 2>/dev/null
  echo "$split"
}

# Median of 3 runs of pss_after, printed per process; $between, when set, is
# run after each (a floor that alternates with the runs).
memory_figure() {
  local label=$1 runs=() split
  shift
  for _ in 1 2 3; do
    split=$(pss_after "$@") || return 1
    runs+=("$split")
    if [ -n "${between:-}" ]; then $between || return 1; fi
  done
  local column name figures=""
  for column in 1 2 3 4; do
    name=$(echo "main web network total" | cut -d' ' -f"$column")
    figures+=" $name $(printf '%s\n' "${runs[@]}" | cut -d' ' -f"$column" | median | mib)"
  done
  printf 'memory %s (PSS MiB, median of 3):%s (runs KiB main/web/network: %s)\n' "$label" "$figures" \
    "$(printf '%s\n' "${runs[@]}" | awk '{printf "%s%s/%s/%s", (NR > 1 ? ", " : ""), $1, $2, $3}')"
}

# SHELL_BENCH_VAULT_ONLY=1 measures the vault's opening alone, SHELL_BENCH_INPUT_ONLY=1 the input alone.
if [ "${SHELL_BENCH_VAULT_ONLY:-0}" != 1 ] && [ "${SHELL_BENCH_INPUT_ONLY:-0}" != 1 ]; then
# A warm-up start of each (the web view's storage is created once).
TESSARY_BENCH=first-frame timeout 30 "$bin" 2>/dev/null >/dev/null
timeout 30 "$tools/bench_shell_floor" 2>/dev/null >/dev/null

# Milliseconds from the start of "${@:2}" to its first-frame line; its phase marks go to $data/$1.
first_frame_ms() {
  local t0 line marks=$1
  shift
  t0=$(date +%s%N)
  TESSARY_BENCH=first-frame timeout 60 "$@" 2>"$data/start.err" >/dev/null
  line=$(grep -m1 '^tessary-bench first-frame' "$data/start.err")
  [ -n "$line" ] || { echo "shell_bench: $1 reported no first frame" >&2; return 1; }
  awk -v t0="$t0" '$2 == "phase" {printf "%s %d\n", $3, ($4 - t0) / 1e6}' "$data/start.err" >>"$data/$marks"
  echo $(((${line##* } - t0) / 1000000))
}

starts=()
floors=()
: >"$data/phases"
: >"$data/floor-phases"
for _ in $(seq 10); do
  ms=$(first_frame_ms phases "$bin") || exit 1
  starts+=("$ms")
  ms=$(first_frame_ms floor-phases "$tools/bench_shell_floor") || exit 1
  floors+=("$ms")
done
start=$(printf '%s\n' "${starts[@]}" | median)
floor=$(printf '%s\n' "${floors[@]}" | median)
printf 'first frame after start: median %s ms (runs: %s)\n' "$start" "${starts[*]}"
printf 'first frame of a bare WebKitGTK window: median %s ms (runs: %s); program / bare: %s\n' "$floor" \
  "${floors[*]}" "$(awk -v a="$start" -v b="$floor" 'BEGIN {printf "%.2f", a / b}')"
# The medians of each phase in the file $1 that has it.
phase_medians() {
  local phase figures=""
  for phase in main gtk context window setup navigation response dom mounted frame; do
    if grep -q "^$phase " "$data/$1"; then
      figures+=" $phase $(awk -v p="$phase" '$1 == p {print $2}' "$data/$1" | median)"
    fi
  done
  echo "$figures"
}
printf 'start phases (ms after start, medians):%s\n' "$(phase_medians phases)"
printf 'start phases of the bare window (ms after start, medians):%s\n' "$(phase_medians floor-phases)"
[ "${SHELL_BENCH_START_ONLY:-0}" = 1 ] && exit 0

TESSARY_BENCH=bridge timeout 60 "$bin" 2>&1 >/dev/null | grep '^tessary-bench bridge' |
  while read -r _ _ command us; do printf 'bridge round trip %s: median %s us\n' "$command" "$us"; done

# The transport alone: a listing-like answer from the command's responder to
# its value parsed in the page, beside the page parsing the same text.
TESSARY_BENCH=transport timeout 300 "$bin" 2>&1 >/dev/null | grep '^tessary-bench transport' |
  while read -r _ _ bytes ms floor; do
    printf 'transport of a %s-byte answer, command to parsed in the page: median %s ms (floor, its JSON.parse in the page: %s ms)\n' \
      "$bytes" "$ms" "$floor"
  done

memory_figure "at rest" idle first-frame 30 "$bin" || exit 1
memory_figure "of a bare WebKitGTK window at rest" floor first-frame 30 "$tools/bench_shell_floor" --stay || exit 1
fi
"$tools/bench_shell_vault" 10000 >/dev/null || { echo "shell_bench: the bench vault could not be made" >&2; exit 1; }
if [ "${SHELL_BENCH_INPUT_ONLY:-0}" != 1 ]; then
# The floor of the opening: the same unlock and listing run in a fresh
# process with no page, after each window run, on the same cores.
: >"$data/open.all"
open_commands() { "$tools/bench_shell_vault" --open >>"$data/open.all"; }
between=open_commands memory_figure "with 10,000 items unlocked, a folder drawn" vault-10k vault-10k 180 "$bin" || exit 1
opens=$(awk '$2 == "phase" && $3 == "submitted" {s = $4} $2 == "vault-10k" {print int(($3 - s) / 1e6)}' "$data/vault-10k.all")
printf 'unlock submitted to the folder drawn (10,000 items): median %s ms (runs: %s)\n' "$(echo "$opens" | median)" \
  "$(echo $opens)"

# The same step's split, one line of milliseconds per run: the submit to the
# rows drawn, the native commands (vault_unlock, vault_list: arrival to
# answer in the program), the page before the unlock call reached the
# program, the unlock's answer in the page to the main screen in the
# document, the main screen to the list call leaving the page (below zero:
# the call left first), the listing's transfer (answered in the program to
# its arrival in the page) and parse (to the end of the bridge's listener and
# the microtasks that parse and store it; a large listing (bridge_protocol.h) is
# handed over apart, so its transfer is its token's reply and the taking and
# parse fall in the next figure), the listing to the folder's rows
# drawn, and the span's idle time: wall time less what the program and its
# processes ran on the cores.
splits=$(awk '
  function ms(ns) { return ns / 1e6 }
  $1 != "tessary-bench" { next }
  $2 == "cpu" && $3 == "start" { delete p; delete c; t0 = $4; c0 = $5; started = 1; next }
  !started { next }
  $2 == "cpu" && $3 == "end" { idle = ms(($4 - t0) - ($5 - c0)); next }
  $2 == "command" && !($3 in c) { c[$3] = $4; c[$3 "-answered"] = $5; next }
  $2 == "phase" { p[$3] = $4; next }
  $2 == "vault-10k" {
    unlock = ms(c["vault_unlock-answered"] - c["vault_unlock"]); list = ms(c["vault_list-answered"] - c["vault_list"])
    printf "%.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.2f\n", ms(p["drawn"] - p["submitted"]),
      unlock + list, unlock, list, ms(c["vault_unlock"] - p["submitted"]), ms(p["opened"] - p["vault_unlock-reply"]),
      ms(p["vault_list-call"] - p["opened"]), ms(p["vault_list-reply"] - c["vault_list-answered"]),
      ms(p["vault_list-handled"] - p["vault_list-reply"]), ms(p["drawn"] - p["vault_list-handled"]), idle,
      (p["drawn"] - p["submitted"]) / (c["vault_unlock-answered"] - c["vault_unlock"] + c["vault_list-answered"] - c["vault_list"])
    started = 0
  }' "$data/vault-10k.all")
column_median() { echo "$splits" | cut -d' ' -f"$1" | median; }
printf 'unlock submitted to the folder drawn, split (ms, medians of %s runs): total %s; native commands %s' \
  "$(echo "$splits" | wc -l)" "$(column_median 1)" "$(column_median 2)"
printf ' (vault_unlock %s, vault_list %s); page before the unlock call %s; unlock answer to the main screen %s;' \
  "$(column_median 3)" "$(column_median 4)" "$(column_median 5)" "$(column_median 6)"
printf ' main screen to the list call %s; listing transfer %s, parse %s; listing to the rows drawn %s; idle %s\n' \
  "$(column_median 7)" "$(column_median 8)" "$(column_median 9)" "$(column_median 10)" "$(column_median 11)"
# The aim's figure: the window's opening over the same commands measured
# apart, run by run (each window run beside the commands' run after it).
commands=$(awk '$2 == "open" {printf "%.1f\n", $3 + $4}' "$data/open.all")
ratios=$(paste -d' ' <(echo "$opens") <(echo "$commands") | awk 'NF == 2 && $2 > 0 {printf "%.2f\n", $1 / $2}')
printf 'the same unlock and listing in process, no page (bench_shell_vault --open, alternating): median %s ms (runs: %s; unlock %s, list %s, cpu %s)\n' \
  "$(echo "$commands" | median)" "$(echo $commands)" "$(awk '$2 == "open" {print $3}' "$data/open.all" | median)" \
  "$(awk '$2 == "open" {print $4}' "$data/open.all" | median)" "$(awk '$2 == "open" {print $5}' "$data/open.all" | median)"
printf 'unlock submitted to the folder drawn / the same commands in process: median %s (runs: %s)\n' \
  "$(echo "$ratios" | median)" "$(echo $ratios)"
# The former figure, whose denominator (each command's arrival to its answer
# inside the window's run) also holds the page's work the core did meanwhile.
printf 'former figure, over the commands'"'"' span inside the window'"'"'s run: median %s (runs: %s)\n' \
  "$(column_median 12)" "$(echo "$splits" | cut -d' ' -f12 | tr '\n' ' ' | sed 's/ $//')"
fi

[ "${SHELL_BENCH_VAULT_ONLY:-0}" = 1 ] && exit 0
# The keystroke and the scroll, the program's runs alternating with the bare page's.
: >"$data/input.program"
: >"$data/input.floor"
for _ in 1 2 3 4 5; do
  TESSARY_BENCH=input timeout 180 "$bin" 2>>"$data/input.program" >/dev/null ||
    { echo "shell_bench: the input run failed: $(grep -m1 '^tessary-bench error' "$data/input.program")" >&2; exit 1; }
  timeout 180 "$tools/bench_shell_floor" --input 2>>"$data/input.floor" >/dev/null ||
    { echo "shell_bench: the bare page's input run failed" >&2; exit 1; }
done
# Median ms of the "tessary-bench key {what}" lines of file $1.
key_median() { awk -v w="$2" '$2 == "key" && $3 == w {print $4}' "$1" | median; }
# Median of column $2 (1 worst, 2 p95) of the scroll lines of file $1.
scroll_median() { awk -v c="$2" '$2 == "scroll" {print $(2 + c)}' "$1" | median; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}'; }
letter=$(key_median "$data/input.program" letter)
letter_floor=$(key_median "$data/input.floor" letter)
letter_erased_floor=$(key_median "$data/input.floor" erased-letter)
listed=$(key_median "$data/input.program" list)
listed_floor=$(key_median "$data/input.floor" filter-list)
printf 'a key in the search field to the typed letter drawn (10,000 items): median %s ms; a bare page'"'"'s input: %s ms; ratio %s (%s keys each)\n' \
  "$letter" "$letter_floor" "$(ratio "$letter" "$letter_floor")" "$(grep -c '^tessary-bench key letter' "$data/input.program")"
printf '  beside it, the bare page'"'"'s input emptied by BackSpace between its keys, as the search field is: %s ms; ratio %s\n' \
  "$letter_erased_floor" "$(ratio "$letter" "$letter_erased_floor")"
printf 'the same key to the filtered list drawn: median %s ms; the bare page filtering 10,000 rows: %s ms; ratio %s\n' \
  "$listed" "$listed_floor" "$(ratio "$listed" "$listed_floor")"
worst=$(scroll_median "$data/input.program" 1)
worst_floor=$(scroll_median "$data/input.floor" 1)
p95=$(scroll_median "$data/input.program" 2)
p95_floor=$(scroll_median "$data/input.floor" 2)
printf 'wheel-scrolling the 10,000-item list, gap between frames: worst %s ms, p95 %s ms; a bare page of 10,000 rows: worst %s ms, p95 %s ms; ratio worst %s, p95 %s (medians of %s runs)\n' \
  "$worst" "$p95" "$worst_floor" "$p95_floor" "$(ratio "$worst" "$worst_floor")" "$(ratio "$p95" "$p95_floor")" \
  "$(grep -c '^tessary-bench scroll' "$data/input.program")"
