#pragma once
// The program's command handler: looks a call's name up in the command
// table and runs the command, on the runtime's blocking pool (command bodies
// block on the store, key derivation and the network) or, for the two
// generator commands, at once on the calling thread.

#include <atomic>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/bridge/command_call.h"
#include "app/commands/args.h"
#include "app/error.h"
#include "app/runtime.h"
#include "store/models/record_writer.h"

namespace tessary::app {
class AppState;
}

namespace tessary::app::commands {

// What a command answers: its result as compact JSON text, or the value the
// call is rejected with (an AppError object, or a plain text).
using CommandAnswer = std::expected<std::string, nlohmann::json>;

// Answers are written from tables of their members, with the record writer's
// entries (its writing functions are found through the writer they take).
using store::answer_each;
using store::answer_field;
using store::answer_if_present;
using store::answer_record;
using store::answer_value;
using store::placement_fields;

[[nodiscard]] inline CommandAnswer reject(const AppError& error) { return std::unexpected(error.serialize()); }
[[nodiscard]] inline CommandAnswer reject(ArgFault fault) { return std::unexpected(nlohmann::json(std::move(fault))); }
// "null", the answer of a command with nothing to report.
[[nodiscard]] inline CommandAnswer answer_null() { return std::string("null"); }
// A text as one JSON string.
[[nodiscard]] CommandAnswer answer_string(std::string_view text);

// A command body. `state` is the managed AppState for commands that take it
// (never null for them), null for the others. It reads its arguments from
// `args` in its table order and stops at the first fault.
using CommandFunction = CommandAnswer (*)(AppState* state, CommandArgs& args);

struct CommandEntry {
  std::string_view name;  // 8 to 32 of a-z, 0-9 and "_", domain first
  bool synchronous = false;
  bool takes_state = true;
  CommandFunction run = nullptr;
  // The argument keys in reading order, comma-separated, "?" after an
  // optional one ("id?,input"): what the page's wrappers are checked against.
  std::string_view args = "";
};

// The program's fixed table (command_table.cpp).
[[nodiscard]] std::span<const CommandEntry> command_table();

// Exact, case-sensitive lookup: the length first, then the bytes of the
// names of that length. No hashing, no allocation.
[[nodiscard]] const CommandEntry* find_command(std::span<const CommandEntry> table, std::string_view name);

// The shell's text for a command that needs the state before it is managed.
[[nodiscard]] std::string state_not_managed_text(std::string_view command);

// Runs one command to its answer on the calling thread: the state check,
// the body (an escaping exception becomes a plain-text rejection) and the
// answer through the call's responder.
void run_command(const CommandEntry& entry, AppState* state, CommandCall call);

class Dispatcher final : public CommandDispatcher {
 public:
  explicit Dispatcher(Runtime& runtime, std::span<const CommandEntry> table = command_table());

  // Hands the managed state over; until then, commands that take it are
  // rejected with state_not_managed_text. The state must outlive every call.
  void manage(AppState* state) override { state_.store(state); }

  // Main thread; never blocks. True when the name is in the table: the
  // call has been moved away and will be answered exactly once.
  bool dispatch(CommandCall& call) override;

 private:
  Runtime& runtime_;
  std::span<const CommandEntry> table_;
  std::atomic<AppState*> state_{nullptr};
};

}  // namespace tessary::app::commands
