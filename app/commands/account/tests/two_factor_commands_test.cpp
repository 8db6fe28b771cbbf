/*
 * Tests the two-factor commands: listing providers, disabling one, and enrolling an authenticator
 * app. Each command that changes or reveals something checks its plain input, then the guard, then
 * the master password, and sends the password's hash as proof. Enrolment goes from the server's
 * key to an otpauth address, to a QR matrix, to an SVG returned as a data address. The drawing is
 * read back into modules here and compared with what the QR library gives.
 */
#include "app/commands/account/two_factor_commands.h"

#include <gtest/gtest.h>

#include <qrencode.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/args.h"
#include "app/commands/tests/support/vault_test_world.h"
#include "app/state/app_state.h"
#include "app/tests/config_log_capture.h"
#include "crypto/base64.h"
#include "crypto/kdf_config.h"
#include "crypto/master_key.h"
#include "crypto/symmetric.h"
#include "vault/session.h"
#include "vault/totp.h"

namespace tessary::app::two_factor_test {
namespace {

using commands::CommandAnswer;
using commands::CommandArgs;
using commands::CommandFunction;
using commands::QrMatrix;
using commands::TwoFactorProviderStatus;
using nlohmann::json;
using tessary::test::RecordedRequest;
using tessary::test::Reply;

constexpr std::string_view kMaster = "cavalo correto bateria grampo";
// The plus sign is there on purpose: left unencoded in the otpauth label, some readers would take
// it for a space.
constexpr const char* kEmail = "ana+cofre@exemplo.com";
constexpr const char* kGuardRefusal = "A verificação em duas etapas é da Conta Tessary (cofre sincronizado)";

crypto::KdfConfig test_kdf() { return crypto::KdfConfig::from_params(0, 100000, std::nullopt, std::nullopt).value(); }

// Kept after the first use, since a derivation costs 100000 iterations and each unlock needs the
// key for its verifier.
const crypto::MasterKey& master_key() {
  static const crypto::MasterKey key = crypto::derive_master_key(kMaster, kEmail, test_kdf()).value();
  return key;
}

std::string expected_password_hash() {
  return std::string(crypto::hash_master_password(master_key(), kMaster)->view());
}

struct TwoFactorWorld : commands::testing::AccountVaultWorld {
  // Hides the base's unlock, hence the qualified call at the end. The KDF values and the verifier
  // must match master_key(), or kMaster would be refused as a wrong password.
  void unlock(bool sync_enabled = true) {
    store::Profile p = account_profile(kEmail, sync_enabled);
    p.kdf_type = 0;
    p.kdf_iterations = 100000;
    p.local_verifier = crypto::local_unlock_verifier(master_key()).value();
    AccountVaultWorld::unlock(std::move(p));
  }
};

// Gives code and message together so a test can compare both at once. After an unexpected success
// it records a failure and returns two empty strings.
std::pair<std::string, std::string> refusal(const CommandAnswer& answer) {
  EXPECT_FALSE(answer);
  if (answer) return {};
  return {answer.error().value("code", ""), answer.error().value("message", "")};
}

// --- status and disable --------------------------------------------------

TEST(TwoFactorStatus, ReadsEveryElementLeniently) {
  struct Case {
    const char* name;
    json answer;
    std::vector<TwoFactorProviderStatus> statuses;
  };
  // An element that cannot be read keeps its place with type -1 and enabled false, so positions
  // still match the server's list. The string "1", the bare 7 and the fraction 1.0 are not taken
  // as types. 18446744073709551615 is 2^64 - 1 and does not fit a signed 64-bit number, so its
  // type becomes -1 while its enabled flag is kept.
  const std::vector<Case> cases = {
      {"empty Data", json{{"Data", json::array()}}, {}},
      {"lower-case key", json{{"data", json::array({json{{"Type", 0}, {"Enabled", true}}})}}, {}},
      {"bare array", json::array({json{{"Type", 0}, {"Enabled", true}}}), {}},
      {"empty body", json(nullptr), {}},
      {"mixed elements",
       json{{"Data", json::array({json{{"Type", 0}, {"Enabled", true}}, json{{"Type", "1"}, {"Enabled", "true"}}, 7,
                                  json::parse(R"({"Type":1.0})")})}},
       {{0, true}, {-1, false}, {-1, false}, {-1, false}}},
      {"duplicates kept in order, beyond 64 bits refused",
       json{{"Data", json::array({json{{"Type", 1}, {"Enabled", false}}, json{{"Type", 1}, {"Enabled", true}},
                                  json{{"Type", 18446744073709551615ull}, {"Enabled", true}}})}},
       {{1, false}, {1, true}, {-1, true}}},
  };
  for (const Case& c : cases) EXPECT_EQ(commands::parse_two_factor_status(c.answer), c.statuses) << c.name;
}

TEST(TwoFactorStatus, AnswersTheArrayInTheServersOrder) {
  TwoFactorWorld a;
  a.unlock();
  // The second element has no Enabled member, which reads as false, and 7 stays ahead of 0: the
  // list is not sorted.
  a.server.on("GET", "/api/two-factor",
              Reply::json(200, {{"Data", json::array({json{{"Type", 7}, {"Enabled", true}}, json{{"Type", 0}}})}}));
  auto answer = a.call(&commands::account_2fa_status, "account_2fa_status");
  ASSERT_TRUE(answer) << answer.error().dump();
  EXPECT_EQ(*answer, R"([{"provider":7,"enabled":true},{"provider":0,"enabled":false}])");
}

TEST(TwoFactorDisable, RefusalsBeforeAnythingIsSent) {
  TwoFactorWorld a;
  struct Case {
    const char* name;
    bool unlocked;
    bool sync;
    json args;
    std::pair<std::string, std::string> error;
  };
  // The rows pin the order of the checks: provider range, lock, sync, password. Provider 11 is
  // refused even on a locked vault, while 10 gets as far as the password check and so lies within
  // the range.
  const std::vector<Case> cases = {
      {"provider 11 on a locked vault",
       false,
       true,
       json{{"password", kMaster}, {"provider", 11}},
       {"INVALID_INPUT", "Tipo de verificação inválido"}},
      {"provider -1",
       true,
       true,
       json{{"password", kMaster}, {"provider", -1}},
       {"INVALID_INPUT", "Tipo de verificação inválido"}},
      {"locked", false, true, json{{"password", kMaster}, {"provider", 0}}, {"LOCKED", "O cofre está bloqueado"}},
      {"local vault", true, false, json{{"password", kMaster}, {"provider", 0}}, {"SYNC_DISABLED", kGuardRefusal}},
      {"wrong password",
       true,
       true,
       json{{"password", "outra senha"}, {"provider", 10}},
       {"WRONG_PASSWORD", "senha mestra incorreta"}},
  };
  for (const Case& c : cases) {
    // The world is shared by all rows, so each starts from a locked vault and does not inherit the
    // session of the row before.
    a.w.state.lock();
    if (c.unlocked) a.unlock(c.sync);
    EXPECT_EQ(refusal(a.call(&commands::account_2fa_disable, "account_2fa_disable", c.args)), c.error) << c.name;
  }
  EXPECT_TRUE(a.server.requests_to("PUT", "/api/two-factor/disable").empty());
  EXPECT_TRUE(a.server.requests_to("GET", "/api/two-factor").empty());
}

TEST(TwoFactorDisable, SendsTheProofAndMapsThePasswordRefusal) {
  TwoFactorWorld a;
  a.unlock();
  // Two answers, used in order: the first call succeeds, and the second is refused in English to
  // show that the message is reworded.
  a.server.once("PUT", "/api/two-factor/disable", Reply::empty(200));
  a.server.once("PUT", "/api/two-factor/disable",
                Reply::json(400, {{"error", "BAD"}, {"message", "Invalid password"}}));
  auto done = a.call(&commands::account_2fa_disable, "account_2fa_disable", {{"password", kMaster}, {"provider", 0}});
  ASSERT_TRUE(done) << done.error().dump();
  EXPECT_EQ(*done, "null");
  auto refused =
      refusal(a.call(&commands::account_2fa_disable, "account_2fa_disable", {{"password", kMaster}, {"provider", 0}}));
  EXPECT_EQ(refused.second, "Senha mestra incorreta");
  const auto sent = a.server.requests_to("PUT", "/api/two-factor/disable");
  ASSERT_EQ(sent.size(), 2u);
  // The command's "provider" argument goes to the server under the name "type".
  EXPECT_EQ(json::parse(sent[0].body), (json{{"masterPasswordHash", expected_password_hash()}, {"type", 0}}));
}

// --- authenticator enrolment ---------------------------------------------

TEST(OtpauthAddress, LabelKeepsOnlyTheUnreservedCharacters) {
  struct Case {
    const char* text;
    const char* encoded;
  };
  // Letters, digits and - . _ ~ stay, and so do ':' and '@', which separate the parts of the
  // label. Everything else is escaped byte by byte in UTF-8, so "ã" becomes %C3%A3.
  const std::vector<Case> cases = {
      {"Tessary:ana+cofre@exemplo.com", "Tessary:ana%2Bcofre@exemplo.com"},
      {"a b~c_d-e.f", "a%20b~c_d-e.f"},
      {"joão/?&=#", "jo%C3%A3o%2F%3F%26%3D%23"},
  };
  for (const Case& c : cases) EXPECT_EQ(commands::percent_encode_otpauth(c.text), c.encoded) << c.text;
  EXPECT_EQ(commands::otpauth_uri("ana+cofre@exemplo.com", "JBSWY3DP"),
            "otpauth://totp/Tessary:ana%2Bcofre@exemplo.com?secret=JBSWY3DP&issuer=Tessary&algorithm=SHA1&digits=6"
            "&period=30");
}

// Every square of the path, as the module it stands for.
struct DrawnSvg {
  // Width of the image. read_svg also requires the height and both viewBox sizes to equal it, so a
  // coordinate in the path is a coordinate in the image.
  int side = 0;
  // Edge length of one module in those same coordinates.
  int unit = 0;
  std::set<std::pair<int, int>> modules;  // (row, column) without the quiet zone
  int rects = 0;
  int paths = 0;
};

// Reads the drawing back as text, without an SVG parser, so it depends on the exact attribute
// order and path syntax. If the header does not match, side stays 0 and the caller's comparison
// fails.
DrawnSvg read_svg(const std::string& svg) {
  DrawnSvg drawn;
  std::smatch m;
  EXPECT_TRUE(svg.starts_with("<?xml version=\"1.0\" standalone=\"yes\"?>"));
  EXPECT_TRUE(svg.ends_with("</svg>"));
  if (std::regex_search(svg, m,
                        std::regex(R"re(<svg [^>]*width="(\d+)" height="(\d+)" viewBox="0 0 (\d+) (\d+)")re"))) {
    drawn.side = std::stoi(m[1]);
    EXPECT_EQ(m[2], m[1]);
    EXPECT_EQ(m[3], m[1]);
    EXPECT_EQ(m[4], m[1]);
  }
  const auto count = [&svg](std::string_view tag) {
    int n = 0;
    // Searches on from one character after each hit and stops at npos.
    for (auto at = svg.find(tag); at != std::string::npos; at = svg.find(tag, at + 1)) ++n;
    return n;
  };
  drawn.rects = count("<rect ");
  drawn.paths = count("<path ");
  // One square per module: move to x y, right, down, back to x, back to y. With 21 modules and
  // unit 7, the bottom-right module is drawn as M168 168h7v7H168V168.
  const std::regex square(R"(M(\d+) (\d+)h(\d+)v(\d+)H(\d+)V(\d+))");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), square); it != std::sregex_iterator(); ++it) {
    const int x = std::stoi((*it)[1]), y = std::stoi((*it)[2]), w = std::stoi((*it)[3]), h = std::stoi((*it)[4]);
    EXPECT_EQ(w, h);
    EXPECT_EQ(std::stoi((*it)[5]), x);
    EXPECT_EQ(std::stoi((*it)[6]), y);
    drawn.unit = w;
    // A corner off the grid would be rounded to a wrong module by the division below, so it is
    // caught first.
    EXPECT_EQ(x % w, 0);
    EXPECT_EQ(y % w, 0);
    // Takes off the quiet zone of four modules on each side. For the square at 168 with unit 7
    // this gives 168 / 7 - 4 = 20, the last of 21 modules.
    drawn.modules.emplace(y / w - 4, x / w - 4);
  }
  return drawn;
}

