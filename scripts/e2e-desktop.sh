#!/usr/bin/env bash
# End-to-end check of the program on the desktop, under a private X server
# and D-Bus session: the GTK clipboard tests, a start without a display,
# the copied secret on the clipboard (with the password-manager hint) and
# its clearing at exit, auto-clear, a copy of another program left alone,
# closing to the tray, a second start bringing the window back, closing
# with closeToTray off, "--minimized", the icon and the tessary:// handler;
# then a local vault made by the wizard's commands, and a new start that shows
# the unlock screen, where the master password typed into the page's field
# opens the vault's frame; then, the page set to the light and then the dark
# theme, its theme select opened by a real click drops down a list GTK draws
# light and then dark (each screen photographed into the output folder);
# last, an export to a path typed into the real save dialog, which the
# desktop's recent files must not name, its dialog titled by its purpose; and
# nothing of a vault in the program's memory after a lock. Then, on a 1280x720
# screen of its own whose panel takes 48 px, the first window and its minimum
# fit the work area, and the first Tab into a field below the fold leaves it
# clear of the sticky action row. Last, under openbox in a window of about
# 1280x648, the page reaches the window's bottom, the wizard's sticky row is
# whole, and "Adicionar cofre" shows its first field. With --unpacked, the
# program of an unpacked package instead (see unpacked() below).
# Bounded in time; removes everything it made.
#   scripts/e2e-desktop.sh <tessary> <tessary_desktop_tests> <x11_close_window> <x11_snapshot> <output folder> <x11_work_area>
set -uo pipefail

secret="tessary-self-test-secret"
master_password="cavalo correto bateria grampo"  # the one self_test.js makes the vault with

fail() {
  echo "e2e-desktop: FAIL: $*" >&2
  [ -n "${log:-}" ] && [ -f "$log" ] && sed 's/^/  log: /' "$log" >&2
  exit 1
}

wait_for() {  # wait_for <seconds> <command...>
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.2
  done
}

paste() { timeout 5 xclip -selection clipboard -o "$@" 2>/dev/null; }
clipboard_is() { [ "$(paste)" = "$1" ]; }
clipboard_empty() { ! paste >/dev/null; }
# The shown windows titled "Tessary", one "<id> <width>" a line: the main
# window, and the icon that an XEmbed tray shows for the program, whose
# window bears the same title but is no wider than a panel is high.
titled_windows() {
  local w
  for w in $(xdotool search --onlyvisible --name '^Tessary$' 2>/dev/null); do
    echo "$w $(xdotool getwindowgeometry "$w" 2>/dev/null | sed -nE 's/.*Geometry: ([0-9]+)x.*/\1/p')"
  done
}
visible_window() { titled_windows | awk '$2 > 100 { print $1; exit }'; }
tray_icon() { titled_windows | awk '$2 != "" && $2 <= 100 { print $1; found = 1; exit } END { exit !found }'; }
any_window() { xdotool search --name '^Tessary$' 2>/dev/null | head -n1; }
has_visible_window() { [ -n "$(visible_window)" ]; }
no_visible_window() { [ -z "$(visible_window)" ]; }
gone() { ! kill -0 "$1" 2>/dev/null; }
# The process $1 and every process under it (WebKit's web and network processes).
process_tree() {
  local child
  echo "$1"
  for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do process_tree "$child"; done
}

# start <name> <config json> [args...]: a fresh per-user folder set and one program
# start; $scenario picks the self-check's drive (default: the bridge's checks).
start() {
  local name=$1 config=$2; shift 2
  export XDG_DATA_HOME="$tmp/$name/share" XDG_CONFIG_HOME="$tmp/$name/config" XDG_CACHE_HOME="$tmp/$name/cache"
  mkdir -p "$XDG_DATA_HOME/app.tessary.desktop"
  printf '%s\n' "$config" >"$XDG_DATA_HOME/app.tessary.desktop/config.json"
  log="$XDG_DATA_HOME/app.tessary.desktop/logs/tessary.log"
  TESSARY_SELF_TEST=${scenario:-1} "$bin" "$@" >"$tmp/$name.out" 2>&1 &
  pid=$!
  wait_for 45 grep -q "proteção contra captura de tela indisponível: " "$log" 2>/dev/null || fail "$name: setup did not run"
}

self_check_ended() { grep -qE 'self-test: \{"step":"(done|error)"' "$log" 2>/dev/null; }
# Every named step of the self-check reported success, and none failed.
self_check_passed() {
  local step failed
  failed=$(grep -o 'self-test: {"step":"[^"]*","ok":false.*' "$log" | head -n1)
  [ -z "$failed" ] || fail "self-check step failed: ${failed#self-test: }"
  for step; do
    grep -q "self-test: {\"step\":\"$step\",\"ok\":true" "$log" || fail "self-check step $step missing"
  done
}

copied() { wait_for 20 grep -q 'self-test: {"step":"clipboard","ok":true}' "$log"; }

stop_and_expect() {  # stop_and_expect <status>
  kill -TERM "$pid" 2>/dev/null
  wait_for 15 gone "$pid" || fail "the program did not end on SIGTERM"
  wait "$pid"
  local rc=$?
  [ $rc -eq "$1" ] || fail "exit status $rc, expected $1"
}

# closing_ends <case>: a close request to the shown main window ends the program with 0.
closing_ends() {
  wait_for 20 has_visible_window || fail "$1: no visible main window"
  "$closer" "$(visible_window)" || fail "$1: cannot send the close request"
  wait_for 15 gone "$pid" || fail "$1: closing the window did not end the program"
  wait "$pid"
  local rc=$?
  [ $rc -eq 0 ] || fail "$1: closing the window exited with $rc"
}

