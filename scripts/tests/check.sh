# shellcheck shell=bash
# The scripts' tests' one assertion: `check NAME COMMAND...` counts COMMAND's
# success in $passed, its failure in $failed (naming it); `check_summary`
# prints the counts and fails when any check failed. $work is the test's
# scratch folder, removed when it exits.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0
check() {
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: $name"
  fi
}
check_summary() {
  echo "$passed passed, $failed failed"
  [ "$failed" = 0 ]
}
