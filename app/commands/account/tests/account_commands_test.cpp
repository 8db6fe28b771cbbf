/*
 * Exercises the device, recovery key, fingerprint and security overview commands against a
 * scripted server, and their JSON readers directly through tables of cases. A command test builds
 * its own world, unlocks a profile in it, scripts replies by method and path, then checks the
 * answer's exact text and the requests the server recorded. The password, the e-mail and the key
 * derivation settings are shared: the profile's verifier, the expected password proofs and the
 * recovery checks are all computed from them, so they must change together.
 */
#include "app/commands/account/account_commands.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/args.h"
#include "app/commands/tests/support/vault_test_world.h"
#include "app/state/app_state.h"
#include "crypto/account_recovery.h"
#include "crypto/kdf_config.h"
#include "crypto/master_key.h"
#include "crypto/rsa_keys.h"
#include "crypto/symmetric.h"
#include "vault/session.h"

namespace tessary::app::account_commands_test {
namespace {

using commands::CommandAnswer;
using commands::CommandArgs;
using commands::CommandFunction;
using commands::DeviceView;
using nlohmann::json;
using tessary::test::RecordedRequest;
using tessary::test::Reply;

constexpr std::string_view kMaster = "cavalo correto bateria grampo";
constexpr const char* kEmail = "ana@exemplo.com";
constexpr const char* kThisDevice = "0f0e0d0c-0b0a-4908-8706-050403020100";
// Device, recovery and overview commands all refuse a local vault with this one sentence, although
// its text speaks of two-step verification.
constexpr const char* kGuardRefusal = "A verificação em duas etapas é da Conta Tessary (cofre sincronizado)";

// Must stay equal to the type 0 and 100000 iterations that AccountWorld::profile() stores.
// Otherwise a key derived from the profile's settings would no longer match the verifier or the
// expected hashes.
crypto::KdfConfig test_kdf() { return crypto::KdfConfig::from_params(0, 100000, std::nullopt, std::nullopt).value(); }

// The master key of kMaster, derived once for the whole file.
const crypto::MasterKey& master_key() {
  static const crypto::MasterKey key = crypto::derive_master_key(kMaster, kEmail, test_kdf()).value();
  return key;
}

// An account vault whose master password is kMaster. The user key is random for each world, so a
// test that unwraps a key has to compare it with the key of the same world.
struct AccountWorld : commands::testing::AccountVaultWorld {
  crypto::SymmetricKey user_key = crypto::SymmetricKey::generate().value();

