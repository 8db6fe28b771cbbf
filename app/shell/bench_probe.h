#pragma once

#include <webkit2/webkit2.h>

namespace tessary::app {

class Shell;

// Measurement hooks for bench/shell_bench.sh, on only with TESSARY_BENCH set:
//   "first-frame": once the interface has mounted and a frame with it has
//     been drawn, prints "tessary-bench first-frame {unix ns}" to stderr and exits 0;
//   "idle": prints the same line and keeps running (memory at rest);
//   "bridge": after the first frame, times page-to-program round trips through
//     the real bridge, prints "tessary-bench bridge {command} {median us}" and exits 0.
bool bench_requested();
void install_bench_probe(Shell& shell, WebKitWebView* view);

}  // namespace tessary::app
