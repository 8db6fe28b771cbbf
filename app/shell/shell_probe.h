#pragma once

#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "app/bridge/command_call.h"

namespace tessary::app {

class Shell;

// Where a measuring rig plugs into the shell. The program itself runs with
// the one that does nothing; the bench variant (tessary_bench, never
// installed) passes its probe. Main thread only, except `timed` answers.
class ShellProbe {
 public:
  virtual ~ShellProbe() = default;
  // A start phase was reached ("main", "gtk", "context", "window", "setup").
  virtual void mark(const char* /*phase*/) {}
  // The main window's web view exists and its page is about to load.
  virtual void attach(Shell& /*shell*/, WebKitWebView* /*view*/) {}
  // Takes an admitted program command before the dispatcher does; true when it answered it.
  virtual bool dispatch(CommandCall& /*call*/) { return false; }
  // `responder` of a program command, or a wrapper of it that times the answer.
  virtual std::unique_ptr<CallResponder> timed(std::unique_ptr<CallResponder> responder,
                                               const std::string& /*command*/) {
    return responder;
  }
};

// The probe of the shipped program: nothing.
ShellProbe& no_probe();

}  // namespace tessary::app
