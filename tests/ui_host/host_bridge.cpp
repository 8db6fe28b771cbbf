/*
 * Answers the calls a page makes to the test host and sends events back to it. call() tries the
 * test commands first, then lets admission choose between a refusal, an answer made here and the
 * program's dispatcher. Test commands and page calls meet in shared state: a dialog queued by one
 * is taken by the next matching dialog call, and opened links and clipboard text are kept for
 * reading back. mutex_ guards the listeners, queue, records and counters, while the clipboard has
 * its own lock. mutex_ is not recursive, so emit() must be entered without it.
 */
#include "tests/ui_host/host_bridge.h"

#include <stdexcept>

#include <fmt/format.h>

#include "app/assets/manifest.h"
#include "app/bridge/bridge_protocol.h"
#include "app/bridge/command_acl.h"
#include "app/dialog_options.h"
#include "app/platform/autostart.h"
#include "crypto/kdf_config.h"
#include "crypto/master_key.h"
#include "crypto/rsa_keys.h"
#include "crypto/symmetric.h"
#include "crypto/symmetric_key.h"
#include "tests/support/account_server.h"

namespace tessary::test_host {
namespace {

using nlohmann::json;

// The one window label here: calls are admitted under it and carry it on to the dispatcher.
constexpr std::string_view kWindow = "main";

// Bytes that are not valid UTF-8 become replacement characters; the default handler would throw in
// the middle of an answer.
std::string dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// Turns a queued answer into paths: a string gives one, an array gives its string items in order,
// and null or anything else gives none, which stands for a dialog closed without a choice.
std::vector<std::string> chosen_paths(const json& answer) {
  std::vector<std::string> out;
  if (answer.is_string()) out.push_back(answer.get<std::string>());
  if (answer.is_array()) {
    for (const auto& p : answer) {
      if (p.is_string()) out.push_back(p.get<std::string>());
    }
  }
  return out;
}

// The keys an account's password grant carries, made as the account server
// keeps them: a new user key wrapped under the master key of the password
// ("Key") and a new RSA private key sealed with the user key ("PrivateKey").
// A scenario puts them into the double's token answer, so the vault made
// from the sign-in opens with that password.
json account_keys(const json& args) {
  // at() throws when email or password is missing, and get() when it is no string; call() turns
  // either into a rejection.
  const auto email = args.at("email").get<std::string>();
  const auto password = args.at("password").get<std::string>();
  const auto iterations = args.value("iterations", std::uint64_t{100000});
  // The type 0 and the iteration count used here are repeated in the answer as Kdf and
  // KdfIterations. They must stay equal, or a client would derive another master key and fail to
  // unwrap Key.
  auto kdf = crypto::KdfConfig::from_params(0, iterations, std::nullopt, std::nullopt);
  if (!kdf) throw std::runtime_error("iterações inválidas");
  auto master = crypto::derive_master_key(password, email, *kdf);
  auto user_key = crypto::SymmetricKey::generate();
  auto pair = crypto::generate_rsa_key_pair();
  if (!master || !user_key || !pair) throw std::runtime_error("não foi possível gerar as chaves da conta");
  auto wrapped = crypto::wrap_user_key(*user_key, *master);
  auto sealed = crypto::encrypt_text(pair->private_key.view(), *user_key);
  if (!wrapped || !sealed) throw std::runtime_error("não foi possível cifrar as chaves da conta");
  // The public key lets a scenario compute the key's fingerprint on its own.
  return json{{"Key", *wrapped},
              {"PrivateKey", *sealed},
              {"Kdf", 0},
              {"KdfIterations", iterations},
              {"PublicKey", pair->public_key}};
}

}  // namespace

std::expected<void, std::string> MemoryClipboard::offer_secret(crypto::SecretText text) {
  std::scoped_lock lock(mutex_);
  text_ = std::move(text);
  return {};
}

// Compares digests so that only the text the caller meant is dropped; a text offered since then
// stays.
void MemoryClipboard::clear_if_holds(const app::platform::ClipboardDigest& digest) {
  std::scoped_lock lock(mutex_);
  if (text_ && app::platform::clipboard_digest(text_->view()) == digest) text_.reset();
}

std::optional<std::string> MemoryClipboard::read() const {
  std::scoped_lock lock(mutex_);
  if (!text_) return std::nullopt;
  return std::string(text_->view());
}

// The event name is escaped here, but payload_json goes in as it is and must already be valid
// JSON. Handler 7, event "x", id 1 and payload null give
// {"handler":7,"data":{"event":"x","id":1,"payload":null}}.
std::string HostBridge::event_message(std::uint32_t handler, std::string_view event, std::uint32_t id,
                                      std::string_view payload_json) {
  return fmt::format(R"({{"handler":{},"data":{{"event":{},"id":{},"payload":{}}}}})", handler, dump(json(event)), id,
                     payload_json);
}

void HostBridge::call(app::BridgeRequest request, std::unique_ptr<app::CallResponder> responder) {
  // A test command's arguments of the wrong type end that call, not the host.
  try {
    // Runs before admission, so test commands need no grant. The responder is lent by reference
    // and stays owned here, which lets the catch below still reject the call.
    if (test_command(request, *responder)) return;
  } catch (const std::exception& failure) {
    return responder->reject(failure.what());
  }
  // Only the page of this run's origin holds the token: the server let it through.
  switch (app::admit_command(request.command, kWindow, app::CallOrigin::embedded_page, app::main_window_grants())) {
    case app::Admission::refused: return responder->reject(app::not_allowed_text(request.command));
    case app::Admission::shell_command: return shell_command(request, *responder);
    case app::Admission::program_command: {
      app::CommandCall call{request.command, std::move(request.args), std::string(kWindow), std::move(responder),
                            request.bytes_payload};
      // A false return means no command took the call, so its responder is still in place to carry
      // the rejection.
      if (!dispatcher_.dispatch(call)) call.responder->reject(app::not_found_text(call.name));
      return;
    }
  }
}

// The server calls this while it prepares a page's reply, before the new page can subscribe.
// Handlers of the page before it are gone, so their entries must not receive further events.
void HostBridge::page_loaded() {
  std::scoped_lock lock(mutex_);
  listeners_.clear();
}

void HostBridge::shell_command(const app::BridgeRequest& request, app::CallResponder& responder) {
  if (request.command == "plugin:event|listen") {
    auto a = app::parse_listen_args(request.args);
    if (!a) return responder.reject(a.error());
    std::scoped_lock lock(mutex_);
    // The page gets this id as its answer and hands it back as event_id to unsubscribe.
    const auto id = listeners_.add(std::move(a->event), std::move(a->window_label), a->handler);
    return responder.resolve(std::to_string(id));
  }
  if (request.command == "plugin:event|unlisten") {
    auto a = app::parse_unlisten_args(request.args);
    if (!a) return responder.reject(a.error());
    std::scoped_lock lock(mutex_);
    listeners_.remove(a->event, a->event_id);
    return responder.resolve("null");
  }
  // Whatever else admission lets through as a shell command is taken for a dialog, so a new grant
  // of another kind needs its own branch above.
  dialog(request, responder);
}

void HostBridge::dialog(const app::BridgeRequest& request, app::CallResponder& responder) {
  const bool save = request.command == "plugin:dialog|save";
  auto options = app::parse_dialog_options(request.args, request.command);
  if (!options) return responder.reject(options.error());
  std::unique_lock lock(mutex_);
  // Both checks come before the pop: a call of the wrong kind is rejected, leaves the queued
  // dialog for the right one and records nothing as shown.
  if (dialogs_.empty()) return responder.reject("nenhum diálogo na fila de teste");
  if (dialogs_.front().save != save) return responder.reject("o próximo diálogo da fila é de outro tipo");
  auto next = std::move(dialogs_.front());
  dialogs_.pop_front();
  dialogs_shown_.push_back(json{{"kind", save ? "save" : "open"},
                                {"options", request.args.contains("options") ? request.args["options"] : json()}});
  // The entry has been moved out of the queue, so the rest works on local data and needs no lock.
  lock.unlock();
  const auto paths = chosen_paths(next.answer);
  json answer = nullptr;
  if (save) {
    // A save dialog has one result: the first path of a list is used, and no path leaves the
    // answer null.
    if (!paths.empty()) answer = paths.front();
  } else {
    answer = app::open_dialog_answer(*options, paths);
  }
  responder.resolve(dump(answer));
}

// True means the name was a test command and has been answered, even by a rejection; false leaves
// the responder untouched for the normal route.
bool HostBridge::test_command(const app::BridgeRequest& request, app::CallResponder& responder) {
  const auto& name = request.command;
  const auto& args = request.args;
  if (name == "test_queue_dialog") {
    const auto kind = args.value("kind", std::string());
    if (kind != "open" && kind != "save") {
      responder.reject("kind deve ser \"open\" ou \"save\"");
      return true;
    }
    std::scoped_lock lock(mutex_);
    // A missing answer is queued as null, so the dialog ends with nothing chosen.
    dialogs_.push_back({kind == "save", args.contains("answer") ? args["answer"] : json()});
    responder.resolve("null");
  } else if (name == "test_dialogs_shown") {
    std::scoped_lock lock(mutex_);
    responder.resolve(dump(dialogs_shown_));
  } else if (name == "test_clipboard_read") {
    const auto text = clipboard_.read();
    responder.resolve(text ? dump(json(*text)) : "null");
  } else if (name == "test_opened_urls") {
    std::scoped_lock lock(mutex_);
    responder.resolve(dump(json(opened_urls_)));
  } else if (name == "test_emit") {
    const auto event = args.value("event", std::string());
    if (!app::valid_event_name(event)) {
      responder.reject("nome de evento inválido");
      return true;
    }
    // emit() takes mutex_ itself, so this branch must not hold it. The call resolves even when no
    // handler listens.
    emit(event, dump(args.contains("payload") ? args["payload"] : json()));
    responder.resolve("null");
  } else if (name == "test_account_keys") {
    responder.resolve(dump(account_keys(args)));
  } else if (name == "test_account_reply" || name == "test_account_requests") {
    account_double_command(request, responder);
  } else if (name == "test_update_offer" || name == "test_update_record") {
    update_double_command(request, responder);
  } else {
    return false;
  }
  return true;
}

// test_account_reply {method, path, status, body, once, bodyHas}: scripts the
// double's answer (JSON body; with once and bodyHas, for the next request
// whose body holds that text); test_account_requests {method, path}: what it
// received (query, headers by name as sent, body).
void HostBridge::account_double_command(const app::BridgeRequest& request, app::CallResponder& responder) {
  // Checked first, since a host may run without the double.
  if (account_double_ == nullptr) return responder.reject("o host não tem o servidor de contas de teste");
  const auto& args = request.args;
  const auto method = args.value("method", std::string());
  const auto path = args.value("path", std::string());
  if (method.empty() || !path.starts_with('/')) return responder.reject("method e path são obrigatórios");
  if (request.command == "test_account_requests") {
    json out = json::array();
    for (const auto& r : account_double_->requests_to(method, path)) {
      // Parsing without exceptions: a body that is not JSON, such as a form post, is reported as
      // plain text instead of failing the call.
      auto body = json::parse(r.body, nullptr, false);
      json headers = json::object();
      for (const auto& [key, value] : r.headers) headers[key] = value;
      out.push_back({{"query", r.query}, {"headers", headers}, {"body", body.is_discarded() ? json(r.body) : body}});
    }
    return responder.resolve(dump(out));
  }
  const auto status = args.value("status", 200u);
  auto reply = test::Reply::json(status, args.contains("body") ? args["body"] : json());
  // bodyHas is read only with once; a standing reply answers by method and path alone.
  if (args.value("once", false))
    account_double_->once(method, path, std::move(reply), args.value("bodyHas", std::string()));
  else account_double_->on(method, path, std::move(reply));
  responder.resolve("null");
}

void HostBridge::emit(std::string_view event, std::string_view payload_json) {
  std::vector<std::string> messages;
  {
    std::scoped_lock lock(mutex_);
    const auto handlers = listeners_.handlers_for(event, std::nullopt);
    if (handlers.empty()) return;
    // One emission uses one id for all its handlers, and an event nobody listens to uses none.
    // With two handlers and the counter at 5, both messages carry id 5 and the next event gets 6.
    const auto id = next_event_id_++;
    for (const auto h : handlers) messages.push_back(event_message(h, event, id, payload_json));
  }
  if (server_ == nullptr) return;
  // The messages were built under the lock but go out after it; broadcast() only posts them to the
  // server's I/O thread.
  for (auto& m : messages) server_->broadcast(std::move(m));
}

// Records the link for test_opened_urls and reports success; no browser starts.
std::expected<void, std::string> HostBridge::open_url(const std::string& url) {
  std::scoped_lock lock(mutex_);
  opened_urls_.push_back(url);
  return {};
}

// The desktop's own XDG autostart entry, under the host's XDG_CONFIG_HOME
// (the harness gives every host a folder of its own).
bool HostBridge::starts_with_session() {
  const auto folder = app::platform::autostart_folder();
  // Without an autostart folder the answer is false.
  return folder && app::platform::autostart_enabled(*folder);
}

std::expected<void, std::string> HostBridge::set_starts_with_session(bool enabled) {
  static const std::vector<std::string> kArgs{"--minimized"};
  // With no folder there is no entry to remove, so turning it off succeeds. Turning it on still
  // goes to set_autostart(), whose result the caller gets.
  if (!enabled && !app::platform::autostart_folder()) return {};
  return app::platform::set_autostart(enabled, kArgs);
}

// Only counted, so the host keeps running; test_update_record reports this and the quit count.
void HostBridge::restart_application() {
  std::scoped_lock lock(mutex_);
  ++restarts_;
}

void HostBridge::quit_application() {
  std::scoped_lock lock(mutex_);
  ++quits_;
}

void HostBridge::end_page() {
  {
    std::scoped_lock lock(mutex_);
    // Listeners go first, so an emit() that starts after this finds no handler. The notice below
    // is tied to no handler and goes to every open event socket.
    listeners_.clear();
  }
  if (server_ != nullptr) server_->broadcast(R"({"pageEnd":true})");
}

void HostBridge::update_double_command(const app::BridgeRequest& request, app::CallResponder& responder) {
  if (state_ == nullptr) return responder.reject("o host ainda não tem estado");
  std::unique_lock lock(mutex_);
  // Made by whichever update command comes first, so a record can be asked for before any offer.
  // It is never replaced, which keeps the pointer good once the lock is released.
  if (!update_double_) update_double_ = std::make_unique<UpdateDouble>();
  if (request.command == "test_update_record")
    return responder.resolve(dump(update_double_->record(restarts_, quits_)));
  // The record needed the lock for the two counters. The offer runs without it, so restart, quit
  // and event calls on this host are not held up meanwhile.
  lock.unlock();
  // offer() returns a text only when it refuses; an empty optional means the release is on offer.
  if (auto refused = update_double_->offer(*state_, request.args)) return responder.reject(*refused);
  responder.resolve("null");
}

}  // namespace tessary::test_host
