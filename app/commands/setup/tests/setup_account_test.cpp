/*
 * Drives the wizard's account commands against a fake account server on the loopback and checks
 * both the answer a caller gets and the requests the server received. The fixture puts the
 * server's address into the configuration and hands JSON arguments straight to a command function,
 * on the test's own thread. A sign-in that succeeds leaves a pending login in the shared state, so
 * later calls within one test build on earlier ones; the refusal cases use a second e-mail to show
 * which login survived. One test goes through the dispatcher instead, because it is about which
 * thread does the work.
 */
#include "app/commands/setup/setup_account.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/post.hpp>
#include <nlohmann/json.hpp>

#include "app/commands/status/app_status_answer.h"
#include "app/commands/tests/support/recorded_call.h"
#include "app/commands/tests/support/setup_host.h"
#include "app/runtime.h"
#include "app/state/app_state.h"
#include "crypto/base64.h"
#include "crypto/kdf_config.h"
#include "crypto/master_key.h"
#include "crypto/rsa_keys.h"
#include "crypto/symmetric.h"
#include "tests/support/account_server.h"
#include "tests/support/temp_dir.h"

namespace tessary::app::setup_account_test {
namespace {

using commands::CommandAnswer;
using commands::CommandArgs;
using commands::CommandFunction;
using nlohmann::json;
using tessary::test::RecordedRequest;
using tessary::test::Reply;

constexpr const char* kTokenPath = "/identity/connect/token";
// Longer than the 12 characters that registration asks for, and made of several words so that the
// hint cases can repeat just a part of it, such as "Cavalo Correto".
constexpr const char* kPassword = "cavalo correto bateria grampo";

class SetupAccountTest : public ::testing::Test {
 protected:
  SetupAccountTest() {
    // The server is already listening on an address of its own by now, so the state can be built
    // with that address as its configured account server.
    AppConfig config;
    config.account_server_url = server.base_url();
    state = std::make_unique<AppState>(dir.path(), config, runtime, host);
    // The KDF settings reported before a sign-in. The first test derives its expected key from the
    // same 0 and 100000, so the two places must change together.
    server.on("POST", "/api/accounts/prelogin", Reply::json(200, {{"Kdf", 0}, {"KdfIterations", 100000}}));
  }
  // The destructor body runs before the members are destroyed, so the runtime is shut down while
  // the state, the host and the fake server still exist.
  ~SetupAccountTest() override { runtime.shutdown(); }

  // Bypasses the dispatcher and its command table: the function and the name are passed
  // separately, and the caller has to keep them matching.
  CommandAnswer call(CommandFunction command, const char* name, json args) {
    CommandArgs a(name, std::move(args));
    return command(state.get(), a);
  }
  CommandAnswer login(json input) { return call(commands::setup_login, "setup_login", json{{"input", input}}); }
  static json login_input(std::string email = "ana@exemplo.com") {
    return json{{"email", email}, {"password", kPassword}};
  }
  // Without a slug the field is left out of the answer rather than sent as null, which is how the
  // tests play a server that names no workspace.
  static json grant(std::optional<std::string> tenant_slug = std::nullopt) {
    json answer{{"access_token", "at-1"}, {"expires_in", 3600}, {"refresh_token", "rt-1"}};
    if (tenant_slug) answer["tenant_slug"] = *tenant_slug;
    return answer;
  }
  // Reads the pending login through the app status, so it shows what a caller of the status would
  // see: a JSON null when nothing is pending.
  json pending_in_status() {
    auto status = commands::build_app_status(*state);
    EXPECT_TRUE(status) << status.error().message;
    return json::parse(status->to_json())["pendingLogin"];
  }
  // Token requests in order of arrival, the refused ones included, so an index must count the
  // earlier attempts of the same test.
  std::vector<RecordedRequest> grants() const { return server.requests_to("POST", kTokenPath); }