TEST(QrDrawing, ImageSizeFollowsTheModuleCount) {
  struct Case {
    int modules;
    int side;
    int unit;
  };
  // The unit is the smallest whole number that brings the image, with eight quiet modules, to at
  // least 200. For 25 modules, 33 * 6 = 198 is too small and 33 * 7 = 231 is taken; for 177, 185 *
  // 2 = 370.
  const std::vector<Case> cases = {{21, 203, 7}, {25, 231, 7}, {45, 212, 4}, {177, 370, 2}, {1, 207, 23}};
  for (const Case& c : cases) {
    QrMatrix matrix;
    matrix.size = c.modules;
    matrix.dark.assign(static_cast<std::size_t>(c.modules * c.modules), false);
    // One dark module in the far corner is enough: its position shows that neither the unit nor
    // the quiet zone is off, and the set shows that nothing else is drawn.
    matrix.dark.back() = true;  // the bottom-right module
    const DrawnSvg drawn = read_svg(commands::qr_svg(matrix));
    EXPECT_EQ(drawn.side, c.side) << c.modules;
    EXPECT_EQ(drawn.unit, c.unit) << c.modules;
    EXPECT_EQ(drawn.modules, (std::set<std::pair<int, int>>{{c.modules - 1, c.modules - 1}})) << c.modules;
  }
}

