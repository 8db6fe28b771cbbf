/*
 * Carries out the account steps of the setup: sign-in and sign-out, e-mail verification,
 * registration and the check of a workspace slug. The commands decode their arguments, do their
 * local checks and then talk to the server through a client made for its address. A successful
 * sign-in is parked in the app state as a PendingLogin, with its token and keys, until the vault
 * is made from it; setup_logout drops it. Registration derives the new account's keys locally and
 * sends the results, and it leaves no pending login behind.
 */
#include "app/commands/setup/setup_account.h"

#include <array>
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/account_register.h"
#include "api/decode.h"
#include "api/input_checks.h"
#include "api/login.h"
#include "api/request.h"
#include "api/url_rules.h"
#include "app/commands/account/two_factor_record.h"
#include "app/runtime.h"
#include "app/state/app_state.h"
#include "crypto/kdf_config.h"
#include "crypto/master_key.h"
#include "crypto/random.h"
#include "crypto/rsa_keys.h"
#include "crypto/secret_text.h"
#include "crypto/secure_buffer.h"
#include "crypto/symmetric.h"
#include "crypto/symmetric_key.h"
#include "crypto/unicode.h"
#include "crypto/wipe.h"
#include "store/models/error_body.h"
#include "store/models/item_text.h"
#include "store/models/json_struct_reader.h"
#include "store/models/json_writer.h"
#include "store/models/record_writer.h"
#include "vault/account.h"
#include "vault/new_keys.h"
#include "vault/password_hint.h"