inner() {
  export XDG_RUNTIME_DIR="$tmp/run" NO_AT_BRIDGE=1 GDK_BACKEND=x11
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

  # --- the clipboard itself, against xclip -----------------------------------------
  "$tests" >"$tmp/gtest.out" 2>&1 || { cat "$tmp/gtest.out" >&2; fail "tessary_desktop_tests"; }
  grep -E '^\[  PASSED  \]' "$tmp/gtest.out"

  # --- no display: the application cannot be built ---------------------------------
  env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$tmp/nodisplay" "$bin" >"$tmp/nodisplay.out" 2>&1
  local rc=$?
  [ $rc -eq 101 ] || fail "a start without a display exited with $rc"
  grep -q "^erro ao iniciar o Tessary: " "$tmp/nodisplay.out" || fail "no start-up error text: $(cat "$tmp/nodisplay.out")"

  # --- the desktop's tray for the block below: a StatusNotifier watcher with a
  # host, as a panel runs one (it ends with the session's bus, if not before) --
  "$(dirname "$snapshot")/status_notifier_watcher" host >"$tmp/tray-watcher.out" 2>&1 &
  local watcher=$!
  wait_for 10 grep -qsx ready "$tmp/tray-watcher.out" || fail "the StatusNotifier watcher did not start: $(cat "$tmp/tray-watcher.out")"

  # --- closeToTray on: the copy, the tray close, the second start, the exit ----------
  GLIBC_TUNABLES=glibc.malloc.check=0 start tray '{"closeToTray": true, "clipboardClearSeconds": 30}'
  trap 'kill -KILL $pid 2>/dev/null' EXIT
  copied || fail "the self-check copy did not happen"
  wait_for 15 clipboard_is "$secret" || fail "the copied secret is not on the clipboard"
  paste -t TARGETS | grep -x "x-kde-passwordManagerHint" >/dev/null || fail "no password-manager hint among the targets"
  [ "$(paste -t x-kde-passwordManagerHint)" = "secret" ] || fail "the hint's data is not \"secret\""
  [ "$(grep -c "proteção contra captura de tela indisponível: " "$log")" = "1" ] || fail "capture warning not logged once"

  # The link handler: GIO (as browsers and xdg-open ask it) names our entry.
  # Read whole first: with pipefail, grep -q ending early would fail the pipe.
  local handler
  handler=$(gio mime x-scheme-handler/tessary 2>&1)
  grep -q "app.tessary.desktop.desktop" <<<"$handler" || fail "tessary:// has no default handler: $handler"
  grep -qF "Exec=$bin %u" "$XDG_DATA_HOME/applications/app.tessary.desktop.desktop" || fail "the entry's Exec line"

  wait_for 20 has_visible_window || fail "no visible main window"
  local wid
  wid=$(visible_window)
  # The page's web process runs without the engine's optimizing compilers.
  local child web=""
  for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do
    [ "$(cat /proc/"$child"/comm 2>/dev/null)" = WebKitWebProces ] && web=$child
  done
  [ -n "$web" ] || fail "no web process under the program"
  tr '\0' '\n' </proc/"$web"/environ | grep -qx 'JSC_useDFGJIT=false' || fail "the web process runs the optimizing compilers"
  # The allocator settings are the program's alone: its other processes have
  # the user's environment as it was (this start's own tunable, no switch).
  local other
  for other in $(process_tree "$pid"); do
    [ "$other" = "$pid" ] && continue
    tr '\0' '\n' </proc/"$other"/environ | grep -qx 'GLIBC_TUNABLES=glibc.malloc.check=0' ||
      fail "the program's process $(cat /proc/"$other"/comm) lacks the user's GLIBC_TUNABLES"
    tr '\0' '\n' </proc/"$other"/environ | grep -q '^Malloc=' &&
      fail "the program's process $(cat /proc/"$other"/comm) inherited the allocator switch"
  done
  has_icon() { xprop -id "$wid" _NET_WM_ICON 2>/dev/null | grep "Icon (" >/dev/null; }
  wait_for 20 has_icon || fail "the main window has no icon"

  "$closer" "$wid" || fail "cannot send the close request"
  wait_for 15 no_visible_window || fail "closing to the tray did not hide the window"
  sleep 0.5
  kill -0 "$pid" 2>/dev/null || fail "closing with closeToTray on ended the program"

  timeout 20 "$bin" "tessary://unlock" >"$tmp/second.out" 2>&1
  rc=$?
  [ $rc -eq 0 ] || fail "the second start exited with $rc"
  wait_for 15 has_visible_window || fail "the second start did not show the window"
  [ "$(visible_window)" = "$wid" ] || fail "another window came up"
  focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$wid" ]; }
  wait_for 15 focused || fail "the shown window did not get the focus (focus on $(xdotool getwindowfocus))"
  grep -q "link do Tessary recebido" "$log" || fail "the link of the second start was not delivered"

  clipboard_is "$secret" || fail "the secret went before the exit"
  stop_and_expect 0
  clipboard_empty || fail "the secret outlived the program: $(paste)"
  kill "$watcher" && wait "$watcher" 2>/dev/null

  # --- closeToTray off: a copy of another program survives; closing ends the program --
  start notray '{"closeToTray": false, "clipboardClearSeconds": 5}'
  copied || fail "the self-check copy did not happen"
  wait_for 15 clipboard_is "$secret" || fail "the copied secret is not on the clipboard"
  printf 'user text' | xclip -selection clipboard -i -quiet >/dev/null 2>&1 &
  local other=$!
  trap 'kill -KILL $pid $other 2>/dev/null' EXIT
  wait_for 15 clipboard_is "user text" || fail "xclip could not take the clipboard"
  sleep 6  # past the automatic clearing of the program's copy
  clipboard_is "user text" || fail "the automatic clearing removed another program's copy"
  closing_ends "closeToTray off"
  clipboard_is "user text" || fail "the exit cleared another program's copy"
  kill "$other" 2>/dev/null
  wait "$other" 2>/dev/null

  # --- "--minimized" with a tray: hidden at start; the copy clears itself after the delay --
  "$(dirname "$snapshot")/status_notifier_watcher" host >"$tmp/tray-watcher-minimized.out" 2>&1 &
  watcher=$!
  wait_for 10 grep -qsx ready "$tmp/tray-watcher-minimized.out" || fail "the StatusNotifier watcher did not start again"
  # Every window mapped on the screen from here on; a map of a window of our own
  # says the listener is there.
  xev -root -event substructure >"$tmp/minimized-maps.out" 2>&1 &
  maps=$!
  trap 'kill -KILL $pid $watcher $maps 2>/dev/null' EXIT
  listening() { xmessage -timeout 1 listening >/dev/null 2>&1; grep -q MapNotify "$tmp/minimized-maps.out"; }
  wait_for 20 listening || fail "xev saw no window mapped"
  start minimized '{"clipboardClearSeconds": 5}' --minimized
  wait_for 20 grep -q "bandeja do sistema presente: o Tessary começa escondido nela" "$log" || fail "--minimized with a tray: the tray was not found"
  [ -n "$(any_window)" ] || fail "no main window exists"
  no_visible_window || fail "--minimized left the window visible"
  # Hidden from the start, never shown and then hidden (a window manager may be
  # mapping it still when it is shown minimised).
  for w in $(xdotool search --name '^Tessary$' 2>/dev/null); do
    ! grep -A1 MapNotify "$tmp/minimized-maps.out" | grep -q "window $(printf '0x%x' "$w")," ||
      fail "--minimized showed the window before hiding it"
  done
  kill "$maps" 2>/dev/null
  copied || fail "the self-check copy did not happen"
  wait_for 12 clipboard_empty || fail "the copy was not cleared after its delay"
  xdotool key ctrl+alt+n
  wait_for 20 has_visible_window || fail "the global shortcut did not show the hidden window"
  wait_for 20 grep -q 'self-test: {"step":"focus-search","ok":true' "$log" || fail "the page got no focus-search"
  [ "$(grep -c '"step":"focus-search"' "$log")" = "1" ] || fail "one press sent more than one focus-search"
  stop_and_expect 0
  kill "$watcher" && wait "$watcher" 2>/dev/null

  # --- an argument that only resembles the flag is refused and starts nothing ----------
  "$bin" --Minimized >"$tmp/lookalike.out" 2>&1
  rc=$?
  [ $rc -eq 2 ] || fail "--Minimized exited with $rc"
  grep -q "opção desconhecida: --Minimized" "$tmp/lookalike.out" || fail "--Minimized said: $(cat "$tmp/lookalike.out")"

  # --- unlocking through the page: a vault made and locked by the wizard's commands,
  # then a new start on that folder set reaches the unlock screen as the page draws
  # it, and the master password typed into its field opens the vault's frame ------
  scenario=vault start unlock '{}'
  wait_for 60 self_check_ended || fail "the vault was not made in time"
  self_check_passed fresh vault-made done
  stop_and_expect 0
  mv "$log" "$log.vault"
  TESSARY_SELF_TEST=unlock "$bin" >"$tmp/unlock-again.out" 2>&1 &
  pid=$!
  field_focused() { grep -qE 'self-test: \{"step":"(password-field|done|error)"' "$log" 2>/dev/null; }
  wait_for 60 field_focused || fail "the unlock screen's password field was not reached in time"
  self_check_passed unlock-screen password-field
  wait_for 20 has_visible_window || fail "no visible main window on the unlock screen"
  # Real key presses through the X server into the focused field, then Enter.
  xdotool windowfocus --sync "$(visible_window)" || fail "cannot focus the main window"
  xdotool type --delay 20 "$master_password" || fail "cannot type the master password"
  xdotool key Return || fail "cannot press Enter"
  wait_for 60 self_check_ended || fail "the unlock through the page did not finish in time"
  self_check_passed unlock-screen password-field unlocked status-unlocked done
  grep -qF "$master_password" "$log" && fail "the master password reached the log"
  stop_and_expect 0

  # --- the window follows the page's theme: on the same vault, the page set to
  # light and then to dark, the theme's select opened by a real click drops
  # down a list that GTK draws with the dark preference only in the dark theme;
  # each screen is photographed into the output folder --------------------------
  mv "$log" "$log.unlock"
  TESSARY_SELF_TEST=theme "$bin" >"$tmp/theme.out" 2>&1 &
  pid=$!
  wait_for 20 has_visible_window || fail "no visible main window for the theme's select"
  wid=$(visible_window)
  mkdir -p "$out"
  local theme shown=0 where x y page_height window_height shot popup="" before="" luminance click
  number() { sed -nE "s/.*\"$1\":([0-9]+).*/\1/p" <<<"$where"; }
  select_shown() { [ "$(grep -c 'self-test: {"step":"theme-select","ok":true' "$log" 2>/dev/null)" -gt "$shown" ]; }
  # Open once a pop-up window shows, and drawn once two photographs of it agree.
  popup_drawn() {
    before=$popup
    popup=$("$snapshot" "$shot" | grep '^popup ' | head -n1)
    [ -n "$popup" ] && [ "$popup" = "$before" ]
  }
  popup_open() { "$snapshot" "$tmp/opening.png" | grep -q '^popup '; }
  popup_closed() { ! popup_open; }
  for theme in light dark; do
    wait_for 60 select_shown || fail "the theme's select was not shown in the $theme theme in time"
    shown=$((shown + 1))
    where=$(grep -o 'self-test: {"step":"theme-select".*' "$log" | sed -n "${shown}p")
    grep -qF "\"theme\":\"$theme\"" <<<"$where" || fail "the select shown is not the $theme theme's: $where"
    x=$(number x) y=$(number y) page_height=$(number height)
    window_height=$(xdotool getwindowgeometry "$wid" | sed -nE 's/.*Geometry: [0-9]+x([0-9]+).*/\1/p')
    # The page fills the window below whatever the shell draws above it.
    xdotool windowfocus --sync "$wid" || fail "cannot focus the main window"
    shot="$out/desktop-select-$theme.png" popup=""
    # A press the loaded web process drops opens nothing; as a user would, press
    # again, but only while no list is open (a press on an open one closes it).
    for click in 1 2 3; do
      xdotool mousemove --window "$wid" "$x" $((y + window_height - page_height)) click 1 || fail "cannot click the theme's select"
      wait_for 8 popup_open && break
      echo "e2e-desktop: click $click on the $theme theme's select opened no list"
    done
    wait_for 20 popup_drawn || fail "the theme's select did not drop down a list in the $theme theme"
    luminance=${popup##* }
    echo "e2e-desktop: the $theme theme's drop-down ($popup) in $shot"
    if [ "$theme" = dark ]; then
      [ "$luminance" -lt 100 ] || fail "the drop-down is light in the dark theme (mean luminance $luminance of 255; $shot)"
    else
      [ "$luminance" -gt 150 ] || fail "the drop-down is dark in the light theme (mean luminance $luminance of 255; $shot)"
    fi
    xdotool key Escape
    wait_for 10 popup_closed || fail "the drop-down did not close on Escape"
    [ "$theme" = dark ] || xdotool key F9 || fail "cannot tell the page the drop-down was photographed"
  done
  wait_for 30 self_check_ended || fail "the theme's check did not finish in time"
  self_check_passed unlock-screen unlocked theme-light theme-dark theme-select done
  stop_and_expect 0

  # --- an export through the program's save dialog, the path typed into the real
  # GTK dialog: the desktop's recent list never names the file, and what other
  # programs put there stays ------------------------------------------------------
  local recent="$tmp/export/share/recently-used.xbel" exported="$tmp/export/saida/segredo.csv" now
  mkdir -p "$tmp/export/share" "$tmp/export/saida"
  now=$(date -u +%Y-%m-%dT%H:%M:%SZ)
  cat >"$recent" <<XBEL
<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0" xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks" xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info">
  <bookmark href="file:///home/outra/planilha.ods" added="$now" modified="$now" visited="$now">
    <info><metadata owner="http://freedesktop.org"><mime:mime-type type="application/vnd.oasis.opendocument.spreadsheet"/><bookmark:applications><bookmark:application name="planilhas" exec="planilhas %u" modified="$now" count="1"/></bookmark:applications></metadata></info>
  </bookmark>
</xbel>
XBEL
  local seeded
  seeded=$(cat "$recent")
  scenario=export start export '{}'
  wait_for 60 grep -q 'self-test: {"step":"save-dialog"' "$log" || fail "the save dialog was not asked for in time"
  main_window() { xdotool search --onlyvisible --name '^Tessary$' 2>/dev/null | head -n1; }
  dialog_window() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
      [ "$w" != "$(main_window)" ] && { echo "$w"; return 0; }
    done
    return 1
  }
  wait_for 30 dialog_window >/dev/null || fail "no save dialog window"
  local dialog title
  dialog=$(dialog_window)
  # Titled by its purpose, as the page names it, not by the program.
  title=$(xdotool getwindowname "$dialog" 2>/dev/null)
  [ "$title" = "Exportar cofre" ] || fail "the save dialog is titled \"$title\", not by its purpose"
  xdotool windowfocus --sync "$dialog" || fail "cannot focus the save dialog"
  # The name field holds the proposed name, selected: the typed path replaces it.
  xdotool key ctrl+a && xdotool type --delay 20 "$exported" && xdotool key Return || fail "cannot type into the save dialog"
  wait_for 60 self_check_ended || fail "the export did not finish in time"
  self_check_passed vault-open save-dialog save-chosen exported done
  [ -f "$exported" ] || fail "no exported file at $exported"
  # GTK writes the list a moment after the dialog closes; that write is what is checked.
  list_rewritten() { [ "$(cat "$recent" 2>/dev/null)" != "$seeded" ]; }
  wait_for 20 list_rewritten || fail "the recent list was never written after the dialog"
  stop_and_expect 0
  grep -qF "segredo.csv" "$recent" && fail "the export is in the desktop's recent files: $(grep -o 'href="[^"]*"' "$recent" | tr '\n' ' ')"
  grep -qF 'href="file:///home/outra/planilha.ods"' "$recent" || fail "another program's recent entry was lost"
  memory_after_lock
  memory_after_quick_lock
  trap - EXIT
  echo "e2e-desktop: ok"
}

# --- nothing of the vault stays in memory after a lock: the page makes a vault
# with one login, its texts made from a seed it reports, and locks it; on the
# unlock screen the master password is typed, the login opened, and the
# program's processes hold each text (the scan is shown to work); after the
# lock, which ends the page's process, no web process holds any, and the
# program none once WebKit has let go of what its message channel carried ----
memory_after_lock() {
  local scanner seed turned texts web counts
  scanner="$(dirname "$snapshot")/memory_scan"
  scenario=scan start scan '{}'
  wait_for 60 grep -qE 'self-test: \{"step":"(password-field|done|error)"' "$log" ||
    fail "the scanned vault's unlock screen was not reached in time"
  self_check_passed fresh scan-seed locking unlock-screen password-field
  grep -q "cofre bloqueado: pelo usuário" "$log" || fail "the lock wrote no line with its cause"
  grep -q "processo da interface encerrado após o bloqueio" "$log" || fail "the lock did not end the page's process"
  seed=$(grep -o 'self-test: {"step":"scan-seed","ok":true,"value":"[0-9a-f]*"' "$log" | sed -E 's/.*"value":"([0-9a-f]*)"/\1/')
  turned=$(rev <<<"$seed")
  texts=("Mestra $turned fim" "Conta-$turned-nome" "Segredo-$turned-senha")
  wait_for 20 has_visible_window || fail "no visible main window on the scanned vault's unlock screen"
  xdotool windowfocus --sync "$(visible_window)" || fail "cannot focus the main window"
  xdotool type --delay 20 "${texts[0]}" && xdotool key Return || fail "cannot type the master password"
  wait_for 60 grep -qE 'self-test: \{"step":"(item-open|done|error)"' "$log" || fail "the login was not opened in time"
  self_check_passed item-open
  counts=$("$scanner" $(process_tree "$pid") -- "${texts[@]}") || fail "cannot scan the program's memory"
  echo "e2e-desktop: copies in memory with the login open: $(grep -v '^at ' <<<"$counts" | cut -d' ' -f1 | tr '\n' ' ')"
  grep -v '^at ' <<<"$counts" | grep -q '^0 ' && fail "the scan misses a text the page holds: $counts"
  for web in $(process_tree "$pid"); do [ "$(cat /proc/"$web"/comm 2>/dev/null)" = WebKitWebProces ] && break; done
  xdotool key F9 || fail "cannot press F9 for the lock"
  wait_for 30 gone "$web" || fail "the page's web process outlived the lock"
  wait_for 60 self_check_ended || fail "the page did not come back after the lock in time"
  self_check_passed done
  local pages=() child
  for child in $(process_tree "$pid"); do [ "$child" = "$pid" ] || pages+=("$child"); done
  counts=$("$scanner" "${pages[@]}" -- "${texts[@]}") || fail "cannot scan the web processes' memory"
  grep -v '^at ' <<<"$counts" | grep -qv '^0 ' && fail "texts of the vault stay in a web process after the lock: $counts"
  # WebKit's end of the message channel keeps the messages and answers it
  # carried until it drops its script context, some seconds after the last
  # message; what it frees then is filled by free() (shell/launcher.in).
  program_clean() {
    counts=$("$scanner" "$pid" -- "${texts[@]}") || return 1
    ! grep -v '^at ' <<<"$counts" | grep -qv '^0 '
  }
  local since=$SECONDS
  if ! wait_for 60 program_clean; then
    grep '^at ' <<<"$counts" | cut -c1-300 | sed 's/^/  /' >&2
    fail "texts of the vault stay in the program after the lock: $(grep -v '^at ' <<<"$counts" | cut -d' ' -f1 | tr '\n' ' ')"
  fi
  echo "e2e-desktop: the program held no text of the vault $((SECONDS - since)) s after the page came back"
  stop_and_expect 0
  echo "e2e-desktop: nothing of the vault in the program's or the page's processes after the lock"
}

# --- the master password leaves the program with the lock itself: a vault
# made by the wizard's commands is opened by the password typed into the
# unlock screen and locked as soon as its frame shows; once the program has
# logged the lock, a scan that ends within 3 s of it finds no copy of the
# password in the program.
# (WebKit's end of the message channel keeps what it carried for seconds:
# the call comes as bytes the program wipes once read, bridge_world.js) ----
memory_after_quick_lock() {
  local scanner counts locked seed password
  scanner="$(dirname "$snapshot")/memory_scan"
  scenario=quick-lock start quick-lock '{}'
  trap 'kill -KILL $pid 2>/dev/null' EXIT
  wait_for 60 grep -qE 'self-test: \{"step":"(password-field|done|error)"' "$log" ||
    fail "quick lock: the unlock screen's password field was not reached in time"
  self_check_passed fresh scan-seed locking unlock-screen password-field
  # As the page makes it (self_test.js): no script holds it.
  seed=$(grep -o 'self-test: {"step":"scan-seed","ok":true,"value":"[0-9a-f]*"' "$log" | sed -E 's/.*"value":"([0-9a-f]*)"/\1/')
  password="Mestra $(rev <<<"$seed") fim"
  wait_for 20 has_visible_window || fail "quick lock: no visible main window on the unlock screen"
  xdotool windowfocus --sync "$(visible_window)" || fail "cannot focus the main window"
  local locks
  locks=$(grep -c "cofre bloqueado: pelo usuário" "$log")
  xdotool type --delay 20 "$password" && xdotool key Return || fail "cannot type the master password"
  locked_again() { [ "$(grep -c "cofre bloqueado: pelo usuário" "$log")" -gt "$locks" ]; }
  wait_for 60 locked_again || fail "quick lock: the vault did not open and lock in time"
  locked=$SECONDS
  counts=$("$scanner" "$pid" -- "$password") || fail "cannot scan the program's memory"
  local after=$((SECONDS - locked))
  if ! grep -v '^at ' <<<"$counts" | grep -q '^0 '; then
    grep '^at ' <<<"$counts" | cut -c1-300 | sed 's/^/  /' >&2
    fail "the master password stays in the program $after s after a lock right after the unlock"
  fi
  [ "$after" -le 3 ] || fail "quick lock: the scan ended $after s after the lock, not within 3 s"
  wait_for 60 self_check_ended || fail "quick lock: the page did not come back after the lock in time"
  self_check_passed locking done
  echo "e2e-desktop: no copy of the master password in the program $after s after a lock right after the unlock"
  stop_and_expect 0
}

# --- a vault of more items than the reply's size holds lists them all, with
# the answer extension missing, unloadable, or removed while the program runs
# (every lock starts a new web process, which loads it anew or fails to): the
# program, copied into a folder of its own with the extension's folder as
# the case makes it, makes the vault, and after each lock the page opens it
# and reads every item on the list, with no alert; the extension's absence is
# logged once --------------------------------------------------------------
listing_case() {  # listing_case <missing|unloadable|removed>
  local how=$1 dir="$tmp/listing-$1/bin" built=$bin absent
  absent="a extensão de respostas não carregou no processo da interface"
  mkdir -p "$dir"
  cp "$built" "$dir/tessary" || fail "cannot copy the program"
  case $how in
    unloadable) mkdir -p "$dir/web-extensions" && printf 'não é uma biblioteca\n' >"$dir/web-extensions/tessary_answer_extension.so" ;;
    removed) mkdir -p "$dir/web-extensions" && cp "$extension" "$dir/web-extensions/" || fail "cannot copy the extension" ;;
  esac
  bin="$dir/tessary"
  scenario=listing start "listing-$how" '{}'
  bin=$built
  trap 'kill -KILL $pid 2>/dev/null' EXIT
  listed() { grep -qE "self-test: \{\"step\":\"(listed-$1|done|error)\"" "$log" 2>/dev/null; }
  wait_for 180 listed 1 || fail "$how: the vault was not made and opened again in time"
  self_check_passed fresh items-made locking unlock-screen listed-1
  if [ "$how" = removed ]; then
    grep -qF "$absent" "$log" && fail "removed: the extension's absence was logged while it was loaded"
    rm "$dir/web-extensions/tessary_answer_extension.so"
  fi
  wait_for 20 has_visible_window || fail "$how: no visible main window"
  xdotool windowfocus --sync "$(visible_window)" && xdotool key F9 || fail "cannot press F9 for the lock"
  wait_for 90 listed 2 || fail "$how: the vault was not opened again after the lock in time"
  self_check_passed listed-1 listed-2
  [ "$(grep -cF "$absent" "$log")" = 1 ] || fail "$how: the extension's absence was not logged once: $(grep -cF "$absent" "$log")"
  stop_and_expect 0
  trap - EXIT
  echo "e2e-desktop: every item listed with the answer extension $how"
}

