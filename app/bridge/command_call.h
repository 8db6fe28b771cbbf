#pragma once

#include <expected>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace tessary::app {

class AppState;

// The one-shot answer channel of a page call. Either method may be called
// from any thread; the shell carries the answer back to the page's thread.
// Only the first answer counts.
class CallResponder {
 public:
  virtual ~CallResponder() = default;
  // Resolves the page's promise with a compact JSON text.
  virtual void resolve(std::string json_text) = 0;
  // Rejects it with a JSON value: an error object, or a plain text.
  virtual void reject(nlohmann::json error) = 0;
};

// A call from the page to a named command of the program.
struct CommandCall {
  std::string name;
  nlohmann::json args;  // the arguments object, keyed by argument name
  std::string window_label;
  std::unique_ptr<CallResponder> responder;
  // The page sent raw bytes (an ArrayBuffer or a typed array) in place of
  // an arguments object; `args` is then empty and no argument can be read.
  bool bytes_payload = false;
};

// A command's outcome: its result, or the value the call is rejected with.
using CommandOutcome = std::expected<nlohmann::json, nlohmann::json>;

// The program's single command handler. The shell calls `dispatch` on its
// main thread for every admitted call that is not its own. Returning true
// means the handler took the call (and moved its responder away) and will
// answer it; false leaves the call untouched and the shell answers
// "Command {} not found". Implementations must not block.
class CommandDispatcher {
 public:
  virtual ~CommandDispatcher() = default;
  virtual bool dispatch(CommandCall& call) = 0;
  // Hands over the state once the setup built it; it outlives every call.
  virtual void manage(AppState*) {}
};

// The dispatcher before any command exists: takes nothing.
class EmptyDispatcher final : public CommandDispatcher {
 public:
  bool dispatch(CommandCall&) override { return false; }
};

// Writes an outcome to the responder: a result as compact JSON text, an error as its value.
void answer_call(CallResponder& responder, CommandOutcome outcome);

}  // namespace tessary::app