  // Members are built in this order and destroyed in reverse. The directory must precede the host,
  // whose autostart path lies inside it, and the state comes last so that it goes before the
  // runtime, host and directory it was built with.
  tessary::test::AccountServer server{tessary::test::AccountServerOptions{.tls = false}};
  tessary::test::TempDir dir;
  Runtime runtime{2, 2};
  setup_test::SetupHost host{dir.path() / "autostart"};
  std::unique_ptr<AppState> state;
};

// A success becomes a JSON null, so comparing it with an expected error fails with a readable
// difference instead of reading an error that is not there.
json error_of(const CommandAnswer& answer) { return answer ? json() : answer.error(); }

// --- sign-in ----------------------------------------------------------------------

TEST_F(SetupAccountTest, TwoStepSignInWaitsAsThePendingLoginUntilLogout) {
  // The error is the same "invalid_grant" that a wrong password gets; the provider fields are what
  // turn it into TWO_FACTOR_REQUIRED. The hint in the expected details is the Email of provider
  // "1" in the second field.
  server.once("POST", kTokenPath,
              Reply::json(400, {{"error", "invalid_grant"},
                                {"TwoFactorProviders", {0, 1}},
                                {"TwoFactorProviders2", {{"1", {{"Email", "a***@exemplo.com"}}}}}}));
  auto input = login_input("  Ana@Exemplo.COM ");
  auto asked = login(input);
  ASSERT_FALSE(asked);
  EXPECT_EQ(asked.error(), (json{{"code", "TWO_FACTOR_REQUIRED"},
                                 {"message", "verificação em duas etapas necessária"},
                                 {"details", {{"providers", {0, 1}}, {"emailHint", "a***@exemplo.com"}}}}));
  // Being asked for the second step stores nothing, so the next call has to send the e-mail and
  // the password again along with the code.
  EXPECT_TRUE(pending_in_status().is_null());

  server.on("POST", kTokenPath, Reply::json(200, grant("acme")));
  // The code is padded with blanks and must reach the form body as plain 123456.
  input["twoFactor"] = {{"token", " 123456 "}, {"provider", 1}};
  auto answer = login(input);
  ASSERT_TRUE(answer) << answer.error().dump();
  EXPECT_EQ(json::parse(*answer), (json{{"email", "ana@exemplo.com"}, {"tenantSlug", "acme"}}));
  const auto body = grants().back().body;
  EXPECT_NE(body.find("twoFactorToken=123456"), std::string::npos) << body;
  EXPECT_NE(body.find("twoFactorProvider=1"), std::string::npos) << body;
  EXPECT_EQ(body.find("twoFactorRemember"), std::string::npos) << "remember absent counts as false";
  EXPECT_EQ(pending_in_status(),
            (json{{"email", "ana@exemplo.com"}, {"tenantSlug", "acme"}, {"serverUrl", server.base_url()}}));
  {
    // The key, the hash and the token are read from the state itself. The block ends the lock's
    // life before setup_logout, which works on the same pending login.
    auto lock = state->sign_ins().login();
    ASSERT_TRUE(*lock);
    // The expected values are derived afresh from the password and the normalized e-mail, so a
    // salt taken from the text as typed would give another key and fail here.
    const auto kdf = crypto::KdfConfig::from_params(0, 100000, std::nullopt, std::nullopt).value();
    const auto master = crypto::derive_master_key(kPassword, "ana@exemplo.com", kdf).value();
    EXPECT_EQ((*lock)->key, crypto::SecureBuffer::copy_of(master.raw()));
    EXPECT_EQ((*lock)->secret.view(), crypto::hash_master_password(master, kPassword).value().view());
    // The token answer built by grant() holds no KDF fields, so this number can only have come
    // from the prelogin reply.
    EXPECT_EQ((*lock)->token.kdf_iterations, 100000);
    EXPECT_EQ((*lock)->device_identifier.size(), 36u);
  }

  EXPECT_EQ(call(commands::setup_logout, "setup_logout", json::object()), CommandAnswer("null"));
  EXPECT_TRUE(pending_in_status().is_null());
  // A second logout finds nothing pending and still answers null, so callers need not check first.
  EXPECT_EQ(call(commands::setup_logout, "setup_logout", json::object()), CommandAnswer("null"));
}

TEST_F(SetupAccountTest, WorkspaceComesFromTheServerElseFromTheChoice) {
  // Here the server itself refuses with a 400 and lists the memberships, which must arrive in the
  // details for the user to choose from.
  server.once("POST", kTokenPath,
              Reply::json(400, {{"error", "tenant_selection_required"},
                                {"memberships", {{{"id", "t-1"}, {"slug", "acme"}, {"name", "Acme"}}}}}));
  auto asked = login(login_input());
  ASSERT_FALSE(asked);
  EXPECT_EQ(asked.error(),
            (json{{"code", "TENANT_SELECTION_REQUIRED"},
                  {"message", "escolha o workspace"},
                  {"details", {{"memberships", {{{"id", "t-1"}, {"slug", "acme"}, {"name", "Acme"}}}}}}}));

  struct Case {
    const char* name;
    std::optional<std::string> server_slug;
    std::optional<std::string> chosen;
    std::string kept;
  };
  // An absent choice and an empty one differ: "" is kept as a workspace, whereas the sign-in after
  // this loop, with no choice at all, is refused.
  const Case cases[] = {
      {"server names none, the choice is kept", std::nullopt, "beta", "beta"},
      {"the server's slug wins over the choice", "acme", "beta", "acme"},
      {"an empty choice is a workspace too", std::nullopt, "", ""},
  };
  for (const auto& c : cases) {
    // The reply is queued anew for each case, so a slug named by the server in one case cannot
    // leak into the next.
    server.once("POST", kTokenPath, Reply::json(200, grant(c.server_slug)));
    auto input = login_input();
    if (c.chosen) input["tenantSlug"] = *c.chosen;
    auto answer = login(input);
    ASSERT_TRUE(answer) << c.name << ": " << answer.error().dump();
    EXPECT_EQ(json::parse(*answer)["tenantSlug"], c.kept) << c.name;
    EXPECT_EQ(pending_in_status()["tenantSlug"], c.kept) << c.name;
  }
  // Index 0 is the sign-in refused at the top, so index 1 is the first case, where "beta" was
  // chosen. The choice also travels to the server as a header.
  EXPECT_EQ(grants()[1].header("X-Tenant-Slug"), "beta");

  // Neither the server nor the user names one: refused, the earlier pending login survives.
  server.once("POST", kTokenPath, Reply::json(200, grant()));
  auto refused = login(login_input("outra@exemplo.com"));
  ASSERT_FALSE(refused);
  // The same code as at the top of the test but a different path: the grant itself succeeded
  // without a slug, so there are no details to list and the message has its own wording.
  EXPECT_EQ(refused.error(), (json{{"code", "TENANT_SELECTION_REQUIRED"}, {"message", "Escolha o workspace"}}));
  EXPECT_EQ(pending_in_status()["email"], "ana@exemplo.com");
}

TEST_F(SetupAccountTest, ServerRefusalsReachTheFormAndLeaveThePendingLoginAlone) {
  // Starts with a sign-in that succeeds, since without one the checks in the loop would have no
  // pending login to find unchanged.
  server.once("POST", kTokenPath, Reply::json(200, grant("acme")));
  ASSERT_TRUE(login(login_input()));
  struct Case {
    json body;
    json expected;
  };
  const Case cases[] = {
      {{{"error", "email_not_verified"}},
       {{"code", "EMAIL_NOT_VERIFIED"}, {"message", "confirme seu e-mail antes de entrar"}}},
      {{{"error", "sso_required"}}, {{"code", "SSO_REQUIRED"}, {"message", "este workspace exige login por SSO"}}},
  };
  // Both refusals share the status 400, so the code and message can only follow from the "error"
  // text in the body.
  for (const auto& c : cases) {
    server.once("POST", kTokenPath, Reply::json(400, c.body));
    auto answer = login(login_input("outra@exemplo.com"));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), c.expected);
    EXPECT_EQ(pending_in_status()["email"], "ana@exemplo.com");
  }
}