listing() {
  export XDG_RUNTIME_DIR="$tmp/run-listing" NO_AT_BRIDGE=1 GDK_BACKEND=x11
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  local how
  for how in missing unloadable removed; do listing_case "$how"; done
}

# The program of a package unpacked into a temporary root (scripts/package.sh
# --check): a vault made through the page's wizard commands, the window with
# its icon (photographed into the output folder), the link entry naming the
# unpacked program, and the tray's icons taken from the package's own folder.
unpacked() {
  scenario=vault start package '{}'
  trap 'kill -KILL $pid 2>/dev/null' EXIT
  wait_for 60 self_check_ended || fail "the unpacked program's vault was not made in time"
  self_check_passed fresh vault-made done
  wait_for 20 has_visible_window || fail "the unpacked program shows no window"
  local wid
  wid=$(visible_window)
  has_icon() { xprop -id "$wid" _NET_WM_ICON 2>/dev/null | grep "Icon (" >/dev/null; }
  wait_for 20 has_icon || fail "the unpacked program's window has no icon"
  grep -qF "Exec=$bin %u" "$XDG_DATA_HOME/applications/app.tessary.desktop.desktop" ||
    fail "the link entry does not start the unpacked program"
  grep -qF "ícones da bandeja em $package_root/usr/share/icons" "$log" || fail "the tray's icons are not the package's"
  mkdir -p "$out"
  "$snapshot" "$out/package-window.png" >/dev/null || fail "cannot photograph the screen"
  stop_and_expect 0
  trap - EXIT
  echo "e2e-desktop: the unpacked package's program ok ($out/package-window.png)"
}

