/*
 * Finds a call's command by name, runs it and turns its result, a missing state or a thrown
 * exception into an answer through the call's responder. dispatch picks the thread: synchronous
 * commands run before it returns, the others are posted with the call moved into the task.
 */
#include "app/commands/dispatcher.h"

#include <cstring>
#include <exception>
#include <utility>

#include <fmt/format.h>
#include <boost/asio/post.hpp>

#include "store/models/json_writer.h"

namespace tessary::app::commands {

CommandAnswer answer_string(std::string_view text) {
  std::string out;
  // Two more for the quotes; escapes can still make the text grow.
  out.reserve(text.size() + 2);
  store::append_json_string(out, text);
  return out;
}

const CommandEntry* find_command(std::span<const CommandEntry> table, std::string_view name) {
  for (const CommandEntry& entry : table) {
    if (entry.name.size() != name.size()) continue;
    // The sizes are equal here, so the comparison stays inside both names.
    if (std::memcmp(entry.name.data(), name.data(), name.size()) == 0) return &entry;
  }
  return nullptr;
}

std::string state_not_managed_text(std::string_view command) {
  return fmt::format("state not managed for field `state` on command `{}`", command);
}

namespace {

void answer(CallResponder& responder, CommandAnswer& answer) {
  if (answer.has_value()) {
    responder.resolve(std::move(answer.value()));
    return;
  }
  responder.reject(std::move(answer.error()));
}

CommandAnswer run_body(const CommandEntry& entry, AppState* state, CommandCall& call) {
  if (entry.takes_state && state == nullptr) return reject(state_not_managed_text(entry.name));
  // Only the arguments leave the call: run_command still needs its responder afterwards.
  CommandArgs args(entry.name, std::move(call.args), call.bytes_payload);
  try {
    return entry.run(entry.takes_state ? state : nullptr, args);
  } catch (const std::exception& e) {
    return reject(std::string(e.what()));
  }
}

}  // namespace

void run_command(const CommandEntry& entry, AppState* state, CommandCall call) {
  CommandAnswer outcome = run_body(entry, state, call);
  answer(*call.responder, outcome);
}

Dispatcher::Dispatcher(Runtime& runtime, std::span<const CommandEntry> table) : runtime_(runtime), table_(table) {}

bool Dispatcher::dispatch(CommandCall& call) {
  const CommandEntry* entry = find_command(table_, call.name);
  // The call has not been moved yet, so the caller still holds it whole.
  if (entry == nullptr) return false;
  // Read once, before posting: a task queued before manage() is rejected even if the state arrives
  // before it runs.
  AppState* state = state_.load();
  if (entry->synchronous) {
    run_command(*entry, state, std::move(call));
    return true;
  }
  // Nothing waits for the task: it answers through the responder it carries.
  boost::asio::post(runtime_.blocking(),
                    [entry, state, call = std::move(call)]() mutable { run_command(*entry, state, std::move(call)); });
  return true;
}

}  // namespace tessary::app::commands