TEST_F(SetupAccountTest, OnlyTheSyncPurposeTakesAndSavesATypedServer) {
  // A second server stands for the address the user typed. Telling the two apart by their request
  // counts and saved addresses shows which one a purpose leads to.
  tessary::test::AccountServer typed({.tls = false});
  typed.on("POST", "/api/accounts/prelogin", Reply::json(200, {{"Kdf", 0}, {"KdfIterations", 100000}}));
  // No provider fields go with this "invalid_grant", so it means wrong credentials and not a
  // second step.
  typed.on("POST", kTokenPath, Reply::json(400, {{"error", "invalid_grant"}}));
  server.on("POST", kTokenPath, Reply::json(200, grant("acme")));

  // A wrong password still leaves the typed address saved, without its "/".
  auto input = login_input();
  input["purpose"] = "sync";
  input["serverUrl"] = typed.base_url() + "/";
  auto refused = login(input);
  ASSERT_FALSE(refused);
  EXPECT_EQ(error_of(refused)["code"], "INVALID_CREDENTIALS");
  // Checked twice, in memory and as loaded from the directory, because an address held just in
  // memory would be gone at the next start.
  EXPECT_EQ(state->config().current().account_server_url, typed.base_url());
  EXPECT_EQ(AppConfig::load(dir.path()).account_server_url, typed.base_url());

  // Another purpose (even "Sync") ignores the typed address and rewrites nothing.
  state->config().update([&](AppConfig& c) { c.account_server_url = server.base_url(); }).value();
  input["purpose"] = "Sync";
  ASSERT_TRUE(login(input));
  // The one request is from the refused attempt above; a second would mean that "Sync" had been
  // taken for "sync".
  EXPECT_EQ(typed.requests_to("POST", kTokenPath).size(), 1u);

  // A blank typed address falls back to the configured one.
  input["purpose"] = "sync";
  input["serverUrl"] = "   ";
  ASSERT_TRUE(login(input));
  EXPECT_EQ(pending_in_status()["serverUrl"], server.base_url());

  // Plain http to a host that is not the loopback: refused before anything is saved or sent.
  const auto before = server.request_count();
  input["serverUrl"] = "http://exemplo.com";
  EXPECT_EQ(error_of(login(input)),
            (json{{"code", "INVALID_INPUT"}, {"message", "Endereço do servidor inválido — use https://"}}));
  EXPECT_EQ(state->config().current().account_server_url, server.base_url());
  // Compared with the count taken just before, as the server has already served earlier sign-ins.
  // An unchanged total rules out a prelogin as well as a token request.
  EXPECT_EQ(server.request_count(), before);
}