  // With sync_enabled false this is the local vault that the guard refuses. The verifier lets a
  // command check kMaster without the server, and the device identifier is what marks a listed
  // device as this computer.
  store::Profile profile(bool sync_enabled = true) const {
    store::Profile p = account_profile(kEmail, sync_enabled);
    p.kdf_type = 0;
    p.kdf_iterations = 100000;
    p.local_verifier = crypto::local_unlock_verifier(master_key()).value();
    p.device_identifier = kThisDevice;
    return p;
  }
  // The session gets a clone, so one test can unlock several profiles in turn and still compare
  // against user_key afterwards.
  vault::SessionPtr unlock(store::Profile p) { return AccountVaultWorld::unlock(std::move(p), user_key.clone()); }
  vault::SessionPtr unlock_account() { return unlock(profile()); }
};

// Turns a command's JSON error into an AppError that can be compared whole; a missing code or
// message reads as empty text. An unexpected success is recorded as a failure and gives a default
// error, so the calling test carries on.
AppError rejected(const CommandAnswer& answer) {
  EXPECT_FALSE(answer);
  if (answer) return {};
  return AppError::make(answer.error().value("code", ""), answer.error().value("message", ""));
}

// The proof of the current password as the server should receive it, computed here independently
// of the command under test.
std::string expected_password_hash() {
  return std::string(crypto::hash_master_password(master_key(), kMaster)->view());
}

// --- devices -------------------------------------------------------------

json device(const std::string& id, const std::string& identifier, const std::string& revised) {
  // The name follows from the id and the type and creation date are fixed, so the expected answer
  // can be written out from the three arguments: id "me" gives the name "PC me".
  return {{"Id", id},  {"Identifier", identifier}, {"Name", "PC " + id},
          {"Type", 6}, {"CreationDate", "c"},      {"RevisionDate", revised}};
}

// Covers which elements survive the reading and how they are ordered. Member names are
// case-sensitive: a list under "data" instead of "Data" yields no devices.
TEST(DeviceList, ReadsTheServersAnswer) {
  struct Case {
    const char* name;
    json answer;
    std::vector<std::string> ids;
  };
  // In the ordering case "me" leads although its date is the oldest. The rest compare dates as
  // text, latest first: "2025-06-01T" is longer than its prefix "2025-06-01", so "pre" precedes
  // "new". "new" and "tie" have equal dates and keep the server's order, and "old" from 2024 ends
  // the list.
  const std::vector<Case> cases = {
      {"no Data", json{{"data", json::array({device("a", "x", "1")})}}, {}},
      {"Data not an array", json{{"Data", json::object()}}, {}},
      {"answer not an object", json::array({device("a", "x", "1")}), {}},
      {"elements without a string Id are skipped",
       json{{"Data", json::array({json{{"Name", "sem id"}}, json{{"Id", 7}}, 3, device("b", "x", "1")})}},
       {"b"}},
      {"this computer first, then the most recently changed; a prefix counts as smaller",
       json{{"Data", json::array({device("old", "x", "2024-01-01"), device("new", "x", "2025-06-01"),
                                  device("me", kThisDevice, "2020-01-01"), device("pre", "x", "2025-06-01T"),
                                  device("tie", "x", "2025-06-01")})}},
       {"me", "pre", "new", "tie", "old"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> ids;
    for (const auto& d : commands::parse_device_list(c.answer, kThisDevice)) ids.push_back(d.id);
    EXPECT_EQ(ids, c.ids) << c.name;
  }
}

// Members that are missing or of the wrong type fall back to a default instead of dropping the
// device; the string Id is the one thing an element needs to be listed.
TEST(DeviceList, FillsMissingMembersAndMarksOnlyTheExactIdentifier) {
  struct Case {
    const char* name;
    json element;
    std::optional<std::string> own;
    DeviceView view;
  };
  // A type that is absent, fractional, text or too large for a signed 64-bit integer becomes -1,
  // yet -3 is kept, so negative values are not filtered as such. The own-device mark needs
  // identical text: the same identifier in upper case does not count, and a profile without an
  // identifier marks nothing.
  const std::vector<Case> cases = {
      {"bare", json{{"Id", "a"}}, kThisDevice, DeviceView{"a", "", -1, "", "", false}},
      {"fractional type", json{{"Id", "a"}, {"Type", 1.5}}, kThisDevice, DeviceView{"a", "", -1, "", "", false}},
      {"text type", json{{"Id", "a"}, {"Type", "6"}}, kThisDevice, DeviceView{"a", "", -1, "", "", false}},
      {"type beyond 64 bits", json{{"Id", "a"}, {"Type", 18446744073709551615ull}}, kThisDevice,
       DeviceView{"a", "", -1, "", "", false}},
      {"negative type", json{{"Id", "a"}, {"Type", -3}}, kThisDevice, DeviceView{"a", "", -3, "", "", false}},
      {"name not a string", json{{"Id", "a"}, {"Name", 5}, {"Identifier", kThisDevice}}, kThisDevice,
       DeviceView{"a", "", -1, "", "", true}},
      {"identifier in other letter case", json{{"Id", "a"}, {"Identifier", "0F0E0D0C-0B0A-4908-8706-050403020100"}},
       kThisDevice, DeviceView{"a", "", -1, "", "", false}},
      {"profile without identifier", json{{"Id", "a"}, {"Identifier", kThisDevice}}, std::nullopt,
       DeviceView{"a", "", -1, "", "", false}},
      {"full", device("z", kThisDevice, "r"), kThisDevice, DeviceView{"z", "PC z", 6, "c", "r", true}},
  };
  for (const Case& c : cases) EXPECT_EQ(commands::parse_device(c.element, c.own), c.view) << c.name;
}

TEST(AccountDevices, ListsThemWithThisComputerMarked) {
  AccountWorld a;
  a.unlock_account();
  // Two entries carry this computer's identifier, as the mark depends on Identifier and not on Id.
  // Both come first, ordered between themselves by date: "me2" with "3", then "me" with "1". The
  // other device follows although its "2" is later than the "1" of "me".
  a.server.on(
      "GET", "/api/devices",
      Reply::json(200, {{"Data", json::array({device("11111111-2222-4333-8444-555555555555", "outro", "2"),
                                              device("me", kThisDevice, "1"), device("me2", kThisDevice, "3")})}}));
  auto answer = a.call(commands::account_devices, "account_devices");
  ASSERT_TRUE(answer) << answer.error().dump();
  EXPECT_EQ(*answer, R"([{"id":"me2","name":"PC me2","deviceType":6,"createdAt":"c","updatedAt":"3","current":true},)"
                     R"({"id":"me","name":"PC me","deviceType":6,"createdAt":"c","updatedAt":"1","current":true},)"
                     R"({"id":"11111111-2222-4333-8444-555555555555","name":"PC 11111111-2222-4333-8444-555555555555",)"
                     R"("deviceType":6,"createdAt":"c","updatedAt":"2","current":false}])");
  // One call makes exactly one request, with the token and the tenant in its headers and nothing
  // in the body.
  const auto sent = a.server.requests_to("GET", "/api/devices");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer token-valido");
  EXPECT_EQ(sent[0].header("X-Tenant-Slug"), "acme");
  EXPECT_TRUE(sent[0].body.empty());

  // Scripting the same route again replaces the earlier reply. A 500 is reported under the general
  // code "API"; the server's own "BOOM" does not reach the caller.
  a.server.on("GET", "/api/devices", Reply::json(500, {{"error", "BOOM"}, {"message", "falhou"}}));
  EXPECT_EQ(rejected(a.call(commands::account_devices, "account_devices")).code, "API");
}

// The request count at the end is the point: the guard has to refuse before anything is sent. The
// removal uses a well-formed id, so it is not turned away earlier as invalid input.
TEST(AccountDevices, LocalVaultGetsTheGuardsSentenceWithoutTraffic) {
  AccountWorld a;
  a.unlock(a.profile(false));
  EXPECT_EQ(rejected(a.call(commands::account_devices, "account_devices")),
            AppError::make("SYNC_DISABLED", kGuardRefusal));
  EXPECT_EQ(rejected(a.call(commands::account_device_remove, "account_device_remove",
                            {{"id", "11111111-2222-4333-8444-555555555555"}})),
            AppError::make("SYNC_DISABLED", kGuardRefusal));
  EXPECT_EQ(a.server.request_count(), 0u);
}

// Upper case, braces, no hyphens and a URN prefix in capitals all name the same device. The DELETE
// reply is scripted for the lower-case hyphenated path alone, so the request must use that form
// whatever was typed.
TEST(AccountDeviceRemove, AcceptsEveryUuidFormAndDeletesTheCanonicalId) {
  constexpr const char* kOther = "a1b2c3d4-e5f6-4789-8abc-def012345678";
  for (const std::string& typed :
       {std::string(kOther), std::string("A1B2C3D4-E5F6-4789-8ABC-DEF012345678"),
        std::string("{a1b2c3d4-e5f6-4789-8abc-def012345678}"), std::string("a1b2c3d4e5f647898abcdef012345678"),
        std::string("URN:UUID:a1b2c3d4-e5f6-4789-8abc-def012345678")}) {
    SCOPED_TRACE(typed);
    AccountWorld a;
    a.unlock_account();
    // The removal consults the device list before deleting, so the list has to contain the target.
    // This computer is in it too, to show that its presence does not block removing another
    // device.
    a.server.on(
        "GET", "/api/devices",
        Reply::json(200, {{"Data", json::array({device(kOther, "outro", "1"), device("me", kThisDevice, "1")})}}));
    a.server.on("DELETE", std::string("/api/devices/") + kOther, Reply::empty(200));
    auto answer = a.call(commands::account_device_remove, "account_device_remove", {{"id", typed}});
    ASSERT_TRUE(answer) << answer.error().dump();
    EXPECT_EQ(*answer, "null");
    const auto deleted = a.server.requests_to("DELETE", std::string("/api/devices/") + kOther);
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].header("Authorization"), "Bearer token-valido");
  }
}

// Walks through the refusals in the order the command reaches them: malformed id, locked vault,
// this computer, and an id that the list does not contain.
TEST(AccountDeviceRemove, RefusesWhatItMustNotRemove) {
  constexpr const char* kMine = "0f0e0d0c-0b0a-4908-8706-0504030201ff";
  constexpr const char* kUpper = "B1B2C3D4-E5F6-4789-8ABC-DEF012345678";
  AccountWorld a;
  // A malformed id is refused before the guard, even on a locked vault.
  for (const char* bad : {"", "abc", "a1b2c3d4-e5f6-4789-8abc-def01234567", "{a1b2c3d4e5f647898abcdef012345678}",
                          "a1b2c3d4-e5f6-4789-8abc-def01234567g", "uuid:a1b2c3d4-e5f6-4789-8abc-def012345678"}) {
    // Several of these are near misses of accepted forms: one digit short, braces around an id
    // without hyphens, a "g" as the last digit, and "uuid:" without "urn:" before it.
    EXPECT_EQ(rejected(a.call(commands::account_device_remove, "account_device_remove", {{"id", bad}})),
              AppError::make("INVALID_INPUT", "Dispositivo inválido"))
        << bad;
  }
  // The vault is still locked, but this id is well formed, so it passes the first check and meets
  // the lock.
  EXPECT_EQ(rejected(a.call(commands::account_device_remove, "account_device_remove",
                            {{"id", "a1b2c3d4-e5f6-4789-8abc-def012345678"}}))
                .code,
            "LOCKED");

  a.unlock_account();
  // The first entry's Id differs from kThisDevice in its last digits; only its Identifier matches.
  // Refusing it shows that the own-computer check goes by the Identifier of the listed device, not
  // by the id that was typed.
  a.server.on("GET", "/api/devices",
              Reply::json(200, {{"Data", json::array({device(kMine, kThisDevice, "1"), device(kUpper, "x", "1")})}}));
  EXPECT_EQ(rejected(a.call(commands::account_device_remove, "account_device_remove", {{"id", kMine}})),
            AppError::make("INVALID_INPUT", "Este é o computador em uso — para desconectá-lo, use Sair"));
  // The server's upper-case id never equals the canonical lower-case one.
  EXPECT_EQ(rejected(a.call(commands::account_device_remove, "account_device_remove", {{"id", kUpper}})),
            AppError::make("NOT_FOUND", "Dispositivo não encontrado"));
  // Looks over every request of the test: the list may be fetched, but none of the refusals may
  // have sent a deletion.
  for (const auto& r : a.server.requests()) EXPECT_NE(r.method, "DELETE") << r.path;
}

// --- recovery key -----------------------------------------------------------

TEST(RecoveryKeyStatus, ReadsTheAnswerOrItsDataMember) {
  struct Case {
    const char* name;
    json answer;
    commands::RecoveryKeyStatus status;
  };
  // The mere presence of "data" decides where to read: with "data" null, the "enabled" beside it
  // is ignored and the status is the default. Values are not converted, so the text "true" does
  // not count as enabled and a numeric date is dropped.
  const std::vector<Case> cases = {
      {"top level", json{{"enabled", true}, {"createdAt", "2025-01-02"}}, {true, "2025-01-02"}},
      {"inside data", json{{"data", {{"enabled", true}, {"createdAt", "2025-01-02"}}}}, {true, "2025-01-02"}},
      {"data null wins over the top level", json{{"data", nullptr}, {"enabled", true}}, {false, std::nullopt}},
      {"enabled as text, date as number", json{{"enabled", "true"}, {"createdAt", 5}}, {false, std::nullopt}},
      {"empty body", json(), {false, std::nullopt}},
  };
  for (const Case& c : cases) EXPECT_EQ(commands::read_recovery_key_status(c.answer), c.status) << c.name;
}

TEST(AccountRecovery, StatusIsAnsweredFromTheServer) {
  AccountWorld a;
  a.unlock_account();
  // The one-time reply is used up first and the standing one answers the second call. A 200
  // without a body therefore has to read as "no recovery key", not as an error.
  a.server.once("GET", "/api/accounts/recovery-key", Reply::empty(200));
  a.server.on("GET", "/api/accounts/recovery-key",
              Reply::json(200, {{"data", {{"enabled", true}, {"createdAt", "2025-03-04T05:06:07Z"}}}}));
  auto empty = a.call(commands::account_recovery_status, "account_recovery_status");
  ASSERT_TRUE(empty) << empty.error().dump();
  EXPECT_EQ(*empty, R"({"enabled":false,"createdAt":null})");
  auto set = a.call(commands::account_recovery_status, "account_recovery_status");
  ASSERT_TRUE(set);
  EXPECT_EQ(*set, R"({"enabled":true,"createdAt":"2025-03-04T05:06:07Z"})");
}

// Generates two codes with the same password to show that each is fresh, then checks the second
// registration by actually using its code to open the user key.
TEST(AccountRecovery, GenerateRegistersAKeyThatOpensTheUserKeyAndShowsItOnce) {
  AccountWorld a;
  a.unlock_account();
  a.server.on("POST", "/api/accounts/recovery-key", Reply::empty(200));
  std::vector<std::string> codes;
  for (int i = 0; i < 2; ++i) {
    auto answer = a.call(commands::account_recovery_generate, "account_recovery_generate", {{"password", kMaster}});
    ASSERT_TRUE(answer) << answer.error().dump();
    const std::string code = json::parse(*answer).get<std::string>();
    // Thirty-two characters with a hyphen at every fifth place, counted from one: 5, 10, 15, 20,
    // 25 and 30. That leaves 26 characters from A-Z and 2-7, in six groups of four and a last
    // group of two.
    ASSERT_EQ(code.size(), 32u);
    for (std::size_t p = 0; p < code.size(); ++p) {
      if ((p + 1) % 5 == 0) {
        EXPECT_EQ(code[p], '-') << code;
      } else {
        EXPECT_TRUE((code[p] >= 'A' && code[p] <= 'Z') || (code[p] >= '2' && code[p] <= '7')) << code;
      }
    }
    codes.push_back(code);
  }
  EXPECT_NE(codes[0], codes[1]);

  const auto sent = a.server.requests_to("POST", "/api/accounts/recovery-key");
  ASSERT_EQ(sent.size(), 2u);
  // The second request belongs to the second code, so this body has to be checked against
  // codes[1]; the first code would not open it.
  const json body = json::parse(sent[1].body);
  // Exactly three members: the two hashes and the wrapped key. Any further member, such as the
  // code itself, would fail here.
  EXPECT_EQ(body.size(), 3u);
  EXPECT_EQ(body.at("masterPasswordHash"), expected_password_hash());
  // The registered key really is the shown code's: it opens the user key.
  const auto normalized = crypto::normalize_account_recovery_key(codes[1]);
  // The recovery code plays the part of a password: its normalized form goes through the same
  // derivation, with the same e-mail and settings, as the master password. Deriving from the code
  // as displayed would not repeat what the test expects the command to do.
  const auto recovery = crypto::derive_master_key(normalized.view(), kEmail, test_kdf()).value();
  const auto opened = crypto::unwrap_user_key(body.at("encryptedUserKey").get<std::string>(), recovery);
  ASSERT_TRUE(opened);
  // Unwrapping alone could succeed with some other key inside; the comparison proves that the
  // vault's own user key was registered.
  EXPECT_TRUE(*opened == a.user_key);
  EXPECT_EQ(body.at("recoveryKeyHash"), std::string(crypto::hash_master_password(recovery, normalized.view())->view()));
}

// A wrong password can be noticed in two places, and both commands have to handle each: the local
// verifier before any request, and the server's refusal after one.
TEST(AccountRecovery, WrongPasswordAndServerRefusals) {
  struct Case {
    const char* name;
    CommandFunction run;
    const char* command;
    const char* method;
  };
  for (const Case c : {Case{"generate", commands::account_recovery_generate, "account_recovery_generate", "POST"},
                       Case{"remove", commands::account_recovery_remove, "account_recovery_remove", "DELETE"}}) {
    SCOPED_TRACE(c.name);
    AccountWorld a;
    a.unlock_account();
    // The mistyped password lacks the last word of kMaster. The local verifier catches it, which
    // is why the server must have seen no request.
    EXPECT_EQ(rejected(a.call(c.run, c.command, {{"password", "cavalo correto bateria"}})),
              AppError::make("WRONG_PASSWORD", "senha mestra incorreta"));
    EXPECT_EQ(a.server.request_count(), 0u);

    // This time the local check passes and the server refuses. Its code is kept as sent, while the
    // English "Invalid password" is replaced by the Portuguese sentence. That sentence starts with
    // a capital, unlike the one from the local check, so the two origins can be told apart.
    a.server.on(c.method, "/api/accounts/recovery-key",
                Reply::json(400, {{"error", "TENANT_MISMATCH"}, {"message", "Invalid password"}}));
    EXPECT_EQ(rejected(a.call(c.run, c.command, {{"password", kMaster}})),
              AppError::make("TENANT_MISMATCH", "Senha mestra incorreta"));
  }
}

TEST(AccountRecovery, RemoveSendsOnlyThePasswordProof) {
  AccountWorld a;
  a.unlock_account();
  a.server.on("DELETE", "/api/accounts/recovery-key", Reply::empty(204));
  auto answer = a.call(commands::account_recovery_remove, "account_recovery_remove", {{"password", kMaster}});
  ASSERT_TRUE(answer) << answer.error().dump();
  EXPECT_EQ(*answer, "null");
  const auto sent = a.server.requests_to("DELETE", "/api/accounts/recovery-key");
  ASSERT_EQ(sent.size(), 1u);
  // Comparing the whole body rules out extra members. The parentheses around the JSON value keep
  // the macro from splitting it at commas inside the braces.
  EXPECT_EQ(json::parse(sent[0].body), (json{{"masterPasswordHash", expected_password_hash()}}));
}

// The password given is the right one, so the refusal has to come from the guard and not from the
// password check.
TEST(AccountRecovery, LocalVaultGetsTheGuardsSentence) {
  AccountWorld a;
  a.unlock(a.profile(false));
  EXPECT_EQ(rejected(a.call(commands::account_recovery_status, "account_recovery_status")).message, kGuardRefusal);
  EXPECT_EQ(rejected(a.call(commands::account_recovery_generate, "account_recovery_generate", {{"password", kMaster}}))
                .message,
            kGuardRefusal);
  EXPECT_EQ(
      rejected(a.call(commands::account_recovery_remove, "account_recovery_remove", {{"password", kMaster}})).message,
      kGuardRefusal);
  EXPECT_EQ(a.server.request_count(), 0u);
}

// --- fingerprint and security overview ----------------------------------------

TEST(AccountFingerprint, PhraseOfTheAccountKeyOverTheServersId) {
  // The session receives just the encrypted private key, while the expected phrases are computed
  // from the pair's public key. They agree only if the command arrives at the same public key from
  // what the vault holds.
  AccountWorld a;
  auto pair = crypto::generate_rsa_key_pair().value();
  store::Profile p = a.profile();
  p.encrypted_private_key = crypto::encrypt_text(pair.private_key.view(), a.user_key).value();
  a.unlock(p);
  const auto der = crypto::public_key_der_from_b64(pair.public_key).value();
  constexpr const char* kId = "A1B2C3D4-E5F6-4789-8ABC-DEF012345678";
  const std::string braced = std::string("{") + kId + "}";

  struct Case {
    const char* name;
    json answer;
    std::optional<std::string> phrase;
  };
  // The id is checked as a UUID but hashed exactly as the server wrote it, so the braced form is
  // accepted and yields another phrase. A missing, numeric or non-UUID Id answers null instead of
  // failing the command.
  const std::vector<Case> cases = {
      {"hyphenated", json{{"Id", kId}}, crypto::key_fingerprint(der, kId).value()},
      {"braces are part of the hashed id", json{{"Id", braced}}, crypto::key_fingerprint(der, braced).value()},
      {"no Id", json{{"id", kId}}, std::nullopt},
      {"numeric Id", json{{"Id", 42}}, std::nullopt},
      {"not a UUID", json{{"Id", "usuario-1"}}, std::nullopt},
      {"not an object", json::array({kId}), std::nullopt},
  };
  for (const Case& c : cases) {
    // Replaces the reply of the previous case; the vault stays unlocked with the same key pair
    // throughout, so just the server's answer varies.
    a.server.on("GET", "/api/accounts/profile", Reply::json(200, c.answer));
    auto answer = a.call(commands::account_fingerprint, "account_fingerprint");
    ASSERT_TRUE(answer) << c.name << answer.error().dump();
    EXPECT_EQ(*answer, c.phrase ? json(*c.phrase).dump() : "null") << c.name;
  }
  // Guards the table itself: if both forms gave the same phrase, the braced case would prove
  // nothing.
  EXPECT_NE(cases[0].phrase, cases[1].phrase);
}

// Separates "there is no phrase" from "the phrase could not be fetched". A local vault and an
// account without a private key answer null, while a locked vault and a failing server are errors.
TEST(AccountFingerprint, NullWithoutAnAccountOrAKeyLockedOtherwise) {
  AccountWorld a;
  EXPECT_EQ(rejected(a.call(commands::account_fingerprint, "account_fingerprint")).code, "LOCKED");
  a.unlock(a.profile(false));
  auto local = a.call(commands::account_fingerprint, "account_fingerprint");
  ASSERT_TRUE(local);
  EXPECT_EQ(*local, "null");
  EXPECT_EQ(a.server.request_count(), 0u);

  a.unlock_account();  // no private key
  a.server.on("GET", "/api/accounts/profile", Reply::json(200, {{"Id", "a1b2c3d4-e5f6-4789-8abc-def012345678"}}));
  auto keyless = a.call(commands::account_fingerprint, "account_fingerprint");
  ASSERT_TRUE(keyless);
  EXPECT_EQ(*keyless, "null");
  // The account still has no private key, yet the server's failure is reported instead of null:
  // the request is made and its error wins over the missing key.
  a.server.on("GET", "/api/accounts/profile", Reply::json(503, {{"error", "DOWN"}, {"message", "fora do ar"}}));
  EXPECT_EQ(rejected(a.call(commands::account_fingerprint, "account_fingerprint")).code, "API");
}

TEST(SecurityOverview, ReadsTheTwoFactorAndPasskeyLists) {
  struct TwoFactorCase {
    json answer;
    bool enabled;
  };
  // Two-step sign-in counts as on only for an entry whose Type is the integer 0 and whose Enabled
  // is the boolean true. Type 1 alone, the text "true" and the fraction 0.0 all fail, and elements
  // that are not objects are passed over.
  for (const auto& c : std::vector<TwoFactorCase>{
           {json{{"Data", json::array({{{"Type", 1}, {"Enabled", true}}})}}, false},
           {json{{"Data", json::array({{{"Type", 1}, {"Enabled", true}}, {{"Type", 0}, {"Enabled", true}}})}}, true},
           {json{{"Data", json::array({{{"Type", 0}, {"Enabled", "true"}}})}}, false},
           {json{{"Data", json::array({{{"Type", 0.0}, {"Enabled", true}}})}}, false},
           {json{{"data", json::array({{{"Type", 0}, {"Enabled", true}}})}}, false},
           {json{{"Data", json::array({0, json::array()})}}, false},
           {json(), false},
       }) {
    EXPECT_EQ(commands::authenticator_enabled(c.answer), c.enabled) << c.answer.dump();
  }
  // The second credential has no name and is listed as "Passkey", so it still shows up. This list
  // is read from "data" in lower case, while the two-factor list above is read from "Data".
  const json two = json::array({{{"name", "Chave do trabalho"}}, {{"id", "x"}}});
  EXPECT_EQ(commands::passkey_names(json{{"data", two}}), (std::vector<std::string>{"Chave do trabalho", "Passkey"}));
  EXPECT_TRUE(commands::passkey_names(json{{"Data", two}}).empty());
  EXPECT_TRUE(commands::passkey_names(json{{"data", json::object()}}).empty());
}

// The overview combines three requests, and a failure in one must not cost the user the other two.
// The guard is different: it refuses the command as a whole.
TEST(SecurityOverview, AFailedRequestEmptiesOnlyItsMember) {
  AccountWorld a;
  a.unlock(a.profile(false));
  EXPECT_EQ(rejected(a.call(commands::account_security, "account_security")),
            AppError::make("SYNC_DISABLED", kGuardRefusal));

  a.unlock_account();
  a.server.on("GET", "/api/two-factor", Reply::json(200, {{"Data", json::array({{{"Type", 0}, {"Enabled", true}}})}}));
  a.server.on("GET", "/api/webauthn/credentials", Reply::json(200, {{"data", json::array({{{"name", "YubiKey"}}})}}));
  // Only the recovery request fails, so "recovery" alone becomes null while the other two members
  // keep their values.
  a.server.on("GET", "/api/accounts/recovery-key", Reply::json(500, {{"error", "X"}, {"message", "erro"}}));
  auto partial = a.call(commands::account_security, "account_security");
  ASSERT_TRUE(partial) << partial.error().dump();
  EXPECT_EQ(*partial, R"({"twoFactor":true,"passkeys":["YubiKey"],"recovery":null})");
  for (const auto& r : a.server.requests()) EXPECT_EQ(r.header("Authorization"), "Bearer token-valido") << r.path;

  // Three kinds of failure at once: a lost connection, a 401 and a successful status with a body
  // that is not JSON. Each ends as null in its own member and the command itself still succeeds,
  // even with nothing to show.
  a.server.on("GET", "/api/two-factor", Reply::dropped());
  a.server.on("GET", "/api/webauthn/credentials", Reply::json(401, json::object()));
  a.server.on("GET", "/api/accounts/recovery-key", Reply::text(200, "não é json"));
  auto none = a.call(commands::account_security, "account_security");
  ASSERT_TRUE(none) << none.error().dump();
  EXPECT_EQ(*none, R"({"twoFactor":null,"passkeys":null,"recovery":null})");
}

// The overview's members in their order, each present and each empty.
TEST(SecurityOverview, AnswerKeepsItsMemberOrder) {
  struct Case {
    commands::SecurityOverview overview;
    std::string_view text;
  };
  // The second case holds real but negative answers: false, an empty list and a status that is not
  // enabled. They must stay distinct from null, which the overview uses for a request that failed.
  const std::vector<Case> cases = {
      {{true, std::vector<std::string>{"YubiKey", "Passkey"}, commands::RecoveryKeyStatus{true, "2025-01-02"}},
       R"({"twoFactor":true,"passkeys":["YubiKey","Passkey"],"recovery":{"enabled":true,"createdAt":"2025-01-02"}})"},
      {{false, std::vector<std::string>{}, commands::RecoveryKeyStatus{false, std::nullopt}},
       R"({"twoFactor":false,"passkeys":[],"recovery":{"enabled":false,"createdAt":null}})"},
  };
  for (const Case& c : cases) EXPECT_EQ(commands::security_overview_json(c.overview), c.text);
}

}  // namespace
}  // namespace tessary::app::account_commands_test