# --- closing the window follows the desktop's tray, and a start from the menu
# entry is clean. Under openbox: with no tray at all,
# closing the window ends the program and "--minimized" starts the window
# minimised, not hidden where nothing brings it back; then a panel with an XEmbed tray and
# a 24 px strut (trayer) comes up while nothing runs, the program is started
# from its menu entry by gtk-launch as a desktop's menu does, logs no error
# (GTK's criticals reach the log as errors), hides to that tray on close and
# comes back where it was with Ctrl+Alt+N; last, with the panel gone and a
# StatusNotifier host in its place, closing hides, and once that host has
# gone too, the hidden window comes back and closing ends the program --------
trays() {
  export XDG_RUNTIME_DIR="$tmp/run-trays" NO_AT_BRIDGE=1 GDK_BACKEND=x11
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  local wm panel="" watcher=""
  openbox --sm-disable >"$tmp/trays-openbox.out" 2>&1 &
  wm=$!
  trap 'kill -KILL $pid $wm $panel $watcher 2>/dev/null' EXIT
  managing() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
  wait_for 20 managing || fail "openbox did not start: $(cat "$tmp/trays-openbox.out")"
  # The page drawn in the main window: GTK's start-up windows, titled alike, have gone by then.
  page_drawn() { grep -q 'self-test: {"step":"mounted","ok":true' "$log" 2>/dev/null; }
  closes_to_nothing() {  # closes_to_nothing <case>: closing ends the program, and the log says why
    wait_for 30 page_drawn || fail "$1: the page was not drawn in time"
    closing_ends "$1"
    grep -q "nenhuma bandeja no sistema: fechar a janela encerra o Tessary" "$log" || fail "$1: the log does not say why it ended"
  }

  start bare '{"closeToTray": true}'
  closes_to_nothing "no tray"
  echo "e2e-desktop: with no tray, closing the window ends the program"

  # Started as the session's autostart starts it, with no tray to hide in: minimised, not lost.
  iconic_window() {
    local w
    for w in $(xdotool search --name '^Tessary$' 2>/dev/null); do
      xprop -id "$w" WM_STATE 2>/dev/null | grep -q "window state: Iconic" && { echo "$w"; return 0; }
    done
    return 1
  }
  start minimized-bare '{"closeToTray": true}' --minimized
  wait_for 30 iconic_window >/dev/null || fail "with no tray, --minimized did not start the window minimised"
  grep -q "nenhuma bandeja no sistema: o Tessary começa minimizado, não escondido" "$log" || fail "--minimized with no tray: the log does not say so"
  xdotool windowactivate "$(iconic_window)" || fail "cannot bring the minimised window back"
  closes_to_nothing "--minimized with no tray"
  echo "e2e-desktop: with no tray, --minimized starts the window minimised, and it is brought back"

  trayer --edge bottom --heighttype pixel --height 24 --widthtype percent --width 100 \
    --SetDockType true --SetPartialStrut true >"$tmp/trayer.out" 2>&1 &
  panel=$!
  local screen_width screen_height
  read -r screen_width screen_height <<<"$(xdotool getdisplaygeometry)"
  strut_applied() { xprop -root _NET_WORKAREA 2>/dev/null | grep -q "0, 0, $screen_width, $((screen_height - 24))"; }
  wait_for 20 strut_applied || fail "the panel's strut did not shrink the work area: $(xprop -root _NET_WORKAREA)"
  menu_start menu '{"closeToTray": true}'
  wait_for 60 self_check_ended || fail "started from the menu: the self-check did not finish in time"
  self_check_passed bridge done
  local wid before after
  wid=$(visible_window)
  before=$(xdotool getwindowgeometry "$wid" | grep -E 'Position|Geometry')
  # The program's icon on the panel: a left click on it shows the hidden window.
  wait_for 20 tray_icon >/dev/null || fail "the program shows no icon on the panel's tray"
  "$closer" "$wid" || fail "cannot send the close request"
  wait_for 15 no_visible_window || fail "with a tray on the panel, closing did not hide the window"
  gone "$pid" && fail "with a tray on the panel, closing ended the program"
  xdotool mousemove --window "$(tray_icon)" 4 4 click 1 || fail "cannot click the tray icon"
  wait_for 20 has_visible_window || fail "a click on the tray icon did not show the window"
  "$closer" "$wid" || fail "cannot send the close request"
  wait_for 15 no_visible_window || fail "with a tray on the panel, closing again did not hide the window"
  xdotool key ctrl+alt+n
  wait_for 20 has_visible_window || fail "Ctrl+Alt+N did not bring the window back from the tray"
  shown_where_it_was() { after=$(xdotool getwindowgeometry "$(visible_window)" | grep -E 'Position|Geometry'); [ "$after" = "$before" ]; }
  wait_for 10 shown_where_it_was || fail "the window came back elsewhere: $(tr '\n' ' ' <<<"$before") then $(tr '\n' ' ' <<<"$after")"
  kill -TERM "$pid"
  wait_for 15 gone "$pid" || fail "the program started from the menu did not end on SIGTERM"
  local errors
  errors=$(grep -E '^[^ ]+ +(ERROR|CRITICAL) ' "$log" || true)
  [ -z "$errors" ] || fail "a start from the menu under openbox with a panel logged errors: $errors"
  echo "e2e-desktop: started from the menu under openbox with a panel: no error, hidden to its tray, back where it was"
  kill "$panel" && wait "$panel" 2>/dev/null
  panel=""

  "$watcher_double" host >"$tmp/watcher.out" 2>&1 &
  watcher=$!
  wait_for 10 grep -qsx ready "$tmp/watcher.out" || fail "the StatusNotifier watcher did not start: $(cat "$tmp/watcher.out")"
  start notifier '{"closeToTray": true}'
  wait_for 20 grep -q '^item ' "$tmp/watcher.out" || fail "the tray icon did not register with the StatusNotifier watcher"
  wait_for 30 page_drawn || fail "with a StatusNotifier host: the page was not drawn in time"
  wait_for 20 has_visible_window || fail "with a StatusNotifier host: no window shown"
  "$closer" "$(visible_window)" || fail "cannot send the close request"
  wait_for 15 no_visible_window || fail "with a StatusNotifier host, closing did not hide the window"
  gone "$pid" && fail "with a StatusNotifier host, closing ended the program"
  # The host goes while the window waits in it: the window comes back by itself.
  kill "$watcher" && wait "$watcher" 2>/dev/null
  watcher=""
  wait_for 20 has_visible_window || fail "the window hidden to a tray that went away did not come back"
  grep -q "a bandeja do sistema sumiu: a janela do Tessary volta a aparecer" "$log" || fail "the log does not say why the window came back"
  closes_to_nothing "the host gone"
  echo "e2e-desktop: closing hides to a StatusNotifier host; once it has gone, the window comes back and closing ends the program"
  kill "$wm" 2>/dev/null
  trap - EXIT
}

