/*
 * Checks, against a test server, that an organization's key is sealed only to a member key whose
 * fingerprint has been compared. Both commands fetch the member's public key with a GET. The first
 * answers with its phrase; the second works the phrase out again from the key just fetched,
 * compares it with the typed one and only then posts the sealed key. MemberWorld holds the server,
 * the state and the organization key, and a call meant to succeed needs its unlock and serve_key
 * first. The count of POSTs shows whether anything was sent.
 */
#include "app/commands/member_confirm.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/args.h"
#include "app/state/app_state.h"
#include "app/tests/app_state_fixture.h"
#include "crypto/base64.h"
#include "crypto/org_keys.h"
#include "crypto/rsa_keys.h"
#include "crypto/symmetric_key.h"
#include "tests/support/account_server.h"
#include "vault/session.h"

namespace tessary::app::member_confirm_test {
namespace {

using commands::CommandAnswer;
using commands::CommandArgs;
using nlohmann::json;
using tessary::test::Reply;

constexpr const char* kOrg = "6f1c7a2e-3b4d-4e5f-8a9b-0c1d2e3f4a5b";
constexpr const char* kMembership = "a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d";
// Has upper-case letters on purpose, so that a test can check that the phrase ignores the case of
// the id.
constexpr const char* kUser = "1234ABCD-5678-4ef0-9abc-def012345678";
// This path and the next spell out kOrg and kMembership, so a change to either id must be repeated
// in both.
constexpr const char* kKeyPath =
    "/api/organizations/6f1c7a2e-3b4d-4e5f-8a9b-0c1d2e3f4a5b/users/a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d/public-key";
constexpr const char* kConfirmPath =
    "/api/organizations/6f1c7a2e-3b4d-4e5f-8a9b-0c1d2e3f4a5b/users/a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d/confirm";
constexpr const char* kMismatch =
    "A chave do membro não é a que você conferiu. Confira a impressão digital de novo com a pessoa";

// Generated on first use and then shared, since making an RSA key is slow. The reference stays
// valid until the program ends.
const crypto::RsaKeyPair& member_keys() {
  static const crypto::RsaKeyPair pair = crypto::generate_rsa_key_pair().value();
  return pair;
}

// A second valid pair, for keys that are well formed but not the one compared.
const crypto::RsaKeyPair& other_keys() {
  static const crypto::RsaKeyPair pair = crypto::generate_rsa_key_pair().value();
  return pair;
}

// A well-formed RSA key below the accepted size.
std::string short_public_key() {
  EVP_PKEY* key = EVP_RSA_gen(1024);
  EXPECT_NE(key, nullptr);
  // With a null buffer i2d_PUBKEY only returns the length. The second call writes the bytes and
  // moves its pointer past them, which is why it gets p and not der's own pointer.
  const int len = i2d_PUBKEY(key, nullptr);
  std::vector<std::uint8_t> der(static_cast<std::size_t>(len));
  unsigned char* p = der.data();
  i2d_PUBKEY(key, &p);
  EVP_PKEY_free(key);
  return crypto::base64_encode(der);
}

// The user's id goes into the phrase along with the key, so one key gives different phrases for
// different users. The key must be readable, as no error is handled here.
std::string phrase_for(const std::string& public_key, std::string_view user) {
  return crypto::fingerprint_from_public_key_b64(public_key, user).value();
}

struct MemberWorld {
  tessary::test::AccountServer server{tessary::test::AccountServerOptions{.tls = false}};
  app::test::AppWorld w;
  // Kept unwrapped, so that a test can compare it with what the member's private key opens.
  crypto::SymmetricKey org_key = crypto::SymmetricKey::generate().value();

