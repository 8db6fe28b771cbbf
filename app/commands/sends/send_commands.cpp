/*
 * Carries out the Sends commands: each reads its arguments, asks the account server or the host,
 * and answers with JSON text or a rejection. Saving runs the field checks of send_input first,
 * then the account guard, and then goes one of three ways: update, new text Send or new file Send.
 * Errors travel up as AppError and become rejections only in the command functions at the end.
 * JSON that may hold an access code, sent or received, is kept in a SecretBody while it is used.
 * Workspace policies come from the last sync report and are applied here before a Send is created.
 */
#include "app/commands/sends/send_commands.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/input_checks.h"
#include "api/request.h"
#include "app/commands/files/local_files.h"
#include "app/commands/files/path_checks.h"
#include "app/commands/sends/send_input.h"
#include "app/commands/sends/send_view_record.h"
#include "app/state/app_state.h"
#include "store/models/record_writer.h"
#include "vault/vault_error.h"

namespace tessary::app::commands {
namespace {

using clients::SendData;
using nlohmann::json;

// Sends API failures through the vault error conversion, so they reach the caller in the same form
// as other vault errors.
AppError from_api(api::ApiError error) { return AppError::from_vault_error(vault::VaultError::api(std::move(error))); }

// Same code and text as check_send_fields gives for a malformed id, so saving and the commands
// that take only an id refuse it alike.
AppError invalid_send_id() { return AppError::make("INVALID_INPUT", "Envio inválido"); }

bool has_policy(const std::vector<std::int64_t>& policies, std::int64_t type) {
  return std::ranges::find(policies, type) != policies.end();
}

std::string send_view_json(const SendData& send) {
  std::string out;
  store::JsonWriter w(out);
  write_send_view(w, send);
  return out;
}

// --- listing ----------------------------------------------------------------

AppResult<std::vector<SendData>> read_send_list(const json& answer, std::string_view base) {
  std::vector<SendData> sends;
  // An answer without a Data array reads as an empty list, but one element that fails to parse
  // fails the whole listing, so no Send is silently left out.
  if (!answer.is_object()) return sends;
  auto data = answer.find("Data");
  if (data == answer.end() || !data->is_array()) return sends;
  for (const auto& element : *data) {
    auto send = clients::parse_send(element, base);
    if (!send) return std::unexpected(from_api(std::move(send.error())));
    sends.push_back(std::move(*send));
  }
  // Newest first; equal dates keep the server's order, undated ones last.
  std::ranges::stable_sort(sends,
                           [](const SendData& a, const SendData& b) { return a.revision_date > b.revision_date; });
  return sends;
}

// The Sends screen: the user's Sends, and whether the workspace's policies
// turn off Sends or only the file ones.
struct SendListing {
  std::vector<SendData> sends;
  // Policy type 5. It is independent of the next field: with type 5 alone, file_disabled stays
  // false, so a reader has to look at both.
  bool send_disabled = false;
  // Policy type 6.
  bool file_disabled = false;
};

// Takes the list by value so that it can be moved into the record. With policies {6}, the answer
// has sendDisabled false and fileDisabled true.
std::string listing_json(std::vector<SendData> sends, const std::vector<std::int64_t>& policies) {
  using L = SendListing;
  static constexpr auto kFields =
      std::tuple{answer_each("sends", &L::sends, write_send_view), answer_field("sendDisabled", &L::send_disabled),
                 answer_field("fileDisabled", &L::file_disabled)};
  const SendListing listing{std::move(sends), has_policy(policies, 5), has_policy(policies, 6)};
  std::string out;
  store::JsonWriter w(out);
  write_record(w, listing, kFields);
  return out;
}

// A file chosen for a Send: its name and size, before it is read.
struct SendFileChoice {
  std::string name;
  std::uint64_t size = 0;
};

// --- saving -----------------------------------------------------------------

struct SaveCall {
  // Present for an update, absent for a new Send; save_send branches on this alone.
  std::optional<std::string> id;
  SendInput input;
};

// Changes an existing Send. Reached only with call.id set and already checked as a canonical UUID,
// which is why it can be dereferenced and joined to the path below.
AppResult<SendData> save_update(const AccountContext& ctx, const SaveCall& call, const SendFields& fields,
                                const std::optional<crypto::SecretText>& code) {
  // Text is optional here: blank text gives an empty optional, and the body then has no text key
  // at all.
  auto text = build_send_text(call.input, false);
  if (!text) return std::unexpected(std::move(text.error()));
  SecretBody held(send_body(fields, call.input.hide_email, code));
  // A reference into held, so what is added below lands in the body that is sent.
  json& body = *held.value;
  body["disabled"] = call.input.disabled;
  if (*text) body["text"] = std::move(**text);
  // Three outcomes: with keep_delivery the key is left out; with checked delivery its object is
  // sent; otherwise null is sent. The last one also covers an update without recipients, because
  // check_send_fields then leaves fields.delivery empty.
  if (!call.input.keep_delivery) body["delivery"] = fields.delivery ? *fields.delivery : json(nullptr);
  auto saved = clients::send_request_for_send(ctx.client, api::Method::Put, "/api/sends/" + *call.id, ctx.access_token,
                                              ctx.tenant, held.value);
  if (!saved) return std::unexpected(from_api(std::move(saved.error())));
  return std::move(*saved);
}

// The part shared by new text and file Sends. Unlike an update, an absent delivery leaves the key
// out instead of sending null, and keep_delivery plays no part.
json creation_body(const SaveCall& call, const SendFields& fields, const std::optional<crypto::SecretText>& code) {
  json body = send_body(fields, call.input.hide_email, code);
  if (fields.delivery) body["delivery"] = *fields.delivery;
  return body;
}

AppResult<SendData> save_text(const AccountContext& ctx, const SaveCall& call, const SendFields& fields,
                              const std::optional<crypto::SecretText>& code) {
  // With required set, blank text is an error, so a success always holds text and the double
  // dereference below has a value.
  auto text = build_send_text(call.input, true);
  if (!text) return std::unexpected(std::move(text.error()));
  SecretBody held(creation_body(call, fields, code));
  json& body = *held.value;
  body["type"] = 0;
  body["text"] = std::move(**text);
  body["disabled"] = call.input.disabled;
  auto saved = clients::send_request_for_send(ctx.client, api::Method::Post, "/api/sends", ctx.access_token, ctx.tenant,
                                              held.value);
  if (!saved) return std::unexpected(from_api(std::move(saved.error())));
  return std::move(*saved);
}

AppError file_size_refused() { return AppError::make("INVALID_INPUT", "O arquivo precisa ter entre 1 byte e 100 MB"); }

// The checked path, its measured size within the limit, and its bytes read
// whole and counted again.
AppResult<std::pair<std::string, std::string>> read_send_file(const SendInput& input) {
  if (!input.file_path || input.file_path->empty())
    return std::unexpected(AppError::make("INVALID_INPUT", "Escolha o arquivo"));
  auto path = check_file_path(*input.file_path, {});
  if (!path) return std::unexpected(std::move(path.error()));
  // The size is measured first so that an oversized file is refused before its content is loaded.
  const auto size = regular_file_size(*path, not_a_regular_file());
  if (!size) return std::unexpected(std::move(size.error()));
  if (*size < 1 || *size > kMaxSendFileBytes) return std::unexpected(file_size_refused());
  auto bytes = read_whole_file<std::string>(*path, *size, kMaxSendFileBytes);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  // The file can change between measuring and reading, so the bytes actually read are counted
  // again. This refusal takes the form of a 400 answer from the API, unlike the one above.
  if (bytes->empty() || bytes->size() > kMaxSendFileBytes) {
    return std::unexpected(
        from_api(api::ApiError::status(400, "VALIDATION_ERROR", "O arquivo precisa ter entre 1 byte e 100 MB")));
  }
  return std::pair{std::move(*path), std::move(*bytes)};
}

AppResult<SendData> save_file(const AccountContext& ctx, const SaveCall& call, const SendFields& fields,
                              const std::optional<crypto::SecretText>& code,
                              const std::vector<std::int64_t>& policies) {
  // Checked before the path is looked at, so a workspace that forbids files gets this answer even
  // when the chosen file is missing or too large.
  if (has_policy(policies, 6))
    return std::unexpected(AppError::make("FORBIDDEN", "A política do workspace não permite enviar arquivos"));
  auto file = read_send_file(call.input);
  if (!file) return std::unexpected(std::move(file.error()));
  // The pair holds the path first and the content second. Name and content type are worked out
  // before anything is moved, since the type is guessed from the name.
  std::string name = file_name_of(file->first);
  std::string content_type = guess_content_type(name);
  auto saved = clients::create_file_send(
      ctx.client, ctx.access_token, ctx.tenant,
      {creation_body(call, fields, code), std::move(name), std::move(content_type), std::move(file->second)});
  if (!saved) return std::unexpected(from_api(std::move(saved.error())));
  return std::move(*saved);
}

// The order decides which error the user sees: bad fields first, then a locked or local vault,
// then a bad access code, and policies last. Nothing is sent until all of them have passed.
AppResult<SendData> save_send(AppState& state, const SaveCall& call) {
  const auto now = std::chrono::time_point_cast<std::chrono::nanoseconds>(state.wall_clock()->now());
  auto fields = check_send_fields(call.id, call.input, now);
  if (!fields) return std::unexpected(std::move(fields.error()));
  auto ctx = require_account_for_sends(state);
  if (!ctx) return std::unexpected(std::move(ctx.error()));
  auto code = check_access_code(call.input);
  if (!code) return std::unexpected(std::move(code.error()));
  // Updates leave here, before the policies are read, so policy types 5 and 6 stop only new Sends.
  // The given sendType is not looked at for an update.
  if (call.id) return save_update(*ctx, call, *fields, *code);

  // Read once and passed on to save_file, so both policy checks use the same report. An empty list
  // refuses nothing.
  const auto policies = current_policies(state);
  if (has_policy(policies, 5))
    return std::unexpected(AppError::make("FORBIDDEN", "A política do workspace não permite criar envios seguros"));
  if (call.input.send_type == 0) return save_text(*ctx, call, *fields, *code);
  if (call.input.send_type != 1) return std::unexpected(AppError::make("INVALID_INPUT", "Tipo de envio desconhecido"));
  return save_file(*ctx, call, *fields, *code, policies);
}

// --- link ---------------------------------------------------------------------

// The "id" argument when it is a canonical UUID, else the call's rejection.
std::expected<std::string, nlohmann::json> checked_send_id(CommandArgs& args) {
  auto id = args.text("id");
  // The error type is JSON because the two failures differ: an argument error is wrapped as it is,
  // an invalid id is a serialized AppError. Callers return it directly instead of going through
  // reject.
  if (!id) return std::unexpected(nlohmann::json(std::move(id.error())));
  if (!api::is_canonical_uuid(*id)) return std::unexpected(invalid_send_id().serialize());
  return std::move(*id);
}

}  // namespace

AppResult<AccountContext> require_account_for_sends(AppState& state) {
  return account_api_client(state,
                            "Envios seguros usam a Conta Tessary: este cofre fica só neste computador ou na rede");
}

std::vector<std::int64_t> current_policies(const AppState& state) {
  // Kept as a local copy, so the test for a report and the reading of its policies look at the
  // same state.
  const SyncStatus status = state.sync_coordinator().sync_status();
  if (!status.report) return {};
  return status.report->policies;
}

CommandAnswer sends_list(AppState* state, CommandArgs&) {
  auto ctx = require_account_for_sends(*state);
  if (!ctx) return reject(ctx.error());
  // Each step below works on the result of the one before and rejects at the first failure: guard,
  // request, parsing of the JSON, then reading of the Sends.
  auto response = clients::map_send_api_error(
      api::build_api_request(ctx->client, api::Method::Get, "/api/sends", ctx->access_token, ctx->tenant));
  if (!response) return reject(from_api(std::move(response.error())));
  auto read = clients::read_send_json(*response);
  if (!read) return reject(from_api(std::move(read.error())));
  const SecretBody answer(std::move(*read));  // each Send may carry its access code
  auto sends = read_send_list(*answer.value, ctx->client.base_address());
  if (!sends) return reject(sends.error());
  // The policies are read after the server has answered, so a sync that finished in the meantime
  // is taken into account.
  return listing_json(std::move(*sends), current_policies(*state));
}

// Both arguments are read before any rule is checked, so an input of the wrong shape gets an
// argument error and not one of the field messages.
CommandAnswer send_save(AppState* state, CommandArgs& args) {
  auto id = args.opt_text("id");
  if (!id) return reject(std::move(id.error()));
  auto input = args.record("input", read_send_input);
  if (!input) return reject(std::move(input.error()));
  SaveCall call{std::move(*id), std::move(*input)};
  auto saved = save_send(*state, call);
  if (!saved) return reject(saved.error());
  return send_view_json(*saved);
}

CommandAnswer send_delete(AppState* state, CommandArgs& args) {
  // The id is checked before the guard, so a malformed one is refused even while the vault is
  // locked, and only a canonical UUID is joined to the path.
  auto id = checked_send_id(args);
  if (!id) return std::unexpected(std::move(id.error()));
  auto ctx = require_account_for_sends(*state);
  if (!ctx) return reject(ctx.error());
  auto response = clients::map_send_api_error(
      api::build_api_request(ctx->client, api::Method::Delete, "/api/sends/" + *id, ctx->access_token, ctx->tenant));
  if (!response) return reject(from_api(std::move(response.error())));
  return answer_null();
}

CommandAnswer send_access_code(AppState* state, CommandArgs& args) {
  auto id = checked_send_id(args);
  if (!id) return std::unexpected(std::move(id.error()));
  auto ctx = require_account_for_sends(*state);
  if (!ctx) return reject(ctx.error());
  auto response = clients::map_send_api_error(api::build_api_request(
      ctx->client, api::Method::Post, "/api/sends/" + *id + "/access-code", ctx->access_token, ctx->tenant));
  if (!response) return reject(from_api(std::move(response.error())));
  auto read = clients::read_send_json(*response);
  if (!read) return reject(from_api(std::move(read.error())));
  const SecretBody answer(std::move(*read));  // it carries the code
  // The code may sit at the top level or one level down: for {"data":{...}} the inner object is
  // used, otherwise the answer itself. The pointer refers into answer, which has to stay alive
  // until the code is parsed.
  const json* holder = &*answer.value;
  if (holder->is_object()) {
    if (auto data = holder->find("data"); data != holder->end()) holder = &*data;
  }
  auto code = clients::parse_access_code(*holder);
  // The request succeeded but held no code, which is reported as a decoding error.
  if (!code) return reject(from_api(api::ApiError::decode("o servidor não devolveu o código de acesso")));
  return answer_string(*code);
}

CommandAnswer send_open_link(AppState* state, CommandArgs& args) {
  auto url = args.text("url");
  if (!url) return reject(std::move(url.error()));
  const std::string base = account_server_url(*state);
  // The link has to match the configured account server before the host is asked to open it. No
  // account guard runs, as nothing is requested from the server here.
  if (!clients::is_send_link(*url, base)) return reject(AppError::make("INVALID_INPUT", "Link de envio inválido"));
  if (auto opened = state->host().open_url(*url); !opened) return reject(AppError::make("OPEN_URL", opened.error()));
  return answer_null();
}

// Measures the file without reading it. The size limits are not applied here: an empty or
// oversized file still gets its name and size, and is refused later by read_send_file.
CommandAnswer send_file_info(AppState*, CommandArgs& args) {
  auto given = args.text("path");
  if (!given) return reject(std::move(given.error()));
  auto path = check_local_path(*given, "um arquivo");
  if (!path) return reject(path.error());
  const auto size = regular_file_size(*path, AppError::make("INVALID_INPUT", "Escolha um arquivo"));
  if (!size) return reject(size.error());
  using F = SendFileChoice;
  static constexpr auto kFields = std::tuple{answer_field("name", &F::name), answer_field("size", &F::size)};
  std::string out;
  store::JsonWriter w(out);
  write_record(w, SendFileChoice{file_name_of(*path), *size}, kFields);
  return out;
}

}  // namespace tessary::app::commands