TEST(QrDrawing, DrawsExactlyTheEncodersDarkModules) {
  const crypto::SecretText uri = commands::otpauth_uri(kEmail, "JBMRJ6EKCWZR0FQOGWITP2VPTILP1DCI");
  // The same address encoded directly with libqrencode: version 0 picks the smallest symbol that
  // fits, with error correction level M and case-sensitive 8-bit data. The options must match
  // those of encode_qr, or the patterns would differ. The deleter frees the C structure.
  std::unique_ptr<QRcode, decltype(&QRcode_free)> reference(
      QRcode_encodeString(std::string(uri.view()).c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
  ASSERT_TRUE(reference);
  const int n = reference->width;
  std::set<std::pair<int, int>> dark;
  for (int row = 0; row < n; ++row) {
    for (int col = 0; col < n; ++col) {
      // Only the lowest bit of each byte tells dark from light; the other bits describe what the
      // module is used for.
      if (reference->data[row * n + col] & 1) dark.emplace(row, col);
    }
  }
  auto matrix = commands::encode_qr(uri);
  ASSERT_TRUE(matrix);
  ASSERT_EQ(matrix->size, n);
  const DrawnSvg drawn = read_svg(commands::qr_svg(*matrix));
  EXPECT_EQ(drawn.modules, dark);
  EXPECT_EQ(drawn.side, drawn.unit * (n + 8));
  // One rectangle for the background and one path holding all the dark squares.
  EXPECT_EQ(drawn.rects, 1);
  EXPECT_EQ(drawn.paths, 1);
}

// The user reads the cause in Portuguese; the encoder's English goes to the log.
TEST(QrDrawing, ContentBeyondTheLargestSymbolIsRefusedInTheUsersWords) {
  // Has to exist before the call, as it collects only what is logged during its life.
  tessary::test::LogCapture log("tessary_desktop_lib::commands::account");
  // The largest symbol holds 2331 bytes at level M, so 4000 cannot fit.
  auto refused = commands::encode_qr(std::string(4000, 'x'));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "INTERNAL");
  EXPECT_EQ(refused.error().message, "O endereço para o app autenticador é longo demais para caber num código QR");
  EXPECT_NE(log.text().find("o codificador de QR recusou o endereço do app autenticador: data too long"),
            std::string::npos)
      << log.text();
}

TEST(AuthenticatorStart, AnswersTheKeyAndTheDrawnAddress) {
  TwoFactorWorld a;
  a.unlock();
  // The three answers serve the three calls in turn: a normal key, an empty key on an account
  // where the method is already on, and a key that is a number. An empty string is still a key and
  // gets a drawing; the number is refused.
  a.server.once("POST", "/api/two-factor/get-authenticator", Reply::json(200, {{"Key", "JBSWY3DP"}}));
  a.server.once("POST", "/api/two-factor/get-authenticator", Reply::json(200, {{"Key", ""}, {"Enabled", true}}));
  a.server.on("POST", "/api/two-factor/get-authenticator", Reply::json(200, {{"Key", 5}}));

  for (const auto& [key, enabled] : std::vector<std::pair<std::string, bool>>{{"JBSWY3DP", false}, {"", true}}) {
    auto answer =
        a.call(&commands::account_2fa_authenticator_start, "account_2fa_authenticator_start", {{"password", kMaster}});
    ASSERT_TRUE(answer) << answer.error().dump();
    const json setup = json::parse(*answer);
    // Parsing loses the order of the members, so the raw text is checked for "enabled" coming
    // first.
    EXPECT_EQ(answer->substr(0, 11), R"({"enabled":)");
    EXPECT_EQ(setup["enabled"], enabled);
    EXPECT_EQ(setup["key"], key);
    const std::string qr = setup["qr"];
    constexpr std::string_view kPrefix = "data:image/svg+xml;base64,";
    ASSERT_TRUE(qr.starts_with(kPrefix));
    const auto svg = crypto::base64_decode(qr.substr(kPrefix.size())).value();
    // The expected picture is built with the same functions, so this only ties the answer to the
    // account's e-mail and key; the drawing itself is tested above.
    EXPECT_EQ(std::string(svg.begin(), svg.end()),
              commands::qr_svg(commands::encode_qr(commands::otpauth_uri(kEmail, key)).value()));
  }
  EXPECT_EQ(refusal(a.call(&commands::account_2fa_authenticator_start, "account_2fa_authenticator_start",
                           {{"password", kMaster}})),
            (std::pair<std::string, std::string>{"INTERNAL", "o servidor não mandou a chave"}));
  const auto sent = a.server.requests_to("POST", "/api/two-factor/get-authenticator");
  // The third request was sent as well: its refusal concerns the server's answer, not the input.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(json::parse(sent[0].body), (json{{"masterPasswordHash", expected_password_hash()}}));
}

// On a locked vault INVALID_INPUT means that an input check refused, and LOCKED that both checks
// passed. Where code and key are both bad, the message about the code has to win.
TEST(AuthenticatorEnable, InputIsCheckedCodeFirstBeforeTheGuard) {
  TwoFactorWorld a;  // locked
  const std::string k128(128, 'A');
  struct Case {
    std::string code;
    std::string key;
    const char* message;  // none: passes the checks and meets the lock
  };
  const char* kCode = "Digite o código de 6 dígitos do app autenticador";
  const char* kKey = "Chave do autenticador inválida";
  // Spaces and hyphens in the code are dropped before counting, so "12-34 56" is six digits, but
  // full-width digits are not accepted. The key may have 1 to 128 characters: 129 is refused, and
  // so are '+', '/' and a blank, while lower case and trailing '=' pass.
  const std::vector<Case> cases = {
      {"12345", "ABC", kCode},
      {"1234567", "ABC", kCode},
      {"１２３４５６", "ABC", kCode},
      {"12345", "A B", kCode},
      {"123 456", "", kKey},
      {"123-456", k128 + "A", kKey},
      {"123456", "ab+c", kKey},
      {"123456", "ab/c", kKey},
      {"123456", "ab c", kKey},
      {"123456", k128, nullptr},
      {"12-34 56", "jbswy3dp==", nullptr},
  };
  for (const Case& c : cases) {
    auto answer = a.call(&commands::account_2fa_authenticator_enable, "account_2fa_authenticator_enable",
                         {{"password", kMaster}, {"key", c.key}, {"code", c.code}});
    const auto [code, message] = refusal(answer);
    if (c.message) {
      EXPECT_EQ(code, "INVALID_INPUT") << c.code << " " << c.key;
      EXPECT_EQ(message, c.message) << c.code << " " << c.key;
    } else {
      EXPECT_EQ(code, "LOCKED") << c.code << " " << c.key;
    }
  }
}

TEST(AuthenticatorEnable, ServerTurnsItOnForTheCurrentCode) {
  TwoFactorWorld a;
  a.unlock();
  const std::string key = "JBSWY3DPEHPK3PXP";
  // The double accepts what an authenticator app shows now (or a moment ago).
  a.server.on("PUT", "/api/two-factor/authenticator", [key](const RecordedRequest& request) {
    const json body = json::parse(request.body);
    // Parsed with the defaults for everything but the secret, as an authenticator app would do
    // with the address from the enrolment.
    const auto params = vault::parse_totp(key, std::nullopt, std::nullopt, std::nullopt).value();
    const auto now = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    const std::string token = body.value("token", "");
    // The code of the step 30 seconds earlier is taken too, so the test does not fail when a new
    // step begins between typing and checking.
    const bool fits = token == vault::totp_code(params, now).code || token == vault::totp_code(params, now - 30).code;
    // The body must hold exactly three members: the token, the key and the password hash.
    if (!fits || body.value("key", "") != key || body.size() != 3) {
      return Reply::json(400, {{"error", "BAD"}, {"message", "Invalid token"}});
    }
    return Reply::empty(200);
  });
  const auto params = vault::parse_totp(key, std::nullopt, std::nullopt, std::nullopt).value();
  const auto now = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  std::string typed = vault::totp_code(params, now).code;
  // Typed the way apps display it, such as "123 456". The server double compares with the plain
  // digits, so success shows that the blank was removed before sending.
  typed.insert(3, " ");
  auto on = a.call(&commands::account_2fa_authenticator_enable, "account_2fa_authenticator_enable",
                   {{"password", kMaster}, {"key", key}, {"code", typed}});
  ASSERT_TRUE(on) << on.error().dump();
  EXPECT_EQ(*on, "null");

  // A code of another secret is refused by the server in English.
  auto wrong = refusal(a.call(&commands::account_2fa_authenticator_enable, "account_2fa_authenticator_enable",
                              {{"password", kMaster}, {"key", "GEZDGNBVGY3TQOJQ"}, {"code", typed}}));
  EXPECT_EQ(wrong.second, "Código inválido — confira o horário do celular e digite o código atual");
  const auto sent = a.server.requests_to("PUT", "/api/two-factor/authenticator");
  ASSERT_FALSE(sent.empty());
  // sent[0] is the accepted request, the first of the two.
  EXPECT_EQ(json::parse(sent[0].body)["masterPasswordHash"], expected_password_hash());
}

}  // namespace
}  // namespace tessary::app::two_factor_test