# menu_start <name> <config json>: as start, through the program's menu entry
# (the package's entry, run by gtk-launch with a startup notification); $pid
# is then the program's, known from its window.
menu_start() {
  local name=$1 config=$2 entry
  export XDG_DATA_HOME="$tmp/$name/share" XDG_CONFIG_HOME="$tmp/$name/config" XDG_CACHE_HOME="$tmp/$name/cache"
  mkdir -p "$XDG_DATA_HOME/app.tessary.desktop" "$XDG_DATA_HOME/applications"
  printf '%s\n' "$config" >"$XDG_DATA_HOME/app.tessary.desktop/config.json"
  log="$XDG_DATA_HOME/app.tessary.desktop/logs/tessary.log"
  # The installed package's entry when this is its program, else the build's
  # copy of it, made to start this program, under the same name in the home.
  entry=/usr/share/applications/app.tessary.desktop
  if [ "$bin" != /usr/bin/tessary ] || [ ! -f "$entry" ]; then
    entry="$(dirname "$bin")/package/app.tessary.desktop"
    [ -f "$entry" ] || fail "no menu entry at $entry"
    sed "s|^Exec=tessary |Exec=$bin |" "$entry" >"$XDG_DATA_HOME/applications/app.tessary.desktop"
  fi
  echo "e2e-desktop: $name: started by gtk-launch from $entry"
  TESSARY_SELF_TEST=1 gtk-launch app.tessary.desktop >"$tmp/$name.out" 2>&1 || fail "gtk-launch: $(cat "$tmp/$name.out")"
  # Looked up again each time: a start-up window GTK drops can be found first.
  window_process() { pid=$(xdotool getwindowpid "$(visible_window)" 2>/dev/null) && [ -n "$pid" ]; }
  wait_for 20 window_process || fail "$name: the program started from its menu entry shows no window naming its process"
  wait_for 45 grep -q "proteção contra captura de tela indisponível: " "$log" 2>/dev/null || fail "$name: setup did not run"
}

