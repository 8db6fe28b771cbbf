#!/usr/bin/env bash
# Fails when a file includes a header it must not see:
#  - a layer includes only its own and lower layers, lowest first:
#    crypto <- store/models <- store <- api <- vault (with vault/transfer) <- sync | clients <- app <- app/commands <- the program entry
#    (app/shell/main.cpp, app/shell/program_main.cpp); the engine (sync) and the other servers' clients (clients) are siblings: neither includes
#    the other;
#  - a layer's tests/ folder may also include lower layers' tests and tests/support;
#    tests/support, bench and fuzz may include anything below app/commands; bench may include app/commands too
#    (benchmarks time commands as the page calls them);
#  - test code (any tests/ folder, tests/support) is never included by the program's own code;
#  - the store's SQL layer (store/sql/, store/detail/) is private to store/ (and bench/, and the store's shared test-database fixture
#    tests/support/test_db.cpp, which makes fresh schemas through direct connections).
# Includes are written from the repository root; "../" in an include is refused as well.
# app/commands/ keeps only the dispatcher's own files (dispatcher, args, command table) at its root: every
# command module lives in its feature's folder.
set -euo pipefail
cd "$(dirname "$0")/.."

loose=$(git ls-files -- 'app/commands/*.h' 'app/commands/*.cpp' |
  grep -vE '^app/commands/[^/]+/|^app/commands/(dispatcher|args|command_table)\.(h|cpp)$' || true)
if [ -n "$loose" ]; then
  printf '%s: a command module belongs in its feature folder of app/commands/\n' $loose
  echo "layer check failed: files at the root of app/commands/" >&2
  exit 1
fi

git grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' -- \
    '*.h' '*.hpp' '*.cpp' '*.cc' ':!ui/' |
awk '
  # Rank of a path (a source file or an include), -1 when it is not one of ours.
  function rank(p) {
    # The program entry, the bench variant included, wires the commands into the shell.
    if (p == "app/shell/main.cpp" || p == "app/shell/program_main.cpp") return 8
    if (p ~ /^app\/commands\//) return 7
    if (p ~ /^app\//) return 6
    if (p ~ /^api\//) return 3
    if (p ~ /^(sync|clients)\//) return 5
    if (p ~ /^vault\//) return 4
    if (p ~ /^store\/models\//) return 1
    if (p ~ /^store\//) return 2
    if (p ~ /^crypto\//) return 0
    return -1
  }
  function is_test(p) { return p ~ /(^|\/)tests\// }
  # tests/support, bench and fuzz: anything below app/commands.
  function is_tool(p) { return p ~ /^(tests\/support|bench|fuzz)\// }
  function report(msg) { printf "%s:%s: %s\n", file, line, msg; bad++ }
  {
    file = $0; sub(/:.*/, "", file)
    rest = substr($0, length(file) + 2)
    line = rest; sub(/:.*/, "", line)
    inc = rest; sub(/^[^:]*:/, "", inc)
    if (!match(inc, /["<][^">]+[">]/)) next
    inc = substr(inc, RSTART + 1, RLENGTH - 2)
    if (inc ~ /(^|\/)\.\.\//) { report("includes \"" inc "\": write includes from the repository root"); next }

    top = inc; sub(/\/.*/, "", top)
    if (top !~ /^(crypto|store|api|sync|clients|vault|app|tests|bench|fuzz)$/ || inc !~ /\//) next   # not ours

    fr = rank(file); ir = rank(inc)
    if (inc ~ /^(store\/sql|store\/detail)\// && file !~ /^(store|bench)\// && file != "tests/support/test_db.cpp") {
      report("includes \"" inc "\": the SQL layer is private to store/")
      next
    }
    if ((is_test(inc) || inc ~ /^tests\/support\//) && !is_test(file) && !is_tool(file)) {
      report("includes test code \"" inc "\"")
      next
    }
    if (inc ~ /^(bench|fuzz)\// && top != substr(file, 1, length(top)) ) {
      report("includes \"" inc "\" of another tool folder")
      next
    }
    if (is_tool(file)) {
      if (ir == 7 && file ~ /^bench\//) next
      if (ir >= 7) report("includes \"" inc "\" (app/commands is above tests/support and fuzz)")
      next
    }
    if (fr < 0) next   # a file outside the layers (for example a build tool)
    if (ir > fr) report("includes \"" inc "\" of a higher layer")
    else if (ir == 5 && fr == 5 && substr(inc, 1, 5) != substr(file, 1, 5))
      report("includes \"" inc "\": sync/ and clients/ are siblings")
  }
  END { exit bad > 0 }
' || { echo "layer check failed: the includes above cross a layer boundary" >&2; exit 1; }

# Inside app/, the folders form no loop: when two folders need each other, one of them owns what both need.
git grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"app/[^/"]+/' -- 'app/*/*' ':!app/commands/' ':!*tests/*' |
awk '
  {
    file = $0; sub(/:.*/, "", file)
    if (!match($0, /"app\/[^"\/]+\//)) next
    to = substr($0, RSTART + 5, RLENGTH - 6)
    split(file, part, "/"); from = part[2]
    if (from != to && !((from, to) in edge)) { edge[from, to] = 1; out[from] = out[from] " " to }
  }
  function visit(node, path,   n, next_nodes, i) {
    if (state[node] == 1) { loop = path " -> " node; return 1 }
    if (state[node] == 2) return 0
    state[node] = 1
    n = split(out[node], next_nodes, " ")
    for (i = 1; i <= n; i++) if (visit(next_nodes[i], path == "" ? node : path " -> " node)) return 1
    state[node] = 2
    return 0
  }
  END {
    for (node in out) if (visit(node, "")) { printf "app/ folders include each other: %s\n", loop; exit 1 }
  }
' || { echo "layer check failed: a loop of folders in app/" >&2; exit 1; }
