/*
 * Lists the account's two-step methods, turns one off and enrols an authenticator app. The
 * commands that need the master password read and check their arguments first, pass the password
 * to prove_account_password, and send only the resulting hash through send_proven. Enrolment takes
 * two commands: the first fetches a key and draws it through otpauth_uri, encode_qr and qr_svg,
 * the second sends the key back with a typed code. Nothing is kept here between the two, so the
 * caller has to hand the key over again.
 */
#include "app/commands/account/two_factor_commands.h"

#include <qrencode.h>

#include <fmt/format.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>

#include "api/request.h"
#include "app/commands/account/account_guard.h"
#include "app/logging/logging.h"
#include "app/state/app_state.h"
#include "crypto/base64.h"
#include "crypto/secret_text.h"
#include "store/models/json_writer.h"
#include "store/models/record_writer.h"

namespace tessary::app::commands {
namespace {

constexpr std::string_view kTwoFactorLogTarget = "tessary_desktop_lib::commands::account";

// Gives -1 for a number that is missing, fractional or above the signed range. The unsigned case
// is tested first because is_number_integer is also true for unsigned values; without the bound,
// 9223372036854775808 would turn negative in the conversion.
std::int64_t provider_number(const nlohmann::json& element) {
  const auto type = element.find("Type");
  if (type == element.end()) return -1;
  if (type->is_number_unsigned()) {
    const auto value = type->get<std::uint64_t>();
    return value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? static_cast<std::int64_t>(value)
               : -1;
  }
  if (type->is_number_integer()) return type->get<std::int64_t>();
  return -1;
}

bool is_ascii_alnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The six digits of a typed code, whatever was typed around them.
std::optional<std::string> six_digits(std::string_view typed) {
  // "123 456" and "123-456" both give "123456"; five or seven digits give nothing, since the count
  // is taken after the other characters are dropped.
  std::string digits;
  for (const char c : typed) {
    if (c >= '0' && c <= '9') digits.push_back(c);
  }
  if (digits.size() != 6) return std::nullopt;
  return digits;
}

// Looks at length and alphabet alone: 1 to 128 ASCII letters of either case, digits or '='.
// Whether the text decodes to a key is left to the server.
bool is_authenticator_key(std::string_view key) {
  return !key.empty() && key.size() <= 128 &&
         std::ranges::all_of(key, [](char c) { return is_ascii_alnum(c) || c == '='; });
}

// The answer that starts an authenticator's enrolment: the key the user
// types or scans, and its QR code as an image address.
struct AuthenticatorEnrolment {
  bool enabled = false;
  crypto::SecretText key;
  std::string qr;
};

// The encoder's refusal as the user reads it: its cause in a sentence; the
// encoder's own words go to the log.
AppError qr_refused(int reason) {
  // libqrencode sets ERANGE when the input fits no symbol. The system's text for that number
  // speaks of a numeric result, so this case gets its own words in the log.
  const bool too_long = reason == ERANGE;
  log_target(kTwoFactorLogTarget)
      ->warn("o codificador de QR recusou o endereço do app autenticador: {}",
             too_long ? std::string("data too long") : std::string(std::strerror(reason)));
  return AppError::make("INTERNAL", too_long
                                        ? "O endereço para o app autenticador é longo demais para caber num código QR"
                                        : "Não foi possível desenhar o código QR para o app autenticador");
}

}  // namespace

std::vector<TwoFactorProviderStatus> parse_two_factor_status(const nlohmann::json& answer) {
  std::vector<TwoFactorProviderStatus> out;
  // An answer of another shape, or one without an array in "Data", counts as an empty list and not
  // as an error.
  if (!answer.is_object()) return out;
  const auto data = answer.find("Data");
  if (data == answer.end() || !data->is_array()) return out;
  for (const auto& element : *data) {
    TwoFactorProviderStatus status;
    // An element that is no object still adds an entry, with provider -1 and enabled false, so the
    // list stays as long as "Data" and positions match.
    if (element.is_object()) {
      status.provider = provider_number(element);
      const auto enabled = element.find("Enabled");
      status.enabled = enabled != element.end() && enabled->is_boolean() && enabled->get<bool>();
    }
    out.push_back(status);
  }
  return out;
}

std::string percent_encode_otpauth(std::string_view text) {
  static constexpr std::string_view kKept = "-._~:@";
  std::string out;
  for (const char c : text) {
    if (is_ascii_alnum(c) || kKept.find(c) != std::string_view::npos) {
      out.push_back(c);
    } else {
      // The cast keeps bytes above 0x7F from being formatted as negative numbers where char is
      // signed: "é" in UTF-8 becomes "%C3%A9", and a space "%20".
      out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
    }
  }
  return out;
}

crypto::SecretText otpauth_uri(std::string_view email, std::string_view key) {
  constexpr std::string_view kScheme = "otpauth://totp/";
  constexpr std::string_view kSecret = "?secret=";
  constexpr std::string_view kParameters = "&issuer=Tessary&algorithm=SHA1&digits=6&period=30";
  const std::string label = percent_encode_otpauth(fmt::format("Tessary:{}", email));
  crypto::SecretText uri;
  // The sum covers every piece appended below, so the text need not grow once the key is in it. A
  // new piece has to be added here too.
  uri.reserve(kScheme.size() + label.size() + kSecret.size() + key.size() + kParameters.size());
  uri.append(kScheme);
  uri.append(label);
  uri.append(kSecret);
  uri.append(key);
  uri.append(kParameters);
  return uri;
}

AppResult<QrMatrix> encode_qr(std::string_view text) {
  // The encoder reads a C string; the address holds the key.
  crypto::SecretText content;
  // A string_view need not end in a zero byte, so the text is copied with room for one more.
  content.reserve(text.size() + 1);
  content.append(text);
  content.push_back('\0');
  // A successful call does not clear errno, so an ERANGE left by earlier work could otherwise be
  // taken for the encoder's reason.
  errno = 0;
  // Version 0 lets the encoder choose the smallest symbol that fits, and the final 1 keeps the
  // letters' case, which a percent-encoded address needs. The symbol is released by QRcode_free on
  // every return.
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeString(content.data(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
  if (!code) return std::unexpected(qr_refused(errno));
  QrMatrix matrix;
  matrix.size = code->width;
  // Width is the modules per side, so the smallest symbol, 21 wide, has 441. They stay in row
  // order, which qr_svg relies on when it computes row * n + col.
  const std::size_t count = static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width);
  matrix.dark.reserve(count);
  // The encoder marks a dark module in the lowest bit of its byte.
  for (std::size_t i = 0; i < count; ++i) matrix.dark.push_back((code->data[i] & 1) != 0);
  return matrix;
}

std::string qr_svg(const QrMatrix& matrix) {
  const int n = matrix.size;
  // Divides 200 by the full width, quiet zone included, and rounds up, so modules keep a whole
  // number of pixels. For n = 21 the width is 29, unit is 228 / 29 = 7 and side is 203.
  const int unit = std::max(1, (200 + n + 7) / (n + 8));
  const int side = unit * (n + 8);
  std::string svg = fmt::format(
      "<?xml version=\"1.0\" standalone=\"yes\"?>"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"{0}\" height=\"{0}\" "
      "viewBox=\"0 0 {0} {0}\" shape-rendering=\"crispEdges\">"
      "<rect x=\"0\" y=\"0\" width=\"{0}\" height=\"{0}\" fill=\"#fff\"/><path fill=\"#000\" d=\"",
      side);
  for (int row = 0; row < n; ++row) {
    for (int col = 0; col < n; ++col) {
      if (!matrix.dark[static_cast<std::size_t>(row) * static_cast<std::size_t>(n) + static_cast<std::size_t>(col)]) {
        continue;
      }
      // The offset of 4 leaves the quiet zone on the left and top; the 8 added to n leaves the
      // same on the right and bottom.
      const int x = (col + 4) * unit;
      const int y = (row + 4) * unit;
      // Each dark module is one closed square in a shared path. With unit 7 the top left one is
      // "M28 28h7v7H28V28": right, down, back to x, back to y.
      svg += fmt::format("M{} {}h{}v{}H{}V{}", x, y, unit, unit, x, y);
    }
  }
  svg += "\"/></svg>";
  return svg;
}

CommandAnswer account_2fa_status(AppState* state, CommandArgs&) {
  auto ctx = account_api_client(*state);
  if (!ctx) return reject(ctx.error());
  auto answer = account_request(*ctx, api::Method::Get, "/api/two-factor");
  if (!answer) return reject(answer.error());
  using S = TwoFactorProviderStatus;
  // These names become the keys of the answer, so renaming one changes what the caller reads.
  static constexpr auto kFields =
      std::tuple{answer_field("provider", &S::provider), answer_field("enabled", &S::enabled)};
  std::string text;
  store::JsonWriter out(text);
  write_record(out, parse_two_factor_status(*answer), kFields);
  return text;
}

CommandAnswer account_2fa_disable(AppState* state, CommandArgs& args) {
  auto password = args.secret("password");
  if (!password) return reject(std::move(password.error()));
  auto provider = args.i64("provider");
  if (!provider) return reject(std::move(provider.error()));
  // Checked before the guard, so a locked vault refuses it the same way.
  if (*provider < 0 || *provider > 10) return reject(AppError::make("INVALID_INPUT", "Tipo de verificação inválido"));
  auto proven = prove_account_password(*state, std::move(*password));
  if (!proven) return reject(proven.error());
  // The provider number travels under the name "type", beside the proof of the password.
  auto sent = send_proven(proven->ctx, api::Method::Put, "/api/two-factor/disable",
                          nlohmann::json{{"masterPasswordHash", proven->hash.view()}, {"type", *provider}});
  if (!sent) return reject(sent.error());
  return answer_null();
}

CommandAnswer account_2fa_authenticator_start(AppState* state, CommandArgs& args) {
  auto password = args.secret("password");
  if (!password) return reject(std::move(password.error()));
  auto proven = prove_account_password(*state, std::move(*password));
  if (!proven) return reject(proven.error());
  auto sent = send_proven(proven->ctx, api::Method::Post, "/api/two-factor/get-authenticator",
                          nlohmann::json{{"masterPasswordHash", proven->hash.view()}});
  if (!sent) return reject(sent.error());
  const SecretBody held(std::move(*sent));  // the answer carries the key
  // This pointer, and the iterators taken from it below, look into held, which therefore has to
  // stay alive until the key has been copied out.
  const nlohmann::json* answer = &*held.value;

  const auto key = answer->is_object() ? answer->find("Key") : answer->end();
  // Repeating the object test first keeps key from being dereferenced when the answer is no
  // object; a missing or non-string "Key" ends in the same refusal.
  if (!answer->is_object() || key == answer->end() || !key->is_string()) {
    return reject(AppError::make("INTERNAL", "o servidor não mandou a chave"));
  }
  const auto enabled = answer->find("Enabled");
  const bool on = enabled != answer->end() && enabled->is_boolean() && enabled->get<bool>();
  crypto::SecretText secret(key->get_ref<const std::string&>());

  // The QR code has to be made before secret is moved into the enrolment below. The label uses the
  // email of the profile that the proven context carries.
  auto matrix = encode_qr(otpauth_uri(proven->ctx.profile.email, secret));
  if (!matrix) return reject(matrix.error());
  const std::string svg = qr_svg(*matrix);
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(svg.data()), svg.size());

  const AuthenticatorEnrolment enrolment{on, std::move(secret),
                                         "data:image/svg+xml;base64," + crypto::base64_encode(bytes)};
  using A = AuthenticatorEnrolment;
  static constexpr auto kFields =
      std::tuple{answer_field("enabled", &A::enabled), answer_field("key", &A::key), answer_field("qr", &A::qr)};
  std::string text;
  store::JsonWriter out(text);
  write_record(out, enrolment, kFields);
  return text;
}

CommandAnswer account_2fa_authenticator_enable(AppState* state, CommandArgs& args) {
  auto password = args.secret("password");
  if (!password) return reject(std::move(password.error()));
  auto key = args.text("key");
  if (!key) return reject(std::move(key.error()));
  auto code = args.text("code");
  if (!code) return reject(std::move(code.error()));
  // Both checked before the guard, the code first.
  const auto token = six_digits(*code);
  if (!token) return reject(AppError::make("INVALID_INPUT", "Digite o código de 6 dígitos do app autenticador"));
  if (!is_authenticator_key(*key)) return reject(AppError::make("INVALID_INPUT", "Chave do autenticador inválida"));
  auto proven = prove_account_password(*state, std::move(*password));
  if (!proven) return reject(proven.error());
  // The key is moved only now, after its check has read it. The token is the stripped digits, so a
  // code typed as "123 456" is sent as "123456".
  auto sent = send_proven(
      proven->ctx, api::Method::Put, "/api/two-factor/authenticator",
      nlohmann::json{{"masterPasswordHash", proven->hash.view()}, {"key", std::move(*key)}, {"token", *token}});
  if (!sent) return reject(sent.error());
  return answer_null();
}

}  // namespace tessary::app::commands