if [ "${1:-}" = "--trays" ]; then
  bin=$2 tmp=$3 closer=$4 watcher_double=$5
  trays
  exit $?
fi

if [ "${1:-}" = "--unpacked-inner" ]; then
  bin=$2 snapshot=$3 out=$4 tmp=$5 package_root=$6
  unpacked
  exit $?
fi

#   scripts/e2e-desktop.sh --unpacked <package root> <x11_snapshot> <output folder>
if [ "${1:-}" = "--unpacked" ]; then
  package_root=$(readlink -f "${2:?missing the package root}")
  snapshot=$(readlink -f "${3:?missing x11_snapshot}")
  out=$(readlink -f "${4:?missing the output folder}")
  [ -x "$package_root/usr/bin/tessary" ] || { echo "e2e-desktop: no program in $package_root" >&2; exit 1; }
  tmp=$(mktemp -d /tmp/tessary-e2e-package.XXXXXX)
  trap 'rm -rf "$tmp"' EXIT
  XVFB_SESSION_TIMEOUT=150 bash "$(dirname "$0")/xvfb-session.sh" bash "$0" --unpacked-inner \
    "$package_root/usr/bin/tessary" "$snapshot" "$out" "$tmp" "$package_root"
  exit $?
fi

# The window's size as X reports it, "W H".
window_size() { xdotool getwindowgeometry "$1" | sed -nE 's/.*Geometry: ([0-9]+)x([0-9]+).*/\1 \2/p'; }
# The smallest size the window lets itself be made, "W H".
window_minimum() { xprop -id "$1" WM_NORMAL_HINTS | sed -nE 's/.*minimum size: ([0-9]+) by ([0-9]+).*/\1 \2/p'; }
# What a window manager's frame adds at most (a title bar of 25 px and borders).
frame_width=8 frame_height=25
# The window and its minimum fit the work area with a frame around them. The
# window is looked up again each time: while GTK makes and drops its start-up
# windows, a search can come back empty just after one found it.
fits_work_area() {
  local wid w h mw mh
  wid=$(visible_window)
  [ -n "$wid" ] || return 1
  read -r w h <<<"$(window_size "$wid")"
  read -r mw mh <<<"$(window_minimum "$wid")"
  [ -n "$w" ] && [ -n "$mh" ] && [ $((w + frame_width)) -le "$area_width" ] && [ $((h + frame_height)) -le "$area_height" ] &&
    [ $((mw + frame_width)) -le "$area_width" ] && [ $((mh + frame_height)) -le "$area_height" ]
}

