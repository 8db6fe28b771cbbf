# shellcheck shell=bash
# The release build's configuration, one for every script that builds the
# program in build/ (scripts/run.sh, scripts/package.sh, scripts/test.sh), so
# that each reuses what another built: unity batches and line tables only
# (enough for crash stack traces), as CI builds and ships it.
# shellcheck disable=SC2034  # used by the scripts that source this file
tessary_release_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARY_UNITY_BUILD=ON
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
# Ninja's progress line says how far the build is.
export NINJA_STATUS="[%p, %f/%t] "