// --- e-mail verification ----------------------------------------------------------

TEST_F(SetupAccountTest, VerificationCodeIsSentAsItsEightDigits) {
  server.on("POST", "/api/accounts/verify-email", Reply::empty(204));
  // Blanks and hyphens are dropped, so these three spellings reduce to the same eight digits.
  for (const char* typed : {"1234 5678", "1234-5678", "  12345678 "}) {
    auto answer = call(commands::setup_verify_email, "setup_verify_email",
                       json{{"input", {{"email", " Ana@Exemplo.com "}, {"code", typed}}}});
    ASSERT_EQ(answer, CommandAnswer("null")) << typed;
    const auto sent = server.requests_to("POST", "/api/accounts/verify-email").back();
    // Compared as text, so the order of the keys and the absence of further fields count too. The
    // e-mail is normalized here just as for a sign-in.
    EXPECT_EQ(sent.body, R"({"code":"12345678","email":"ana@exemplo.com"})") << typed;
    EXPECT_FALSE(sent.has_header("Authorization"));
    EXPECT_FALSE(sent.has_header("X-Tenant-Slug"));
  }
  // Forgets the three accepted requests, so that the zero at the end of the test speaks for the
  // refused cases alone.
  server.clear_requests();

  struct Case {
    std::string email;
    std::string code;
    std::string message;
  };
  // One byte over the 254 allowed: 245 letters plus the 10 bytes of "@exemplo.c". Its form is
  // otherwise valid, so the length alone is what refuses it.
  const std::string long_email = std::string(245, 'a') + "@exemplo.c";  // 255 bytes
  const std::string code_text = "Digite o código de 8 dígitos que enviamos por e-mail";
  const std::string email_text = "Informe o e-mail da conta";
  // A dot or a tab between the digits is refused although a blank or a hyphen is not. The last
  // case is wrong in both fields and expects the e-mail's message, which fixes the order of the
  // checks: e-mail first, then code.
  const Case cases[] = {
      {"ana@exemplo.com", "1234567", code_text},
      {"ana@exemplo.com", "123456789", code_text},
      {"ana@exemplo.com", "1234a678", code_text},
      {"ana@exemplo.com", "1234.5678", code_text},
      {"ana@exemplo.com", "1234\t5678", code_text},
      {"ana @exemplo.com", "12345678", email_text},
      {"anaexemplo.com", "12345678", email_text},
      {long_email, "12345678", email_text},
      {"", "12345678", email_text},
      {"sem arroba", "x", email_text},
  };
  for (const auto& c : cases) {
    auto answer = call(commands::setup_verify_email, "setup_verify_email",
                       json{{"input", {{"email", c.email}, {"code", c.code}}}});
    EXPECT_EQ(error_of(answer), (json{{"code", "INVALID_INPUT"}, {"message", c.message}})) << c.email << " " << c.code;
  }
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(SetupAccountTest, ResendIgnoresTheCodeAndServerRefusalsKeepTheirText) {
  server.on("POST", "/api/accounts/resend-verification", Reply::empty(200));
  // The input is an array here, its values read by position: the e-mail, then the code. That code
  // could not pass setup_verify_email, yet the resend accepts the input and sends the e-mail
  // alone.
  auto resent = call(commands::setup_resend_verification, "setup_resend_verification",
                     json{{"input", json::array({"Ana@Exemplo.com", "não é código"})}});
  ASSERT_EQ(resent, CommandAnswer("null")) << error_of(resent).dump();
  EXPECT_EQ(server.requests_to("POST", "/api/accounts/resend-verification").at(0).body,
            R"({"email":"ana@exemplo.com"})");

  // The code is well formed, so it passes the local check and the refusal comes from the server,
  // whose message is kept under the code API.
  server.on("POST", "/api/accounts/verify-email", Reply::json(400, {{"message", "Código inválido ou expirado"}}));
  auto wrong = call(commands::setup_verify_email, "setup_verify_email",
                    json{{"input", {{"email", "ana@exemplo.com"}, {"code", "12345678"}}}});
  EXPECT_EQ(error_of(wrong), (json{{"code", "API"}, {"message", "Código inválido ou expirado"}}));
}

TEST_F(SetupAccountTest, VerificationGoesToTheTypedServerOnlyForSync) {
  tessary::test::AccountServer typed({.tls = false});
  typed.on("POST", "/api/accounts/verify-email", Reply::empty(200));
  server.on("POST", "/api/accounts/verify-email", Reply::empty(200));
  // The first of the three goes to the typed server, the other two to the configured one, hence
  // the counts 1 and 2 below. The purpose is matched exactly, letter case included.
  for (const char* purpose : {"sync", "Sync", ""}) {
    ASSERT_EQ(call(commands::setup_verify_email, "setup_verify_email",
                   json{{"input",
                         {{"email", "ana@exemplo.com"},
                          {"code", "12345678"},
                          {"purpose", purpose},
                          {"serverUrl", typed.base_url()}}}}),
              CommandAnswer("null"))
        << purpose;
  }
  EXPECT_EQ(typed.request_count(), 1u);
  EXPECT_EQ(server.request_count(), 2u);
  EXPECT_EQ(state->config().current().account_server_url, server.base_url()) << "verification saves nothing";
}

// --- registration -------------------------------------------------------------------

json register_input() {
  // Valid as it stands, though nearly every field needs trimming or lower-casing. Other tests
  // replace a single field of it, so a refusal they see comes from that field.
  return json{{"email", "  Nova@Exemplo.COM "},
              {"name", "  Ana Souza "},
              {"password", kPassword},
              {"hint", "   "},
              {"company", "   "},
              {"slug", " Minha-Empresa "}};
}

TEST_F(SetupAccountTest, RegistrationSendsOnlySealedKeysMadeHere) {
  server.on("POST", "/api/accounts/register", Reply::empty(201));
  auto answer = call(commands::setup_register, "setup_register", json{{"input", register_input()}});
  ASSERT_EQ(answer, CommandAnswer("null")) << error_of(answer).dump();
  const auto sent = server.requests_to("POST", "/api/accounts/register").at(0);
  EXPECT_EQ(sent.header("Content-Type"), "application/json");
  EXPECT_FALSE(sent.has_header("Authorization"));
  // The ordered type keeps the keys as they were sent; plain json would sort them and hide a
  // change of order from the list below.
  const auto body = nlohmann::ordered_json::parse(sent.body);

  std::vector<std::string> keys;
  for (const auto& [key, value] : body.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"email", "name", "masterPasswordHash", "key", "keys", "kdf",
                                            "kdfIterations", "tenantName", "tenantSlug"}))
      << "a blank hint is left out";
  EXPECT_EQ(body["email"], "nova@exemplo.com");
  EXPECT_EQ(body["name"], "Ana Souza");
  EXPECT_EQ(body["kdf"], 0);
  // A new account gets 600000 iterations, unlike the 100000 of the fixture's prelogin reply, so a
  // value borrowed from that reply would show.
  EXPECT_EQ(body["kdfIterations"], 600000);
  // A blank company is sent as an empty string, whereas a blank hint is left out of the body
  // altogether.
  EXPECT_EQ(body["tenantName"], "");
  EXPECT_EQ(body["tenantSlug"], "minha-empresa");

  // The trimmed, lower-cased e-mail salts the derivation.
  const auto kdf = crypto::KdfConfig::from_params(0, 600000, std::nullopt, std::nullopt).value();
  const auto master = crypto::derive_master_key(kPassword, "nova@exemplo.com", kdf).value();
  EXPECT_EQ(body["masterPasswordHash"].get<std::string>(), crypto::hash_master_password(master, kPassword)->view());
  // Walks the chain a later sign-in depends on: the master key opens the user key, the user key
  // opens the private key, and the public key computed from that must equal the one sent. A
  // mismatch at some step would leave an account whose data cannot be opened.
  auto user_key = crypto::unwrap_user_key(body["key"].get<std::string>(), master);
  ASSERT_TRUE(user_key);
  auto private_der = crypto::decrypt_to_bytes(body["keys"]["encryptedPrivateKey"].get<std::string>(), *user_key);
  ASSERT_TRUE(private_der);
  auto public_der = crypto::public_key_der_from_private_der(private_der->span());
  ASSERT_TRUE(public_der);
  EXPECT_EQ(body["keys"]["publicKey"].get<std::string>(), crypto::base64_encode(*public_der));
}