# On a 1280x720 screen whose panel leaves a work area of 1280x672, the first
# window and its minimum fit the work area with a frame (their defaults are
# larger). Then, on the wizard's local vault form in that window, the first
# Tab presses into "Confirme a senha mestra", below the fold, leave it whole
# and clear of the form's sticky action row.
small_screen() {
  export XDG_RUNTIME_DIR="$tmp/run-small" NO_AT_BRIDGE=1 GDK_BACKEND=x11
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  area_width=1280 area_height=672
  "$work_area" 0 0 "$area_width" "$area_height" >"$tmp/work-area.out" 2>&1 &
  local panel=$!
  trap 'kill -KILL $panel 2>/dev/null' EXIT
  wait_for 10 grep -qx ready "$tmp/work-area.out" || fail "the work area could not be announced: $(cat "$tmp/work-area.out")"
  scenario=focus start small '{}'
  trap 'kill -KILL $pid $panel 2>/dev/null' EXIT
  wait_for 20 has_visible_window || fail "small screen: no window shown"
  local size minimum wid
  wait_for 10 fits_work_area ||
    fail "the first window is $(window_size "$(visible_window)" | tr ' ' x), at least $(window_minimum "$(visible_window)" | tr ' ' x), in a ${area_width}x${area_height} work area"
  # Read while the window is there: after the stop its id names nothing.
  wid=$(visible_window)
  size=$(window_size "$wid" | tr ' ' x) minimum=$(window_minimum "$wid" | tr ' ' x)
  echo "e2e-desktop: the first window fits a ${area_width}x${area_height} work area ($size, at least $minimum)"

  wait_for 60 grep -q 'self-test: {"step":"focus-start"' "$log" || fail "the wizard's vault form was not reached in time"
  self_check_passed focus-start
  grep -q 'self-test: {"step":"focus-start".*"below":true' "$log" || fail "the confirmation field is not below the fold: $(grep focus-start "$log")"
  xdotool windowfocus --sync "$wid" || fail "cannot focus the main window"
  local press stops
  stops() { grep -c 'self-test: {"step":"focus-stop"' "$log"; }
  more_stops() { [ "$(stops)" -gt "$1" ]; }
  # Tab until the focus reaches the confirmation, then no further: the page reads where it stands.
  for press in 1 2 3 4 5 6; do
    grep -q 'self-test: {"step":"focus-stop","ok":true,"value":{"target":true' "$log" && break
    local before
    before=$(stops)
    xdotool key Tab || fail "cannot press Tab"
    wait_for 10 more_stops "$before" || fail "Tab press $press moved the focus nowhere"
  done
  wait_for 20 self_check_ended || fail "the focus check did not finish in time"
  self_check_passed focus-start focus-clear done
  echo "e2e-desktop: the first Tab into the confirmation leaves it clear ($(grep -o '"step":"focus-clear".*' "$log"))"
  stop_and_expect 0
  kill "$panel" 2>/dev/null
  trap - EXIT
}

# Under a window manager (openbox), as on a desktop: the window shows, the
# self-check passes, and the start logs no error (GTK's criticals reach the
# log as errors) when nothing is wrong.
# under_openbox <name>: a runtime folder of the name's own and openbox managing
# the screen, its process in $wm.
under_openbox() {
  export XDG_RUNTIME_DIR="$tmp/run-$1" NO_AT_BRIDGE=1 GDK_BACKEND=x11
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  openbox --sm-disable >"$tmp/openbox-$1.out" 2>&1 &
  wm=$!
  managing() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
  wait_for 20 managing || fail "openbox did not start: $(cat "$tmp/openbox-$1.out")"
}

managed() {
  local wm
  under_openbox managed
  start managed '{}'
  trap 'kill -KILL $pid $wm 2>/dev/null' EXIT
  wait_for 20 has_visible_window || fail "under a window manager: no window shown"
  wait_for 60 self_check_ended || fail "under a window manager: the self-check did not finish in time"
  self_check_passed bridge done
  stop_and_expect 0
  kill "$wm" 2>/dev/null
  trap - EXIT
  local errors
  errors=$(grep -E '^[^ ]+ +(ERROR|CRITICAL) ' "$log" || true)
  [ -z "$errors" ] || fail "a start under a window manager logged errors: $errors"
  echo "e2e-desktop: a start under openbox logs no error"
}

