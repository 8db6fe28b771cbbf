#pragma once

#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "app/bridge/command_call.h"

namespace tessary::app {

class Shell;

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
// Every mode also prints "tessary-bench phase {name} {unix ns}" for the steps
// of the start (main, gtk, context, window, setup, then the page's navigation,
// response, dom, mounted and frame) and of the vault's opening.
bool bench_requested();
// Prints a start phase's mark when a bench mode is on.
void bench_mark(const char* phase);
void install_bench_probe(Shell& shell, WebKitWebView* view);
// In the vault mode, `responder` wrapped so that the command's arrival and
// answer are printed; otherwise `responder` itself.
std::unique_ptr<CallResponder> bench_timed(std::unique_ptr<CallResponder> responder, const std::string& command);

}  // namespace tessary::app
