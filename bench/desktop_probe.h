#pragma once

#include <memory>

#include "app/shell/shell_probe.h"

namespace tessary::app {

// Measurement hooks for bench/shell_bench.sh, on only with TESSARY_BENCH set:
//   "first-frame": once the interface has mounted and a frame with it has
//     been drawn, prints "tessary-bench first-frame {unix ns}" to stderr and exits 0;
//   "idle": prints the same line and keeps running (memory at rest);
//   "bridge": after the first frame, times page-to-program round trips through
//     the real bridge, prints "tessary-bench bridge {command} {median us}" and exits 0;
//   "vault-10k": after the first frame, unlocks the vault bench_shell_vault made
//     through the unlock screen with the password in TESSARY_BENCH_PASSWORD,
//     opens the folder "Pasta 07" and, once its rows are drawn, prints
//     "tessary-bench vault-10k {unix ns}" and keeps running (memory with the
//     vault open). On the way it prints "tessary-bench command {name}
//     {received unix ns} {answered unix ns}" for each program command, and
//     "tessary-bench cpu {start|end} {unix ns} {cpu ns}" at the unlock's submit
//     and once the rows are drawn: the time the program and every process it
//     started have run on a core. A step that fails prints
//     "tessary-bench error {why}" and exits 1.
//   "input": after the first frame, unlocks that vault as "vault-10k" does and,
//     with its 10,000 items listed, types a key in the search field seven
//     times (each then erased) and wheel-scrolls the list through
//     input_probe.h, which prints "tessary-bench key {letter|list} {ms}" and
//     "tessary-bench scroll {worst ms} {p95 ms} {frames}"; then exits 0;
//   "transport": after the first frame, asks listing-like answers of 4 MiB down
//     to 1 KiB through the real bridge, eleven of each, and prints
//     "tessary-bench transport {bytes} {median ms} {floor ms}": from the
//     answer handed to the bridge to its value parsed in the page, beside
//     the page's own JSON.parse of the same text; then exits 0.
// Every mode also prints "tessary-bench phase {name} {unix ns}" for the steps
// of the start (main, gtk, context, window, setup, then the page's navigation,
// response, dom, mounted and frame) and of the vault's opening.
// The bench variant's probe (desktop_main.cpp); TESSARY_BENCH picks the mode.
std::unique_ptr<ShellProbe> make_bench_probe();

}  // namespace tessary::app