  // Installs a session that syncs with the test server. Passing false leaves out the organization
  // key, which is how a test reaches MISSING_ORG_KEY.
  void unlock(bool with_org_key = true) {
    store::Profile p;
    p.id = "perfil";
    p.email = "admin@exemplo.com";
    p.sync_enabled = true;
    p.server_url = server.base_url();
    p.tenant_slug = "acme";
    auto user_key = crypto::SymmetricKey::generate().value();
    // Must come before user_key is moved into the session, which needs that same key to unwrap
    // this text.
    const std::string wrapped = crypto::wrap_key_b64(org_key, user_key).value();
    auto session = vault::VaultSession::create(std::move(p), std::move(user_key));
    if (with_org_key) {
      (void)session->install_org_keys({store::OrganizationRecord{"perfil", kOrg, "Org", wrapped, 0, 2}}, {});
      // The result of the install is discarded, so a key that could not be installed shows up
      // here.
      EXPECT_TRUE(session->has_org_key(kOrg));
    }
    w.state.install_session(std::move(session));
    // Cached under the profile's own id, so that requests carry this token, as the Authorization
    // check below confirms.
    w.state.session_holder().cache_access_token("perfil", "token-admin", 3600);
  }
  // The key sits under data.publicKey; one at the top level counts as no key. A test can call on
  // again for the same path to replace either reply.
  void serve_key(const std::string& public_key) {
    server.on("GET", kKeyPath, Reply::json(200, {{"data", {{"publicKey", public_key}}}}));
    server.on("POST", kConfirmPath, Reply::json(200, json::object()));
  }
  json member_args(const char* org = kOrg, const char* membership = kMembership, const char* user = kUser) {
    return json{{"organizationId", org}, {"organizationUserId", membership}, {"userId", user}};
  }
  CommandAnswer fingerprint(json args) {
    CommandArgs a("admin_member_fingerprint", std::move(args));
    return commands::admin_member_fingerprint(&w.state, a);
  }
  // Adds the typed text to its own copy of the arguments, so the caller's object stays as it was
  // for the next call.
  CommandAnswer confirm(std::string typed, json args) {
    args["fingerprint"] = std::move(typed);
    CommandArgs a("admin_confirm_member", std::move(args));
    return commands::admin_confirm_member(&w.state, a);
  }
  CommandAnswer confirm(std::string typed) { return confirm(std::move(typed), member_args()); }
  std::size_t confirmations() const { return server.requests_to("POST", kConfirmPath).size(); }
};

// Gives code and message as a pair for a single comparison. A call that succeeded is reported as a
// failure and yields two empty strings, as there is no error to read.
std::pair<std::string, std::string> refusal(const CommandAnswer& answer) {
  EXPECT_FALSE(answer);
  if (answer) return {};
  return {answer.error().value("code", ""), answer.error().value("message", "")};
}

TEST(MemberFingerprint, ThePhraseOfTheServersKeyForThatUser) {
  MemberWorld world;
  world.unlock();
  world.serve_key(member_keys().public_key);
  auto answer = world.fingerprint(world.member_args());
  ASSERT_TRUE(answer) << answer.error().dump();
  const std::string phrase = phrase_for(member_keys().public_key, kUser);
  // The answer is a JSON string, so its quotes are part of the comparison.
  EXPECT_EQ(*answer, json(phrase).dump());
  EXPECT_EQ(phrase, phrase_for(member_keys().public_key, "1234abcd-5678-4ef0-9abc-def012345678"));
  EXPECT_NE(phrase, phrase_for(member_keys().public_key, "00000000-5678-4ef0-9abc-def012345678"));
  const auto sent = world.server.requests_to("GET", kKeyPath);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer token-admin");
}

TEST(MemberFingerprint, MalformedIdentifiersAreRefusedBeforeTheLockAndTheNetwork) {
  // Near misses of a valid id: one character short, one too many, no dashes, braces around it, a g
  // outside the hex digits, a URN prefix, one dash moved by a place, and nothing at all.
  const std::vector<std::string> bad = {
      "6f1c7a2e-3b4d-4e5f-8a9b-0c1d2e3f4a5",  "6f1c7a2e-3b4d-4e5f-8a9b-0c1d2e3f4a5bb",
      "6f1c7a2e3b4d4e5f8a9b0c1d2e3f4a5b",     "{6f1c7a2e-3b4d-4e5f-8a9b-0c1d2e3f4a5b}",
      "6f1c7a2e-3b4d-4e5f-8a9b-0c1d2e3f4a5g", "urn:uuid:6f1c7a2e-3b4d-4e5f-8a9b-0c1d2e3f4a5b",
      "6f1c7a2e-3b4d-4e5f-8a9b0-c1d2e3f4a5b", ""};
  MemberWorld world;  // locked
  // Eight ids in three places through two commands make 48 calls, none of which may reach the
  // server.
  for (const std::string& id : bad) {
    for (int slot = 0; slot < 3; ++slot) {
      json args = world.member_args();
      const char* keys[] = {"organizationId", "organizationUserId", "userId"};
      args[keys[slot]] = id;
      const auto expected = std::make_pair(std::string("INVALID_INPUT"), std::string("Identificador inválido"));
      EXPECT_EQ(refusal(world.fingerprint(args)), expected) << id;
      EXPECT_EQ(refusal(world.confirm("x", args)), expected) << id;
    }
  }
  EXPECT_EQ(world.server.request_count(), 0u);
  // With valid ids the same world now answers LOCKED, so the earlier refusals did come from the
  // ids.
  EXPECT_EQ(refusal(world.fingerprint(world.member_args())).first, "LOCKED");
}

TEST(MemberFingerprint, MembersWithoutAUsableKey) {
  struct Case {
    const char* name;
    Reply reply;
    const char* code;
    const char* message;
  };
  // The rows fall into three groups. A 200 without a string in data.publicKey means no key yet,
  // with a shorter message than the server's own NO_PUBLIC_KEY gets. A string that is there but
  // unusable, even an empty one, is UNTRUSTED_KEY. Other server errors become API.
  const std::vector<Case> cases = {
      {"server code", Reply::json(400, {{"error", "NO_PUBLIC_KEY"}, {"message", "no key"}}), "NO_PUBLIC_KEY",
       "Este membro ainda não criou a senha mestra: confirme depois do primeiro acesso dele"},
      {"no publicKey", Reply::json(200, {{"data", json::object()}}), "NO_PUBLIC_KEY",
       "Este membro ainda não criou a senha mestra"},
      {"number", Reply::json(200, {{"data", {{"publicKey", 5}}}}), "NO_PUBLIC_KEY",
       "Este membro ainda não criou a senha mestra"},
      {"null", Reply::json(200, {{"data", {{"publicKey", nullptr}}}}), "NO_PUBLIC_KEY",
       "Este membro ainda não criou a senha mestra"},
      {"top-level key only", Reply::json(200, {{"publicKey", member_keys().public_key}}), "NO_PUBLIC_KEY",
       "Este membro ainda não criou a senha mestra"},
      {"empty key", Reply::json(200, {{"data", {{"publicKey", ""}}}}), "UNTRUSTED_KEY",
       "A chave pública deste membro é inválida"},
      {"not Base64", Reply::json(200, {{"data", {{"publicKey", "não é chave"}}}}), "UNTRUSTED_KEY",
       "A chave pública deste membro é inválida"},
      {"1024-bit key", Reply::json(200, {{"data", {{"publicKey", short_public_key()}}}}), "UNTRUSTED_KEY",
       "A chave pública deste membro é inválida"},
      {"not a member", Reply::json(404, {{"error", "NOT_FOUND"}, {"message", "Member not found"}}), "API",
       "não encontrado"},
      {"permissions", Reply::json(403, {{"error", "FORBIDDEN"}, {"message", "Insufficient permissions"}}), "API",
       "Seu papel no workspace não permite esta ação"},
  };
  MemberWorld world;
  world.unlock();
  for (const Case& c : cases) {
    // Queued for the one request the next line makes, so each row meets its own reply.
    world.server.once("GET", kKeyPath, c.reply);
    EXPECT_EQ(refusal(world.fingerprint(world.member_args())),
              std::make_pair(std::string(c.code), std::string(c.message)))
        << c.name;
  }
}

TEST(MemberConfirm, TheOrganizationKeyGoesOnlyToTheKeyThatWasCompared) {
  MemberWorld world;
  world.unlock();
  world.serve_key(member_keys().public_key);
  const std::string phrase = phrase_for(member_keys().public_key, kUser);
  std::string digits = phrase;
  std::erase(digits, ' ');
  std::string upper = phrase;
  // toupper needs a value in the range of unsigned char, which the parameter type ensures even
  // where char is signed.
  std::ranges::transform(upper, upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  std::string dashed = phrase;
  std::ranges::replace(dashed, ' ', '-');

  // Case, spaces, dashes and blank space around the phrase don't count, so a person may type it in
  // any of these ways.
  for (const std::string& typed : {phrase, upper, digits, dashed, " " + phrase + "\n"}) {
    // Without this the POSTs of earlier rounds would add up and the size check would fail from the
    // second one on.
    world.server.clear_requests();
    auto answer = world.confirm(typed);
    ASSERT_TRUE(answer) << typed << " " << answer.error().dump();
    EXPECT_EQ(*answer, "null");
    const auto posted = world.server.requests_to("POST", kConfirmPath);
    ASSERT_EQ(posted.size(), 1u) << typed;
    EXPECT_EQ(posted[0].header("X-Tenant-Slug"), "acme");
    const json body = json::parse(posted[0].body);
    // The key must be the only field sent.
    ASSERT_EQ(body.size(), 1u);
    const std::string sealed = body.at("key").get<std::string>();
    ASSERT_TRUE(sealed.starts_with("4."));
    // Cuts off the two characters of "4." and decodes the rest. That the member's private key
    // opens it shows whom it was sealed for.
    auto opened =
        crypto::rsa_decrypt(member_keys().private_key.span(), crypto::base64_decode(sealed.substr(2)).value());
    ASSERT_TRUE(opened);
    EXPECT_TRUE(std::ranges::equal(opened->span(), world.org_key.raw())) << "exactly the 64 key bytes";
  }
}

TEST(MemberConfirm, AnyOtherFingerprintSendsNothing) {
  MemberWorld world;
  world.unlock();
  world.serve_key(member_keys().public_key);
  std::string digits = phrase_for(member_keys().public_key, kUser);
  std::erase(digits, ' ');
  std::string changed = digits;
  // Makes exactly one character differ and keeps the length: a 0 becomes 1, anything else becomes
  // 0.
  changed[10] = changed[10] == '0' ? '1' : '0';
  // One character too many, one too few, one changed, none at all, the right key for another user,
  // and another key for the right user.
  const std::vector<std::string> wrong = {digits + "0",
                                          digits.substr(1),
                                          changed,
                                          "",
                                          phrase_for(member_keys().public_key, "outro-usuario"),
                                          phrase_for(other_keys().public_key, kUser)};
  for (const std::string& typed : wrong) {
    EXPECT_EQ(refusal(world.confirm(typed)), std::make_pair(std::string("UNTRUSTED_KEY"), std::string(kMismatch)))
        << typed;
  }
  EXPECT_EQ(world.confirmations(), 0u);
}

// The typed phrase fits the first key, but confirming fetches the key again and finds the second,
// so the swap shows as a mismatch.
TEST(MemberConfirm, AKeySwappedAfterTheComparisonIsRefused) {
  MemberWorld world;
  world.unlock();
  world.serve_key(member_keys().public_key);
  auto shown = world.fingerprint(world.member_args());
  ASSERT_TRUE(shown);
  world.server.on("GET", kKeyPath, Reply::json(200, {{"data", {{"publicKey", other_keys().public_key}}}}));
  EXPECT_EQ(refusal(world.confirm(json::parse(*shown).get<std::string>())).second, kMismatch);
  EXPECT_EQ(world.confirmations(), 0u);
}

TEST(MemberConfirm, ShortOrUnreadableKeysAndAMissingOrganizationKey) {
  MemberWorld world;
  world.unlock();
  for (const std::string& key : {short_public_key(), std::string("AAAA"), std::string()}) {
    world.serve_key(key);
    // The typed text plays no part here: the key is refused for itself, with a message other than
    // kMismatch.
    EXPECT_EQ(refusal(world.confirm(std::string(64, 'a'))),
              std::make_pair(std::string("UNTRUSTED_KEY"), std::string("A chave pública do membro é inválida")));
  }
  EXPECT_EQ(world.confirmations(), 0u);

  MemberWorld keyless;
  keyless.unlock(false);
  keyless.serve_key(member_keys().public_key);
  // The phrase is right, so the missing organization key is the sole reason for the refusal.
  EXPECT_EQ(refusal(keyless.confirm(phrase_for(member_keys().public_key, kUser))).first, "MISSING_ORG_KEY");
  EXPECT_EQ(keyless.confirmations(), 0u);
}

TEST(MemberConfirm, TheServersRefusalOfTheConfirmation) {
  MemberWorld world;
  world.unlock();
  world.serve_key(member_keys().public_key);
  // Replaces the 200 set by serve_key, so every local check passes and the refusal is the
  // server's.
  world.server.on("POST", kConfirmPath,
                  Reply::json(403, {{"error", "FORBIDDEN"}, {"message", "Insufficient permissions"}}));
  EXPECT_EQ(refusal(world.confirm(phrase_for(member_keys().public_key, kUser))),
            std::make_pair(std::string("API"), std::string("Seu papel no workspace não permite esta ação")));

  // A session that doesn't sync is refused before the member's key is fetched, so the server sees
  // no request.
  MemberWorld local;
  local.w.state.install_session(app::test::unlocked_session("local", false));
  EXPECT_EQ(refusal(local.confirm("x", local.member_args())).first, "SYNC_DISABLED");
  EXPECT_EQ(local.server.request_count(), 0u);
}

}  // namespace
}  // namespace tessary::app::member_confirm_test