# --- the window's room, under openbox on a 1280x696 screen (a window of about
# 1280x648 inside its frame): on the wizard's local vault form the page reaches
# the window's bottom and the sticky "Criar cofre" row stands whole on its
# scroller's foot; after a lock, "Adicionar cofre" on the unlock screen, its
# card "Só neste computador" clicked through the X server, keeps its place and
# shows its first field whole. Each screen is photographed into the output folder.
room_in_window() {
  local wm
  under_openbox room
  scenario=room start room '{}'
  trap 'kill -KILL $pid $wm 2>/dev/null' EXIT
  wait_for 20 has_visible_window || fail "room: no window shown"
  wait_for 60 grep -q 'self-test: {"step":"room-wizard"' "$log" || fail "room: the wizard's vault form was not reached in time"
  mkdir -p "$out"
  "$snapshot" "$out/room-wizard.png" >/dev/null || fail "cannot photograph the screen"
  grep -q 'self-test: {"step":"room-wizard","ok":true' "$log" ||
    fail "the wizard keeps a band or cuts its action row: $(grep -o '"step":"room-wizard".*' "$log") ($out/room-wizard.png)"
  echo "e2e-desktop: the wizard reaches the window's bottom, its row whole ($(grep -o '"step":"room-wizard".*' "$log"))"
  local wid
  wid=$(visible_window)
  xdotool windowfocus --sync "$wid" && xdotool key F9 || fail "cannot tell the page the wizard was photographed"
  wait_for 60 grep -q 'self-test: {"step":"room-card"' "$log" || fail "room: Adicionar cofre was not reached in time"
  # The page's pixels start below whatever the shell draws at the window's top.
  local where x y page_height window_height
  where=$(grep -o 'self-test: {"step":"room-card".*' "$log" | head -n1)
  x=$(sed -nE 's/.*"x":([0-9]+).*/\1/p' <<<"$where") y=$(sed -nE 's/.*"y":([0-9]+).*/\1/p' <<<"$where")
  page_height=$(sed -nE 's/.*"height":([0-9]+).*/\1/p' <<<"$where")
  wid=$(visible_window)
  window_height=$(window_size "$wid" | cut -d' ' -f2)
  xdotool windowfocus --sync "$wid" || fail "cannot focus the main window"
  xdotool mousemove --window "$wid" "$x" $((y + window_height - page_height)) click 1 || fail "cannot click the local vault's card"
  wait_for 40 grep -q 'self-test: {"step":"room-dialog"' "$log" || fail "room: the card's click showed no form in time"
  "$snapshot" "$out/room-add-vault.png" >/dev/null || fail "cannot photograph the screen"
  grep -q 'self-test: {"step":"room-dialog","ok":true' "$log" ||
    fail "Adicionar cofre moved or hid its first field: $(grep -o '"step":"room-dialog".*' "$log") ($out/room-add-vault.png)"
  xdotool key F9 || fail "cannot tell the page the dialog was photographed"
  wait_for 20 self_check_ended || fail "room: the check did not finish in time"
  self_check_passed room-wizard room-card room-dialog done
  echo "e2e-desktop: Adicionar cofre keeps its place and shows its first field ($(grep -o '"step":"room-dialog".*' "$log"))"
  stop_and_expect 0
  kill "$wm" 2>/dev/null
  trap - EXIT
}

if [ "${1:-}" = "--room" ]; then
  bin=$2 tmp=$3 snapshot=$4 out=$5
  room_in_window
  exit $?
fi
if [ "${1:-}" = "--managed" ]; then
  bin=$2 tmp=$3
  managed
  exit $?
fi
# The large answers' ways without the answer extension:
#   scripts/e2e-desktop.sh --listing <tessary>
if [ "${1:-}" = "--listing-inner" ]; then
  bin=$2 extension=$3 tmp=$4
  listing
  exit $?
fi
if [ "${1:-}" = "--listing" ]; then
  tmp=$(mktemp -d /tmp/tessary-e2e-listing.XXXXXX)
  trap 'rm -rf "$tmp"' EXIT
  built=$(readlink -f "${2:?missing the program}")
  XVFB_SESSION_TIMEOUT=500 bash "$(dirname "$0")/xvfb-session.sh" bash "$0" --listing-inner "$built" \
    "$(dirname "$built")/web-extensions/tessary_answer_extension.so" "$tmp"
  exit $?
fi
if [ "${1:-}" = "--inner" ]; then
  bin=$2 tests=$3 closer=$4 snapshot=$5 out=$6 tmp=$7
  inner
  exit $?
fi
# Only the memory scan around a lock, for looking at what it finds:
#   scripts/e2e-desktop.sh --scan-only <tessary> <x11_snapshot>
if [ "${1:-}" = "--scan-inner" ]; then
  bin=$2 snapshot=$3 tmp=$4
  export XDG_RUNTIME_DIR="$tmp/run" NO_AT_BRIDGE=1 GDK_BACKEND=x11
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  memory_after_lock && memory_after_quick_lock
  exit $?
fi
if [ "${1:-}" = "--scan-only" ]; then
  tmp=$(mktemp -d /tmp/tessary-e2e-desktop.XXXXXX)
  trap 'rm -rf "$tmp"' EXIT
  XVFB_SESSION_TIMEOUT=200 bash "$(dirname "$0")/xvfb-session.sh" bash "$0" --scan-inner "$(readlink -f "$2")" "$(readlink -f "$3")" "$tmp"
  exit $?
fi
if [ "${1:-}" = "--small" ]; then
  bin=$2 tmp=$3 work_area=$4
  small_screen
  exit $?
fi

bin=$(readlink -f "${1:?usage: e2e-desktop.sh <tessary> <tessary_desktop_tests> <x11_close_window> <x11_snapshot> <output folder>}")
tests=$(readlink -f "${2:?missing tessary_desktop_tests}")
closer=$(readlink -f "${3:?missing x11_close_window}")
snapshot=$(readlink -f "${4:?missing x11_snapshot}")
out=$(readlink -f "${5:?missing the output folder}")
work_area=$(readlink -f "${6:?missing x11_work_area}")
for f in "$bin" "$tests" "$closer" "$snapshot" "$work_area"; do [ -x "$f" ] || { echo "e2e-desktop: no executable at $f" >&2; exit 1; }; done
for tool in Xvfb xclip xdotool xprop gio dbus-run-session openbox trayer gtk-launch; do
  command -v "$tool" >/dev/null || { echo "e2e-desktop: $tool missing (scripts/setup-deps.sh)" >&2; exit 1; }
done
tmp=$(mktemp -d /tmp/tessary-e2e-desktop.XXXXXX)
trap 'rm -rf "$tmp"' EXIT

# A private X server and session bus around the run.
XVFB_SESSION_TIMEOUT=420 bash "$(dirname "$0")/xvfb-session.sh" bash "$0" --inner "$bin" "$tests" "$closer" "$snapshot" "$out" "$tmp" || exit 1
# The trays' cases and the start from the menu, on a laptop's screen and a large one.
for screen in 1280x720 1920x1080; do
  XVFB_SCREEN=${screen}x24 XVFB_SESSION_TIMEOUT=200 bash "$(dirname "$0")/xvfb-session.sh" bash "$0" --trays "$bin" "$tmp/$screen" \
    "$closer" "$(dirname "$snapshot")/status_notifier_watcher" || exit 1
done
XVFB_SCREEN=1280x720x24 XVFB_SESSION_TIMEOUT=100 bash "$(dirname "$0")/xvfb-session.sh" bash "$0" --small "$bin" "$tmp" "$work_area" || exit 1
XVFB_SESSION_TIMEOUT=100 bash "$(dirname "$0")/xvfb-session.sh" bash "$0" --managed "$bin" "$tmp" || exit 1
XVFB_SCREEN=1280x696x24 XVFB_SESSION_TIMEOUT=150 bash "$(dirname "$0")/xvfb-session.sh" bash "$0" --room "$bin" "$tmp" "$snapshot" "$out"
