#!/usr/bin/env bash
# End-to-end check of the desktop program: starts it under a private X server
# and D-Bus session with the start-up self-check on, reads the bridge results
# from its log, checks that a second start hands over and exits 0 leaving one
# process, then quits it. Bounded in time; removes everything it made.
#   scripts/e2e-shell.sh <path to the tessary executable>
set -uo pipefail

fail() { echo "e2e-shell: FAIL: $*" >&2; [ -n "${log:-}" ] && [ -f "$log" ] && sed 's/^/  log: /' "$log" >&2; exit 1; }

wait_for() {  # wait_for <seconds> <command...>
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.2
  done
}

# Processes of this binary started under this run's data folder.
our_processes() {
  local count=0 pid
  for pid in $(pgrep -f -- "$bin" || true); do
    [ "$(readlink -f "/proc/$pid/exe" 2>/dev/null)" = "$(readlink -f "$bin")" ] || continue
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -x "XDG_DATA_HOME=$XDG_DATA_HOME" >/dev/null && count=$((count + 1))
  done
  echo "$count"
}

inner() {
  export XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/share"
  export XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/run" NO_AT_BRIDGE=1 GDK_BACKEND=x11
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  log="$XDG_DATA_HOME/app.tessary.desktop/logs/tessary.log"

  TESSARY_SELF_TEST=1 "$bin" >"$tmp/first.out" 2>&1 &
  local first=$!
  trap 'kill -TERM $first 2>/dev/null; sleep 1; kill -KILL $first 2>/dev/null' EXIT

  wait_for 45 grep -qE '"step":"(done|error)"' "$log" 2>/dev/null || fail "the self-check did not finish"
  grep -q '"step":"[^"]*","ok":false' "$log" && fail "a self-check step failed"
  local step
  for step in bridge mounted csp listen emit-request event unlisten refused not-found long-answer app-status bad-args forged globals-replaced \
    frame-same-origin frames-probed no-new-window navigation-refused click-https click-mailto form-post \
    navigate-https done; do
    grep -q "self-test: {\"step\":\"$step\",\"ok\":true" "$log" || fail "self-check step $step missing"
  done
  grep -q '"value":"Command plugin:clipboard-manager|write_text not allowed by ACL"' "$log" || fail "refusal text"
  grep -q '"value":"Command Vault_list not found"' "$log" || fail "not-found text"
  # The program's navigation policy saw and refused each scripted navigation,
  # logging the scheme and host only; none was handed to the desktop's opener.
  local refused
  # A srcdoc frame is either refused by the navigation policy or probed and refused by the bridge.
  grep -q 'self-test: {"step":"frame-srcdoc","ok":true' "$log" \
    || grep -q "WARN tessary_desktop_lib: navegação recusada: about:\$" "$log" || fail "the srcdoc frame was neither probed nor refused"
  for refused in "https://click.example.invalid" "mailto:" "https://form.example.invalid" "https://nav.example.invalid"; do
    grep -q "WARN tessary_desktop_lib: navegação recusada: $refused\$" "$log" || fail "no refusal logged for $refused"
  done
  grep -q "endereço entregue ao navegador" "$log" && fail "a scripted navigation reached the opener"
  grep -q "caminho-secreto\|segredo" "$log" && fail "a refused address was logged in full"

  # The process keeps its program's name (ps -C, pgrep, top); its threads have their own.
  ps -C tessary -o pid= | grep -qw "$first" || fail "ps -C tessary does not find the program"
  grep -qx worker /proc/$first/task/*/comm || fail "no thread named worker"

  # The command line's answers, with no display, beside a running instance:
  # they reach neither it nor the data folder.
  local version
  version=$(env -u DISPLAY "$bin" --version) || fail "--version exited with $?"
  [ "$version" = "tessary $(sed -n 's/^project(Tessary VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")" ] ||
    fail "--version said: $version"
  env -u DISPLAY "$bin" --help >"$tmp/help.out" 2>&1 || fail "--help exited with $?"
  grep -q "^Uso: tessary \[OPÇÃO…\] \[link\]" "$tmp/help.out" || fail "--help printed: $(cat "$tmp/help.out")"
  env -u DISPLAY "$bin" --no-such-option >"$tmp/bad.out" 2>"$tmp/bad.err"
  local bad_rc=$?
  [ $bad_rc -eq 2 ] || fail "an unknown option exited with $bad_rc"
  [ -s "$tmp/bad.out" ] && fail "an unknown option printed on the standard output"
  grep -q "opção desconhecida: --no-such-option" "$tmp/bad.err" || fail "an unknown option said: $(cat "$tmp/bad.err")"
  XDG_DATA_HOME="$tmp/untouched" XDG_CONFIG_HOME="$tmp/untouched" env -u DISPLAY "$bin" --version >/dev/null
  [ -e "$tmp/untouched" ] && fail "--version made the data folder"
  grep -q "segunda instância iniciada" "$log" && fail "an answered option reached the running instance"

  timeout 20 "$bin" "tessary://unlock" >"$tmp/second.out" 2>&1
  local second_rc=$?
  [ $second_rc -eq 0 ] || fail "second start exited with $second_rc"
  kill -0 $first 2>/dev/null || fail "the first instance ended"
  wait_for 10 grep -q "segunda instância iniciada: 1 argumento(s)" "$log" || fail "hand-over not received"
  grep -q "link do Tessary recebido" "$log" || fail "the link of the second start was not delivered"
  timeout 20 "$bin" --minimized "$tmp" >>"$tmp/second.out" 2>&1 || fail "third start did not exit 0"
  wait_for 10 grep -q "segunda instância iniciada: 2 argumento(s)" "$log" || fail "second hand-over not received"
  [ "$(grep -c "link do Tessary recebido" "$log")" = "1" ] || fail "a start without a link delivered one"
  [ "$(our_processes)" = "1" ] || fail "expected one running instance, found $(our_processes)"

  kill -TERM $first
  local waited=0
  while kill -0 $first 2>/dev/null && [ $waited -lt 50 ]; do sleep 0.2; waited=$((waited + 1)); done
  kill -0 $first 2>/dev/null && fail "the program did not quit on SIGTERM"
  wait $first
  local first_rc=$?
  trap - EXIT
  [ $first_rc -eq 0 ] || fail "the program exited with $first_rc"
  grep -q '"main"' "$XDG_CONFIG_HOME/app.tessary.desktop/.window-state.json" 2>/dev/null \
    || fail "the window state was not saved"
  grep -q $'\x1b' "$log" && fail "colour codes in the log file"
  echo "e2e-shell: ok"
}

root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" = "--inner" ]; then
  bin=$2 tmp=$3
  inner
  exit $?
fi

bin=$(readlink -f "${1:?usage: e2e-shell.sh <tessary executable>}")
[ -x "$bin" ] || { echo "e2e-shell: no executable at $bin" >&2; exit 1; }
tmp=$(mktemp -d /tmp/tessary-e2e.XXXXXX)
trap 'rm -rf "$tmp"' EXIT

# A private X server and session bus around the run.
XVFB_SESSION_TIMEOUT=100 bash "$(dirname "$0")/xvfb-session.sh" bash "$0" --inner "$bin" "$tmp"