namespace tessary::app::commands {
namespace {

using store::assign;
using store::ValueSlot;

constexpr std::string_view kBadServer = "Endereço do servidor inválido — use https://";
// Used both to derive the keys and in the registration request. The two must agree, or a later
// sign-in would derive a different master key from the same password.
constexpr std::uint32_t kRegisterIterations = 600000;

AppError invalid_input(std::string message) { return AppError::make("INVALID_INPUT", std::move(message)); }

// --- sign-in ------------------------------------------------------------------

struct LoginInput {
  std::string email;
  crypto::SecretText password;
  std::optional<std::string> tenant_slug;
  std::optional<vault::TwoFactor> two_factor;
  std::optional<std::string> server_url;
  // Stays empty when the caller leaves it out, which resolve_server_url treats like any purpose
  // other than "sync".
  std::string purpose;
};

constexpr std::array<std::string_view, 6> login_keys = {"email",     "password",  "tenantSlug",
                                                        "twoFactor", "serverUrl", "purpose"};
// Bit i stands for key i, counted from the right: 0b000011 requires email and password and leaves
// the other four optional.
constexpr store::StructLayout login_layout{"struct LoginInput", login_keys, 0b000011};

// The indexes follow login_keys, so a change of order there must be repeated here. The password is
// turned into a SecretText at once and is not kept as an ordinary string in the record.
store::JsonResult<void> read_login_field(LoginInput& in, std::size_t index, ValueSlot value) {
  switch (index) {
    case 0: return assign(in.email, store::read_text(value));
    case 1: return assign(in.password, store::as_text<crypto::SecretText>(store::read_text(value)));
    case 2: return assign(in.tenant_slug, store::read_opt_text(value));
    case 3: return assign(in.two_factor, read_two_factor(value.value));
    case 4: return assign(in.server_url, store::read_opt_text(value));
    default: return assign(in.purpose, store::read_text(value));
  }
}

store::JsonResult<LoginInput> read_login_input(nlohmann::json& value) {
  return store::read_struct<LoginInput>(ValueSlot{value}, login_layout, read_login_field);
}

// --- e-mail verification ---------------------------------------------------------

struct VerifyEmailInput {
  std::string email;
  std::string code;
  std::string purpose;
  std::optional<std::string> server_url;
};

constexpr std::array<std::string_view, 4> verify_keys = {"email", "code", "purpose", "serverUrl"};
// Only bit 0, the e-mail, is required. A missing code stays an empty string, and email_request
// decides whether that matters.
constexpr store::StructLayout verify_layout{"struct VerifyEmailInput", verify_keys, 0b0001};

store::JsonResult<void> read_verify_field(VerifyEmailInput& in, std::size_t index, ValueSlot value) {
  switch (index) {
    case 0: return assign(in.email, store::read_text(value));
    case 1: return assign(in.code, store::read_text(value));
    case 2: return assign(in.purpose, store::read_text(value));
    default: return assign(in.server_url, store::read_opt_text(value));
  }
}

store::JsonResult<VerifyEmailInput> read_verify_input(nlohmann::json& value) {
  return store::read_struct<VerifyEmailInput>(ValueSlot{value}, verify_layout, read_verify_field);
}

// POSTs `body` to `path` of the resolved server; null on any 2xx answer.
CommandAnswer post_unauthenticated(AppState& state, std::string_view server, std::string_view path,
                                   const nlohmann::json& body) {
  auto client = state.api_client(server);
  if (!client) return reject(client.error());
  auto request = api::new_api_request(*client, api::Method::Post, path);
  api::set_json_body(request, body);
  auto response = api::send_request(request);
  // A failed send and a refusing status are separate errors: this one means there is no response
  // to inspect, while check_status below judges the one that came.
  if (!response) return reject(AppError::from_api_error(response.error()));
  auto checked = api::check_status(std::move(*response));
  if (!checked) return reject(AppError::from_api_error(checked.error()));
  return answer_null();
}

// Steps shared by both e-mail commands: e-mail, then (verify only) the code,
// then the server, each checked before any request.
CommandAnswer email_request(AppState& state, CommandArgs& args, bool with_code) {
  auto input = args.record("input", read_verify_input);
  if (!input) return reject(std::move(input.error()));
  auto email = normalize_account_email(input->email);
  if (!email) return reject(email.error());
  std::optional<std::string> code;
  // Left empty for a resend, which later decides whether the body gets a "code" member at all.
  if (with_code) {
    code = api::extract_digits(input->code);
    if (!code) return reject(invalid_input("Digite o código de 8 dígitos que enviamos por e-mail"));
  }
  auto server = resolve_server_url(state, input->purpose, input->server_url);
  if (!server) return reject(server.error());
  // nlohmann's objects keep their keys in ascending order.
  nlohmann::json body{{"email", *email}};
  // With a code the body is written as code, then email, although the code is added last.
  if (code) body["code"] = *code;
  return post_unauthenticated(state, *server,
                              with_code ? "/api/accounts/verify-email" : "/api/accounts/resend-verification", body);
}

// --- registration ------------------------------------------------------------------

struct RegisterInput {
  std::string email;
  std::string name;
  crypto::SecretText password;
  std::optional<std::string> hint;
  std::string company;
  std::string slug;
};

constexpr std::array<std::string_view, 6> register_keys = {"email", "name", "password", "hint", "company", "slug"};
// Bit 3, the hint, is the only one clear in 0b110111, so the other five keys must be present.
constexpr store::StructLayout register_layout{"struct RegisterInput", register_keys, 0b110111};

store::JsonResult<void> read_register_field(RegisterInput& in, std::size_t index, ValueSlot value) {
  switch (index) {
    case 0: return assign(in.email, store::read_text(value));
    case 1: return assign(in.name, store::read_text(value));
    case 2: return assign(in.password, store::as_text<crypto::SecretText>(store::read_text(value)));
    case 3: return assign(in.hint, store::read_opt_text(value));
    case 4: return assign(in.company, store::read_text(value));
    default: return assign(in.slug, store::read_text(value));
  }
}

store::JsonResult<RegisterInput> read_register_input(nlohmann::json& value) {
  return store::read_struct<RegisterInput>(ValueSlot{value}, register_layout, read_register_field);
}

// Expects text that is already trimmed and in lower case. "acme-2" passes, while "-acme", "ac" and
// "Acme" do not; hyphens in a row inside the text are accepted.
bool valid_slug(std::string_view slug) {
  // Must come first: front and back are undefined on an empty view.
  if (slug.size() < 3 || slug.size() > 50) return false;
  if (slug.front() == '-' || slug.back() == '-') return false;
  for (const char c : slug) {
    // Compares single bytes against ASCII ranges, so any accented letter fails on its UTF-8 bytes.
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

// The sealed key material of a new account; nothing in it is secret.
struct AccountKeys {
  std::string master_password_hash;
  std::string key;
  std::string public_key;
  std::string encrypted_private_key;
};

// Derives the master key and makes the user key and the RSA pair. Slow (a
// full derivation and an RSA generation): the command body calls it on the
// blocking thread it runs on, and the pair is made on another blocking
// thread meanwhile. The plain keys go out of scope, wiped, before
// this returns, on every path.
AppResult<AccountKeys> make_account_keys(std::string_view password, std::string_view email,
                                         const vault::Offload& offload) {
  // The type 0 and the iteration count are repeated in register_request; change them in both
  // places. The two empty values are the memory and parallelism settings, which this type goes
  // without.
  auto kdf = crypto::KdfConfig::from_params(0, kRegisterIterations, std::nullopt, std::nullopt);
  if (!kdf) return std::unexpected(AppError::from_crypto_error(kdf.error()));
  auto keys = vault::make_new_keys(password, email, *kdf, offload);
  if (!keys) return std::unexpected(AppError::from_crypto_error(keys.error()));
  // The server gets this hash in place of the password or the master key.
  auto hash = crypto::hash_master_password(keys->master_key, password);
  if (!hash) return std::unexpected(AppError::from_crypto_error(hash.error()));
  // The keys form a chain: the master key wraps the user key, and the user key encrypts the
  // private key. Whoever can derive the master key can therefore open the rest.
  auto wrapped = crypto::wrap_user_key(keys->user_key, keys->master_key);
  if (!wrapped) return std::unexpected(AppError::from_crypto_error(wrapped.error()));
  auto sealed_private = crypto::encrypt_text(keys->key_pair.private_key.view(), keys->user_key);
  if (!sealed_private) return std::unexpected(AppError::from_crypto_error(sealed_private.error()));
  // The hash is copied into a string of its own because its view ends with the local buffer.
  return AccountKeys{std::string(hash->view()), std::move(*wrapped), keys->key_pair.public_key,
                     std::move(*sealed_private)};
}

// Expects the e-mail and slug in their normalized form and passes them on as they are, while name,
// company and hint are trimmed here.
api::RegisterRequest register_request(const RegisterInput& in, std::string_view email, std::string_view slug,
                                      const AccountKeys& keys) {
  std::optional<std::string_view> hint;
  if (in.hint) {
    const auto trimmed = crypto::trim_white_space(*in.hint);
    // A hint made of spaces alone counts as no hint, so it is left unset and not sent as an empty
    // text.
    if (!trimmed.empty()) hint = trimmed;
  }
  return api::RegisterRequest{.email = email,
                              .name = crypto::trim_white_space(in.name),
                              .master_password_hash = keys.master_password_hash,
                              .hint = hint,
                              .key = keys.key,
                              .public_key = keys.public_key,
                              .encrypted_private_key = keys.encrypted_private_key,
                              .kdf = 0,
                              .kdf_iterations = kRegisterIterations,
                              .tenant_name = crypto::trim_white_space(in.company),
                              .tenant_slug = slug};
}

// Picks the text to show: the body's "error" if it has one, else its "message", else the general
// sentence. A body that cannot be read, such as an HTML page from a proxy, therefore still gives a
// usable error.
AppError register_refusal(const api::HttpResponse& response) {
  auto read = store::read_error_body(response.body);
  std::string message = "Não foi possível criar a conta";
  if (read && read->error) {
    message = *read->error;
  } else if (read && read->message) {
    message = *read->message;
  }
  return AppError::from_api_error(api::ApiError::status(response.status, "REGISTER_FAILED", std::move(message)));
}

// --- slug check ------------------------------------------------------------------

struct SlugCheck {
  bool available = false;
  std::optional<std::string> reason;
};

constexpr std::array<std::string_view, 2> slug_check_keys = {"available", "reason"};
// The server must send "available"; "reason" may be missing.
constexpr store::StructLayout slug_check_layout{"struct SlugCheck", slug_check_keys, 0b01};

store::JsonResult<void> read_slug_check_field(SlugCheck& check, std::size_t index, store::TextSlot value) {
  if (index == 0) return assign(check.available, store::read_bool(value));
  return assign(check.reason, store::read_opt_text(value));
}

// The check goes back to the page as it came: the same members, in order.
constexpr auto slug_check_fields() {
  using C = SlugCheck;
  // The order in this tuple is the order in which the members are written.
  return std::tuple{answer_field("available", &C::available), answer_field("reason", &C::reason)};
}

// The answer of a sign-in that waits for the vault to be made.
struct LoginResult {
  std::string_view email;
  std::string_view tenant_slug;
};

}  // namespace

// The KDF the master key was derived with, written into the token answer
// so that the vault made from the pending login uses the same settings.
void record_kdf(api::TokenResponse& token, const crypto::KdfConfig& kdf) {
  token.kdf = kdf.type();
  token.kdf_iterations = kdf.iterations();
  if (const auto* argon = kdf.argon2id()) {
    token.kdf_memory = argon->memory;
    token.kdf_parallelism = argon->parallelism;
  } else {
    // Cleared so that memory and parallelism values which came with the token cannot be combined
    // with a KDF that does not use them.
    token.kdf_memory.reset();
    token.kdf_parallelism.reset();
  }
}

// Goes through the record writer, which takes the member names from kFields, instead of joining
// text by hand.
std::string login_result_json(std::string_view email, std::string_view tenant_slug) {
  using L = LoginResult;
  static constexpr auto kFields =
      std::tuple{answer_field("email", &L::email), answer_field("tenantSlug", &L::tenant_slug)};
  std::string out;
  store::JsonWriter w(out);
  write_record(w, LoginResult{email, tenant_slug}, kFields);
  return out;
}

AppResult<std::string> normalize_account_email(std::string_view email) {
  const auto refused = [] { return std::unexpected(invalid_input("Informe o e-mail da conta")); };
  // Normalized before the checks, so surrounding spaces do not count towards the length. The limit
  // of 254 is in bytes, not characters.
  std::string normalized = crypto::to_lower(crypto::trim_white_space(email));
  if (normalized.empty() || normalized.size() > 254 || normalized.find('@') == std::string::npos) return refused();
  for (std::size_t pos = 0; pos < normalized.size();) {
    const auto c = api::next_code_point(normalized, pos);
    if (!c || crypto::is_white_space(*c)) return refused();
  }
  return normalized;
}

// The address given by the caller counts only for the purpose "sync" and only when it is not
// blank. In other cases, such as "sync" with "  ", the configured account server is used.
AppResult<std::string> resolve_server_url(AppState& state, std::string_view purpose,
                                          const std::optional<std::string>& server_url) {
  const AppConfig config = state.config().current();
  std::string chosen = config.account_server_url;
  if (purpose == "sync" && server_url && !crypto::trim_white_space(*server_url).empty()) chosen = *server_url;
  // The configured address passes through the same check, so an unusable one in the configuration
  // is reported here too.
  auto normalized = api::normalize_server_url(chosen);
  if (!normalized) return std::unexpected(invalid_input(std::string(kBadServer)));
  return std::move(*normalized);
}

// The order matters: the server is resolved first, since both the saved address and the client
// depend on it, and the login is parked last, once nothing can fail any more. An earlier rejection
// leaves the parked sign-in as it was.
CommandAnswer setup_login(AppState* state, CommandArgs& args) {
  auto input = args.record("input", read_login_input);
  if (!input) return reject(std::move(input.error()));
  auto server = resolve_server_url(*state, input->purpose, input->server_url);
  if (!server) return reject(server.error());
  if (input->purpose == "sync") {
    // Kept whatever the sign-in answers, so the form offers it next time.
    auto saved = state->config().update([&](AppConfig& config) { config.account_server_url = *server; });
    if (!saved) return reject(saved.error());
  }
  auto client = state->api_client(*server);
  if (!client) return reject(client.error());
  // Read from the data folder and later kept with the pending login, so that both name the same
  // device.
  auto device = state->data_folder().device_identifier();
  if (!device) return reject(device.error());

  // The password is copied into a SecureBuffer for the login. The e-mail is passed as typed; its
  // normalized form is worked out below for the pending login and the answer.
  vault::PasswordLogin login{input->email,       crypto::SecureBuffer::copy_of(input->password.view()),
                             input->tenant_slug, *device,
                             api::device_name(), input->two_factor};
  auto signed_in = vault::login_with_password(*client, login);
  if (!signed_in) return reject(AppError::from_vault_error(signed_in.error()));

  // The workspace named by the server wins over the one in the input. With neither, the user has
  // to choose, and the call is rejected although the password was accepted; nothing is parked in
  // that case.
  std::string tenant_slug;
  if (signed_in->token.tenant_slug) {
    tenant_slug = *signed_in->token.tenant_slug;
  } else if (input->tenant_slug) {
    tenant_slug = *input->tenant_slug;
  } else {
    return reject(AppError::make("TENANT_SELECTION_REQUIRED", "Escolha o workspace"));
  }
  const std::string email = vault::normalize_login_email(input->email);

  PendingLogin pending;
  pending.email = email;
  pending.tenant_slug = tenant_slug;
  pending.server_url = *server;
  pending.device_identifier = std::move(*device);
  // The tenant slug was copied out above, because the token is empty after this move. The KDF
  // lives beside the token in signed_in and is still valid for the next line.
  pending.token = std::move(signed_in->token);
  record_kdf(pending.token, signed_in->kdf);
  // Copied while signed_in still owns the master key; the pending login needs a buffer that
  // outlives this function.
  pending.key = crypto::SecureBuffer::copy_of(signed_in->master_key.raw());
  pending.secret = std::move(signed_in->master_password_hash);
  // Hands the whole record over at once, so other commands cannot see one that is half filled.
  state->sign_ins().park(std::move(pending));
  // The answer carries only the e-mail and the workspace; the token and the keys stay in the app
  // state.
  return login_result_json(email, tenant_slug);
}

CommandAnswer setup_logout(AppState* state, CommandArgs&) {
  // Held until the function returns, so the pending login is cleared under the lock. The server is
  // not contacted.
  auto lock = state->sign_ins().login();
  lock->reset();
  return answer_null();
}

CommandAnswer setup_verify_email(AppState* state, CommandArgs& args) { return email_request(*state, args, true); }

CommandAnswer setup_resend_verification(AppState* state, CommandArgs& args) {
  return email_request(*state, args, false);
}

// Runs the cheap local checks before the slow key generation and the request, so a typing mistake
// is reported at once. Success means that the account was created, not that the user is signed in.
CommandAnswer setup_register(AppState* state, CommandArgs& args) {
  auto input = args.record("input", read_register_input);
  if (!input) return reject(std::move(input.error()));
  // A view into input, which must stay alive and unchanged until the keys are made.
  const std::string_view password = input->password.view();
  // Counts Unicode scalars, not bytes: six times "ã" takes 12 bytes in UTF-8 but counts as 6 and
  // is refused.
  if (crypto::utf8_scalar_count(password) < 12) {
    return reject(invalid_input("A senha mestra precisa de pelo menos 12 caracteres"));
  }
  // The same normalized text goes into the key derivation and into the request. If the two
  // differed, the keys would not fit the address the account is stored under.
  const std::string email = crypto::to_lower(crypto::trim_white_space(input->email));
  if (email.find('@') == std::string::npos) return reject(invalid_input("Informe um e-mail válido"));
  // Lower-cased before the check, so " Minha-Empresa " is accepted and registered as
  // "minha-empresa".
  const std::string slug = crypto::to_lower(crypto::trim_white_space(input->slug));
  if (!valid_slug(slug)) {
    return reject(invalid_input("Subdomínio inválido: use de 3 a 50 letras minúsculas, números e hífens"));
  }
  // Checked before anything is sent, because the hint leaves this machine as readable text.
  if (input->hint && vault::hint_reveals_password(*input->hint, password)) {
    return reject(invalid_input("A dica não pode conter a senha"));
  }
  // Blocks until the derivation and the RSA pair are done; the offload lets the pair be made on
  // another thread of the runtime in the meantime.
  auto keys = make_account_keys(password, email, blocking_offload(state->runtime()));
  if (!keys) return reject(keys.error());

  // The registration input has no server member, so the configured account server is used.
  auto client = state->api_client(state->config().current().account_server_url);
  if (!client) return reject(client.error());
  auto response = api::register_account(*client, register_request(*input, email, slug, *keys));
  if (!response) return reject(AppError::from_api_error(response.error()));
  // The status is checked here and not with check_status, so that a refusal can carry the server's
  // own explanation from the body.
  if (response->status < 200 || response->status > 299) return reject(register_refusal(*response));
  return answer_null();
}

CommandAnswer setup_check_slug(AppState* state, CommandArgs& args) {
  auto slug = args.text("slug");
  if (!slug) return reject(std::move(slug.error()));
  auto client = state->api_client(state->config().current().account_server_url);
  if (!client) return reject(client.error());
  // The slug is trimmed but not run through valid_slug; the server judges it and can give a
  // reason. form_encode escapes it, so characters such as "&" cannot add another query parameter.
  const api::FormField query[] = {{"slug", crypto::trim_white_space(*slug)}};
  auto request = api::new_api_request(*client, api::Method::Get, "/api/accounts/check-slug?" + api::form_encode(query));
  auto response = api::send_request(request);
  if (!response) return reject(AppError::from_api_error(response.error()));
  // Decoded into SlugCheck and written out again below, so the page receives the two known members
  // and not whatever else the server may have sent.
  auto check = api::decode_answer<SlugCheck>(response->body, slug_check_layout, read_slug_check_field);
  if (!check) return reject(AppError::from_api_error(check.error()));
  static constexpr auto kFields = slug_check_fields();
  std::string out;
  store::JsonWriter w(out);
  write_record(w, *check, kFields);
  return out;
}

}  // namespace tessary::app::commands
