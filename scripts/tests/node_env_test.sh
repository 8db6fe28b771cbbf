#!/usr/bin/env bash
# scripts/node-env.sh against stub `node` and `npm` binaries on a PATH of the
# test's own: which versions pass, which node is taken, and the install step.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=check.sh
source "$here/check.sh"
export TESSARY_NODE_PREFIX="$work/prefix"
# shellcheck source=../node-env.sh
source "$here/../node-env.sh"

# A folder holding a `node` that prints VERSION.
stub_node() {
  local dir="$work/$1"
  mkdir -p "$dir"
  printf '#!/bin/bash\necho %s\n' "$2" > "$dir/node"
  chmod +x "$dir/node"
  echo "$dir"
}

# The tools the functions call besides the stubs.
tools="$work/tools"
mkdir -p "$tools"
ln -s "$(type -P mkdir)" "$tools/mkdir"

while read -r version verdict; do
  [ "$version" = "''" ] && version=""
  if [ "$verdict" = yes ]; then
    check "accepts $version" tessary_node_accepts "$version"
  else
    check "refuses $version" eval '! tessary_node_accepts "$version"'
  fi
done <<'EOF'
v18.20.4 no
v20.18.1 no
v20.19.0 yes
v20.20.2 yes
v21.7.3 no
v22.11.0 no
v22.12.0 yes
v24.1.0 yes
v100.0.0 yes
v08.1.0 no
20.19.0 no
v20.19 no
v20.19.0-rc.1 no
garbage no
'' no
EOF

old=$(stub_node old v18.20.4)
new=$(stub_node new v20.19.0)
broken=$(stub_node broken "")

# An old node first on PATH is reported and passed over for a later one.
found=$(PATH="$old:$new:$tools" tessary_node_find 2> "$work/err")
check "takes the accepted node after an old one" test "$found" = "$new"
check "names the old node it passed over" grep -q "v18.20.4 at $old/node" "$work/err"
found=$(PATH="$broken:$new:$tools" tessary_node_find 2> /dev/null)
check "passes over a node without a version" test "$found" = "$new"

# With only old ones, none is found, and the command form says so.
check "finds none among old ones" eval '! PATH="$old:$broken:$tools" tessary_node_find 2> /dev/null'
PATH="$old:$tools" "$BASH" "$here/../node-env.sh" > "$work/out" 2> "$work/err"
check "the command form fails without one" test $? = 1
check "the command form prints no folder" test ! -s "$work/out"

# tessary_node_use puts the accepted one first.
first=$(PATH="$old:$new:$tools" && tessary_node_use 2> /dev/null && type -P node)
check "use puts the accepted node first" test "$first" = "$new/node"
check "use fails with only an old node" eval '! (PATH="$old:$tools" && tessary_node_use 2> /dev/null)'

# ensure installs the registry's node into the prefix through npm, then uses it.
npm_dir="$work/npm"
mkdir -p "$npm_dir"
cat > "$npm_dir/npm" << EOF
#!/bin/bash
echo "\$*" >> "$work/npm-calls"
bin="$TESSARY_NODE_PREFIX/node_modules/.bin"
/bin/mkdir -p "\$bin"
printf '#!/bin/bash\necho v22.22.2\n' > "\$bin/node"
/bin/chmod +x "\$bin/node"
EOF
chmod +x "$npm_dir/npm"
(PATH="$old:$npm_dir:$tools" && tessary_node_ensure > /dev/null 2>&1)
check "ensure succeeds with only an old node" test $? = 0
check "ensure asks npm for the registry's node" grep -q -- "install --prefix $TESSARY_NODE_PREFIX .*node@22\." "$work/npm-calls"
found=$(PATH="$old:$tools" tessary_node_find 2> /dev/null)
check "the installed node is found after old ones" test "$found" = "$TESSARY_NODE_PREFIX/node_modules/.bin"
(PATH="$old:$npm_dir:$tools" && tessary_node_ensure > /dev/null 2>&1)
check "ensure installs once" test "$(wc -l < "$work/npm-calls")" = 1
rm -rf "$TESSARY_NODE_PREFIX"
check "ensure fails without npm" eval '! (PATH="$old:$tools" && tessary_node_ensure > /dev/null 2>&1)'

check_summary