// The key derivation and the RSA generation run in the command body, which
// the dispatcher runs on the blocking pool: the runtime's only worker stays
// free to run other tasks while the registration is under way.
TEST(SetupRegisterDispatch, KeysAreMadeOffTheRuntimeWorkers) {
  tessary::test::AccountServer server({.tls = false});
  tessary::test::TempDir dir;
  // With a single worker, a registration running on it would leave no thread for the task posted
  // below.
  Runtime runtime{1, 1};
  setup_test::SetupHost host{dir.path() / "autostart"};
  AppConfig config;
  config.account_server_url = server.base_url();
  AppState state(dir.path(), config, runtime, host);
  bool worker_free = false;
  // Runs while the command is still waiting for this reply, so the registration is certainly under
  // way. It posts a task to the runtime and waits for it to run; if the command occupied the
  // worker, the wait would end after 60 seconds with worker_free false.
  server.on("POST", "/api/accounts/register", [&](const RecordedRequest&) {
    std::promise<void> ran;
    boost::asio::post(runtime.executor(), [&ran] { ran.set_value(); });
    worker_free = ran.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    return Reply::empty(200);
  });
  commands::Dispatcher dispatcher(runtime);
  // The command works on an AppState, so the dispatcher must have one before the call is
  // dispatched.
  dispatcher.manage(&state);
  auto answer = std::make_shared<commands::testing::Answer>();
  auto call = commands::testing::call_of("setup_register", json{{"input", register_input()}}, answer);
  ASSERT_TRUE(dispatcher.dispatch(call));
  // Twice as long as the handler's own wait, so an occupied worker shows up as worker_free being
  // false and not as a missing answer.
  ASSERT_TRUE(answer->wait(std::chrono::seconds(120)));
  EXPECT_EQ(answer->resolved, "null") << (answer->rejected ? answer->rejected->dump() : "");
  EXPECT_TRUE(worker_free);
  // There is no fixture here to do it: the runtime is shut down while the dispatcher and the state
  // still exist.
  runtime.shutdown();
}

