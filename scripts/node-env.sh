# shellcheck shell=bash
# The Node.js the interface build accepts (its build tool, Vite, needs
# ^20.19 or >= 22.12). Sourced by the scripts:
#   tessary_node_find     prints the folder of the first accepted `node`: each one
#                         on PATH in turn, then the project's own; an older one is
#                         reported on stderr and passed over
#   tessary_node_use      puts that folder first on PATH (its npm with it)
#   tessary_node_ensure   installs the project's own from the npm registry when
#                         none is accepted (scripts/setup-deps.sh)
# Run as `bash scripts/node-env.sh`, it prints what tessary_node_find prints
# (the build's npm call uses it), or why there is none and exits 1.
#
# The project's own Node lives under TESSARY_NODE_PREFIX (default .tools/node
# in the tree, git-ignored): the registry's `node` package, which ships the
# binary, and an npm of the same line.

tessary_node_wants="^20.19.0 || >=22.12.0"
# npm's notices of a newer npm, of funding and of audits ask nothing of
# someone building the program: they stay out of the scripts' output.
export NPM_CONFIG_UPDATE_NOTIFIER=false NPM_CONFIG_FUND=false NPM_CONFIG_AUDIT=false
tessary_node_package=node@22.22.2
tessary_npm_package=npm@10.9.4
tessary_node_prefix=${TESSARY_NODE_PREFIX:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/.tools/node}

# True when VERSION, as `node --version` prints it (v20.19.0), is one the build accepts.
tessary_node_accepts() {
  [[ ${1-} =~ ^v([0-9]+)\.([0-9]+)\.[0-9]+$ ]] || return 1
  local major=$((10#${BASH_REMATCH[1]})) minor=$((10#${BASH_REMATCH[2]}))
  ((major == 20 && minor >= 19)) || ((major == 22 && minor >= 12)) || ((major > 22))
}

tessary_node_find() {
  local node version dir seen=" "
  while IFS= read -r node; do
    [ -x "$node" ] || continue
    # /bin and /usr/bin are often one folder: ask each binary once.
    dir=$(cd -P "${node%/*}" 2>/dev/null && pwd) || continue
    case $seen in *" $dir "*) continue ;; esac
    seen+="$dir "
    version=$("$node" --version 2>/dev/null) || version=""
    if tessary_node_accepts "$version"; then
      echo "${node%/*}"
      return 0
    fi
    echo "node ${version:-without a version} at $node is not one the interface build accepts ($tessary_node_wants): passing over it" >&2
  done < <(type -aP node; echo "$tessary_node_prefix/node_modules/.bin/node")
  return 1
}

tessary_node_use() {
  local dir
  if ! dir=$(tessary_node_find); then
    echo "no Node.js the interface build accepts ($tessary_node_wants): run scripts/setup-deps.sh" >&2
    return 1
  fi
  [ "$(type -P node)" = "$dir/node" ] || export PATH="$dir:$PATH"
}

tessary_node_ensure() {
  tessary_node_find >/dev/null && return 0
  if ! type -P npm >/dev/null; then
    echo "npm is needed to install $tessary_node_package" >&2
    return 1
  fi
  echo "installing $tessary_node_package and $tessary_npm_package from the npm registry into $tessary_node_prefix"
  mkdir -p "$tessary_node_prefix" &&
    npm install --prefix "$tessary_node_prefix" --no-save --no-package-lock --no-audit --no-fund \
      "$tessary_node_package" "$tessary_npm_package" &&
    tessary_node_find >/dev/null
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  tessary_node_find
fi