TEST_F(SetupAccountTest, InvalidRegistrationCostsNoKeyAndNoRequest) {
  struct Case {
    const char* key;
    json value;
    const char* message;
  };
  // Counted in bytes this would reach the minimum of 12, so its refusal shows that the password's
  // length is counted in characters.
  const char* short_password = "senha curtá";  // 11 characters, 12 bytes
  // The slug lengths 2 and 51 lie just outside the range of 3 to 50. The hint is compared without
  // regard to case, and both directions count: a hint that contains the password and a hint that
  // is merely a part of it.
  const Case cases[] = {
      {"password", short_password, "A senha mestra precisa de pelo menos 12 caracteres"},
      {"email", "nova.exemplo.com", "Informe um e-mail válido"},
      {"slug", "ab", "Subdomínio inválido: use de 3 a 50 letras minúsculas, números e hífens"},
      {"slug", std::string(51, 'a'), "Subdomínio inválido: use de 3 a 50 letras minúsculas, números e hífens"},
      {"slug", "-empresa", "Subdomínio inválido: use de 3 a 50 letras minúsculas, números e hífens"},
      {"slug", "empresa-", "Subdomínio inválido: use de 3 a 50 letras minúsculas, números e hífens"},
      {"slug", "minha_empresa", "Subdomínio inválido: use de 3 a 50 letras minúsculas, números e hífens"},
      {"slug", "coração", "Subdomínio inválido: use de 3 a 50 letras minúsculas, números e hífens"},
      {"hint", kPassword, "A dica não pode conter a senha"},
      {"hint", std::string("  minha senha é ") + kPassword + " ", "A dica não pode conter a senha"},
      // A piece of the password, in other letter case, gives it away too.
      {"hint", " Cavalo Correto ", "A dica não pode conter a senha"},
      {"hint", "CAVALO CORRETO BATERIA GRAMPO", "A dica não pode conter a senha"},
  };
  for (const auto& c : cases) {
    // Starts from valid input each time, so the one replaced field decides the message.
    auto input = register_input();
    input[c.key] = c.value;
    auto answer = call(commands::setup_register, "setup_register", json{{"input", input}});
    EXPECT_EQ(error_of(answer), (json{{"code", "INVALID_INPUT"}, {"message", c.message}})) << c.key << " " << c.value;
  }
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(SetupAccountTest, RegistrationRefusalShowsTheServersText) {
  struct Case {
    Reply reply;
    const char* message;
  };
  // When both fields are present "error" wins over "message". A body that is not JSON yields the
  // fixed text, so the page's markup does not reach the user.
  const Case cases[] = {
      {Reply::json(409, {{"error", "Subdomínio já em uso"}, {"message", "outro texto"}}), "Subdomínio já em uso"},
      {Reply::json(400, {{"message", "E-mail já cadastrado"}}), "E-mail já cadastrado"},
      {Reply::text(500, "<html>erro</html>", "text/html"), "Não foi possível criar a conta"},
  };
  for (const auto& c : cases) {
    server.once("POST", "/api/accounts/register", c.reply);
    auto input = register_input();
    input["hint"] = "um animal e uma cor";  // shares no piece with the password
    auto answer = call(commands::setup_register, "setup_register", json{{"input", input}});
    EXPECT_EQ(error_of(answer), (json{{"code", "API"}, {"message", c.message}}));
  }
  // The counterpart of the blank hint in the test above: one with content is sent, under the name
  // masterPasswordHint, even though the server then refuses the account.
  const auto sent = nlohmann::json::parse(server.requests_to("POST", "/api/accounts/register").at(0).body);
  EXPECT_EQ(sent["masterPasswordHint"], "um animal e uma cor");
}

// --- slug check ----------------------------------------------------------------------

TEST_F(SetupAccountTest, SlugCheckPassesTheServersVerdictOn) {
  struct Case {
    Reply reply;
    json expected;
  };
  // A 409 that carries a verdict is an answer and not a failure. A missing reason becomes null,
  // and fields beyond the two expected ones are dropped.
  const Case cases[] = {
      {Reply::json(200, {{"available", true}}), json{{"available", true}, {"reason", nullptr}}},
      {Reply::json(409, {{"available", false}, {"reason", "em uso"}, {"extra", 1}}),
       json{{"available", false}, {"reason", "em uso"}}},
  };
  for (const auto& c : cases) {
    server.once("GET", "/api/accounts/check-slug", c.reply);
    auto answer = call(commands::setup_check_slug, "setup_check_slug", json{{"slug", "  Minha Empresa "}});
    ASSERT_TRUE(answer) << error_of(answer).dump();
    EXPECT_EQ(json::parse(*answer), c.expected);
  }
  // The slug is trimmed and encoded, its inner blank becoming "+", but it is neither lower-cased
  // nor checked for form: the verdict is left to the server.
  EXPECT_EQ(server.requests_to("GET", "/api/accounts/check-slug").at(0).query, "slug=Minha+Empresa");

  // A 200 alone is not enough: without "available" there is no verdict to pass on, so the call
  // fails instead of assuming one.
  server.once("GET", "/api/accounts/check-slug", Reply::json(200, {{"reason", "sem veredito"}}));
  auto odd = call(commands::setup_check_slug, "setup_check_slug", json{{"slug", "acme"}});
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error()["code"], "API");
  // Just the start of the message is fixed; what follows describes the parsing fault and may
  // change.
  EXPECT_TRUE(odd.error()["message"].get<std::string>().starts_with("resposta inesperada do servidor: "));
}

TEST(SetupAccountTable, EveryAccountSetupCommandIsInTheTable) {
  for (const char* name : {"setup_login", "setup_logout", "setup_verify_email", "setup_resend_verification",
                           "setup_register", "setup_check_slug", "setup_finish"}) {
    // The other tests call the functions directly and would still pass if a command had no entry,
    // so the table is looked up here by name.
    const auto* entry = commands::find_command(commands::command_table(), name);
    ASSERT_NE(entry, nullptr) << name;
    // These commands wait for a server, derive keys or write files, so they must not be marked as
    // synchronous.
    EXPECT_FALSE(entry->synchronous) << name;
    EXPECT_TRUE(entry->takes_state) << name;
  }
}

}  // namespace
}  // namespace tessary::app::setup_account_test
