/*
 * Runs the recovery commands as the page does, with JSON arguments, against profiles whose user
 * key is known. That key is wrapped under the password and, where a test needs it, under a known
 * recovery code as well. The tests of recovering and regenerating look beyond the answer: they
 * read the stored profile back, and where a code was handed out they try it on the stored
 * wrapping, so the code the user holds and the one the store accepts cannot drift apart. Refusals
 * are checked by the state they leave, too.
 */
#include "app/commands/unlock/recovery_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/session/session_commands.h"
#include "app/commands/tests/support/unlock_world.h"
#include "app/commands/unlock/unlock_commands.h"
#include "crypto/account_recovery.h"
#include "crypto/aes_hmac.h"
#include "crypto/base64.h"
#include "crypto/symmetric.h"
#include "vault/session.h"

namespace tessary::app::recovery_test {
namespace {

using nlohmann::json;
using unlock_test::UnlockWorld;

constexpr std::string_view kPassword = "senha antiga do cofre";
constexpr std::string_view kNewPassword = "senha nova do cofre 1";
// The same 32 symbols as written: lower case, O for 0, L for 1, blanks for dashes.
constexpr std::string_view kCode = "0123-4567-89AB-CDEF-GHJK-MNPQ-RSTV-WXYZ";
// The blanks at both ends have to be dropped as well; " o123 " stands for the group 0123.
constexpr std::string_view kCodeAsTyped = " o123 4567 89ab cdef ghjk mnpq rstv wxyz ";
// Well formed and different from kCode only in its first group, so it passes the format check and
// is refused by the wrapping itself.
constexpr std::string_view kOtherCode = "ZZZZ-4567-89AB-CDEF-GHJK-MNPQ-RSTV-WXYZ";
constexpr std::string_view kWrongCode = "Código de recuperação incorreto";

// The authenticated wrapping the commands accept. `value()` throws on a malformed code, so pass
// only well-formed ones.
std::string wrapping_under(const crypto::SymmetricKey& user_key, std::string_view code) {
  return crypto::wrap_key_raw(user_key, crypto::recovery_code_key(code).value()).value();
}

// The old unauthenticated form of the same wrapping: it opens with the right
// code, but carries nothing that proves the code was right.
std::string type0_wrapping_under(const crypto::SymmetricKey& user_key, std::string_view code) {
  // Only the encryption half of the key is used, and the result has two parts, IV and ciphertext,
  // with no MAC after them. The IV may be fixed because the value serves this test alone; its 16
  // bytes are one AES block.
  const auto key = crypto::recovery_code_key(code).value();
  const std::vector<std::uint8_t> iv(16, 7);
  std::vector<std::uint8_t> out(crypto::padded_size(crypto::SymmetricKey::kSize));
  EXPECT_TRUE(crypto::aes_cbc_encrypt(key.enc_key(), iv, user_key.raw(), out));
  return "0." + crypto::base64_encode(iv) + "|" + crypto::base64_encode(out);
}

// True when `code` opens the profile's stored recovery wrapping to `user_key`.
bool code_opens(const store::Profile& profile, std::string_view code, const crypto::SymmetricKey& user_key) {
  // A malformed code, a profile without a wrapping, a failed decryption and a different key all
  // give false, so a negative check says that the code does not work, not why.
  auto key = crypto::recovery_code_key(code);
  if (!key || !profile.recovery_key_wrapped) return false;
  auto plain = crypto::decrypt_to_bytes(*profile.recovery_key_wrapped, *key);
  return plain && std::ranges::equal(plain->span(), user_key.raw());
}

struct RecoveryWorld : UnlockWorld {
  // A local vault opened by kPassword whose recovery code is kCode.
  store::Profile local(const std::string& id) {
    store::Profile p = save_profile(id, kPassword, false);
    // The same user key is now sealed twice, under the password and under the code, so either can
    // open the vault. The profile is saved again because save_profile stored it without the second
    // wrapping.
    p.recovery_key_wrapped = wrapping_under(user_key, kCode);
    EXPECT_TRUE(store->save_profile(p));
    return p;
  }
  // Calls the command with the page's input shape. The default password satisfies the length rule,
  // so a test names one only when the password matters.
  commands::CommandAnswer recover(const std::string& id, std::string_view code,
                                  std::string_view password = kNewPassword) {
    return call(&commands::vault_recover, "vault_recover",
                json{{"input", {{"profileId", id}, {"code", code}, {"newPassword", password}}}});
  }
  // A success gives "" and an error without a message gives "?", so neither can pass for an
  // expected text.
  static std::string message_of(const commands::CommandAnswer& answer) {
    return answer ? "" : answer.error().value("message", "?");
  }
};

// Follows one vault through a whole recovery: the old code and password stop working, the new ones
// take over, and the user key stays the same throughout.
TEST(VaultRecover, RightCodeSetsTheNewPasswordAndAnswersAWorkingCode) {
  RecoveryWorld r;
  const store::Profile before = r.local("cofre-a");

  auto answer = r.recover("cofre-a", kCodeAsTyped);
  ASSERT_TRUE(answer) << answer.error().dump();
  const json result = json::parse(*answer);
  EXPECT_EQ(result["status"]["unlockedProfileId"], "cofre-a");
  EXPECT_EQ(r.w.state.config().current().last_profile_id, "cofre-a");
  const std::string next = result["recoveryCode"];
  // Eight groups of four symbols with seven dashes between them: 32 + 7 = 39.
  ASSERT_EQ(next.size(), 39u);
  EXPECT_NE(next, kCode);

  const store::Profile after = r.stored("cofre-a");
  // The new password always goes through PBKDF2, which has no memory or parallelism setting, so
  // those two fields must end up empty.
  EXPECT_EQ(after.kdf_type, 0);
  EXPECT_EQ(after.kdf_iterations, 600000);
  EXPECT_FALSE(after.kdf_memory);
  EXPECT_FALSE(after.kdf_parallelism);
  EXPECT_NE(after.encrypted_user_key, before.encrypted_user_key);
  // The private key is sealed under the user key, not under the password, so a recovery has no
  // reason to touch it.
  EXPECT_EQ(after.encrypted_private_key, before.encrypted_private_key);
  // The user key itself is kept, so everything sealed under it still opens.
  EXPECT_TRUE(code_opens(after, next, r.user_key));
  EXPECT_FALSE(code_opens(after, kCode, r.user_key));
  ASSERT_TRUE(r.w.state.sessions().current());
  EXPECT_TRUE(std::ranges::equal(r.w.state.sessions().current()->user_key().raw(), r.user_key.raw()));

  // The spent code is refused; the new password opens the vault.
  EXPECT_EQ(RecoveryWorld::message_of(r.recover("cofre-a", kCode)), kWrongCode);
  // Locks first, so that the unlock below has to open the vault from the stored profile with the
  // new password.
  ASSERT_TRUE(r.call(&commands::vault_lock, "vault_lock", json::object()));
  auto unlocked =
      r.call(&commands::vault_unlock, "vault_unlock", json{{"profileId", "cofre-a"}, {"password", kNewPassword}});
  ASSERT_TRUE(unlocked) << unlocked.error().dump();
  auto old_password =
      r.call(&commands::vault_unlock, "vault_unlock", json{{"profileId", "cofre-a"}, {"password", kPassword}});
  EXPECT_EQ(UnlockWorld::code_of(old_password), "WRONG_PASSWORD");

  // The answered code is the one a second recovery takes.
  auto again = r.recover("cofre-a", next, "mais uma senha nova");
  ASSERT_TRUE(again) << again.error().dump();
  EXPECT_NE(json::parse(*again)["recoveryCode"], next);
}

// Every case names a stored profile or an unknown id and gives the expected error. The cases share
// one world, which works only because a refusal changes nothing that the next case relies on.
TEST(VaultRecover, RefusalsLeaveTheVaultAsItWas) {
  RecoveryWorld r;
  r.local("local");
  store::Profile bare = r.save_profile("sem-codigo", kPassword, false);
  store::Profile account = r.save_profile("conta", kPassword, true);
  // The account gets a wrapping that kCode would open, so its refusal can come only from its being
  // an account vault.
  account.recovery_key_wrapped = wrapping_under(r.user_key, kCode);
  ASSERT_TRUE(r.store->save_profile(account));
  store::Profile legacy = r.save_profile("antigo", kPassword, false);
  // The code is right here and the wrapping would decrypt, yet the answer must be a wrong code,
  // since nothing in the value authenticates it.
  legacy.recovery_key_wrapped = type0_wrapping_under(r.user_key, kCode);
  ASSERT_TRUE(r.store->save_profile(legacy));
  store::Profile broken = r.save_profile("quebrado", kPassword, false);
  broken.recovery_key_wrapped = "isto não é um valor cifrado";
  ASSERT_TRUE(r.store->save_profile(broken));

  struct Case {
    std::string id;
    std::string code;
    std::string password;
    std::string error_code;
    std::string message;
  };
  const std::string good(kNewPassword);
  // The malformed codes each break one rule: WXYU ends in U, which is not a symbol of the code;
  // WXY leaves 31 symbols; the added Z makes 33. "onze letras" has 11 characters, one below the
  // minimum of 12.
  const std::vector<Case> cases = {
      {"local", std::string(kOtherCode), good, "INVALID_INPUT", std::string(kWrongCode)},
      {"antigo", std::string(kCode), good, "INVALID_INPUT", std::string(kWrongCode)},
      {"local", "0123-4567-89AB-CDEF-GHJK-MNPQ-RSTV-WXYU", good, "INVALID_INPUT",
       "Código de recuperação em formato inválido"},
      {"local", "0123-4567-89AB-CDEF-GHJK-MNPQ-RSTV-WXY", good, "INVALID_INPUT",
       "Código de recuperação em formato inválido"},
      {"local", std::string(kCode) + "Z", good, "INVALID_INPUT", "Código de recuperação em formato inválido"},
      {"local", std::string(kCode), "onze letras", "INVALID_INPUT",
       "A senha mestra precisa de pelo menos 12 caracteres"},
      // The account and the missing key are refused before the password rule.
      {"conta", std::string(kCode), "curta", "INVALID_INPUT", "Este cofre não tem chave de recuperação"},
      {"sem-codigo", std::string(kCode), good, "INVALID_INPUT", "Este cofre não tem chave de recuperação"},
      // A stored value that is not one is reported even for a malformed code.
      {"quebrado", "UUUU", good, "CRYPTO", ""},
      {"ninguem", std::string(kCode), good, "NOT_FOUND", "Perfil não encontrado"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id + " " + c.code);
    // Empty for the unknown id, in which case there is no stored profile to compare afterwards.
    const auto before = r.store->get_profile(c.id).value();
    auto answer = r.recover(c.id, c.code, c.password);
    EXPECT_EQ(UnlockWorld::code_of(answer), c.error_code);
    // An empty message in the table means that the text is not checked, only the error code.
    if (!c.message.empty()) {
      EXPECT_EQ(RecoveryWorld::message_of(answer), c.message);
    }
    EXPECT_FALSE(r.w.state.sessions().current());
    if (before) {
      // The user key's password wrapping is unchanged, so the old master password still opens the
      // vault.
      EXPECT_EQ(r.stored(c.id).encrypted_user_key, before->encrypted_user_key);
    }
  }
  // No refused call may make its profile the one remembered as last used.
  EXPECT_EQ(r.w.state.config().current().last_profile_id, std::nullopt);
}

// By the time the configuration write fails, the new wrapping is stored and the old code is dead.
// The error is then the only place from which the user can get the new code.
TEST(VaultRecover, AFailureAfterTheProfileIsStoredStillHandsOverTheNewCode) {
  RecoveryWorld r;
  r.local("cofre-b");
  // config.json cannot be replaced while a folder stands in its place.
  std::filesystem::remove(r.w.dir.path() / "config.json");
  // The inner folder keeps config.json from being empty, so a rename of a file over it fails. The
  // file itself had to go first, since a folder cannot be created where a file stands.
  std::filesystem::create_directories(r.w.dir.path() / "config.json" / "ocupado");

  auto answer = r.recover("cofre-b", kCode);
  ASSERT_EQ(UnlockWorld::code_of(answer), "IO");
  const std::string next = answer.error()["details"]["recoveryCode"];
  EXPECT_TRUE(code_opens(r.stored("cofre-b"), next, r.user_key));
  EXPECT_FALSE(code_opens(r.stored("cofre-b"), kCode, r.user_key));
  // The session was installed before the failed write and stays open, so "IO" here does not mean
  // that the vault is locked.
  EXPECT_TRUE(r.w.state.sessions().current());
}

TEST(RecoveryRegenerate, EachCallReplacesTheCodeOfTheUnlockedVault) {
  RecoveryWorld r;
  r.local("cofre-c");
  auto regenerate = [&](std::string_view password) {
    return r.call(&commands::recovery_regenerate, "recovery_regenerate", json{{"password", password}});
  };
  // The password is right, but with no vault open there is nothing to regenerate for.
  EXPECT_EQ(UnlockWorld::code_of(regenerate(kPassword)), "LOCKED");
  ASSERT_TRUE(r.call(&commands::vault_unlock, "vault_unlock", json{{"profileId", "cofre-c"}, {"password", kPassword}}));

  EXPECT_EQ(UnlockWorld::code_of(regenerate("não é a senha")), "WRONG_PASSWORD");
  // A wrong password must leave the current code usable, or a typing error would cost the user
  // their way back in.
  EXPECT_TRUE(code_opens(r.stored("cofre-c"), kCode, r.user_key));

  auto first = regenerate(kPassword);
  ASSERT_TRUE(first) << first.error().dump();
  auto second = regenerate(kPassword);
  ASSERT_TRUE(second) << second.error().dump();
  const std::string one = json::parse(*first);
  const std::string two = json::parse(*second);
  for (const std::string& code : {one, two}) {
    ASSERT_EQ(code.size(), 39u);
    // The alphabet is the ten digits and 22 letters, leaving out I, L, O and U: 32 symbols, plus
    // the dash.
    EXPECT_EQ(code.find_first_not_of("0123456789ABCDEFGHJKMNPQRSTVWXYZ-"), std::string::npos);
    // Dashes stand at 4, 9, 14 and so on up to 34; the next step, 39, is past the end.
    for (std::size_t i = 4; i < code.size(); i += 5) EXPECT_EQ(code[i], '-');
  }
  EXPECT_NE(one, two);
  const store::Profile stored = r.stored("cofre-c");
  EXPECT_TRUE(code_opens(stored, two, r.user_key));
  // The first regenerated code was valid only until the second call, so at each moment one code
  // opens the vault.
  EXPECT_FALSE(code_opens(stored, one, r.user_key));
  EXPECT_FALSE(code_opens(stored, kCode, r.user_key));
  // The open session carries its own profile, which must take the new wrapping along with the
  // store, or the two would disagree about the valid code.
  EXPECT_EQ(r.w.state.sessions().current()->profile().recovery_key_wrapped, stored.recovery_key_wrapped);
  EXPECT_EQ(RecoveryWorld::message_of(r.recover("cofre-c", one)), kWrongCode);
}

TEST(RecoveryRegenerate, AnAccountVaultIsRefused) {
  RecoveryWorld r;
  const store::Profile account = r.save_profile("conta-b", kPassword, true);
  // Installs the session directly, without the unlock command, so the test needs no token answer
  // from the account server.
  r.w.state.install_session(
      vault::VaultSession::open(account, unlock_test::master_key_of(kPassword, account.email)).value());
  auto answer = r.call(&commands::recovery_regenerate, "recovery_regenerate", json{{"password", kPassword}});
  EXPECT_EQ(UnlockWorld::code_of(answer), "INVALID_INPUT");
  EXPECT_EQ(RecoveryWorld::message_of(answer),
            "Cofre sincronizado: a recuperação é feita pela Conta Tessary no cofre web");
  // The password was correct, so the refusal rests on the kind of vault, and no wrapping may be
  // left behind by it.
  EXPECT_FALSE(r.stored("conta-b").recovery_key_wrapped);
}

// Reads the raw bytes so that CR LF can be compared exactly. A file that cannot be opened gives an
// empty string.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(RecoveryKitSave, WritesTheTenLinesPrivately) {
  RecoveryWorld r;
  // The upper-case extension checks that .txt is accepted in either case.
  const std::filesystem::path path = r.w.dir.path() / "kit.TXT";
  auto save = [&](std::string_view email, const std::string& target, std::string_view code) {
    return r.call(&commands::recovery_kit_save, "recovery_kit_save",
                  json{{"input", {{"email", email}, {"path", target}, {"code", code}}}});
  };
  {
    // A kit already at the path must be replaced whole. A file made this way is usually readable
    // by others, so the mode check below also shows that the old permissions are not carried over.
    std::ofstream old(path, std::ios::binary);
    old << "um kit anterior, mais comprido que o novo? não: substituído por inteiro";
  }
  // Blanks and tabs around the e-mail and the code are trimmed, while the code keeps the lower
  // case it was given in.
  auto saved = save("  ana@exemplo.com ", path.string(), " 0123-4567-89ab-cdef-ghjk-mnpq-rstv-wxyz\t");
  ASSERT_TRUE(saved) << saved.error().dump();
  EXPECT_EQ(*saved, "null");
  // The literals are split before "digo" because d is a hexadecimal digit, and \xB3 would
  // otherwise take it in as part of the escape.
  EXPECT_EQ(read_file(path),
            "TESSARY PARA LINUX \xE2\x80\x94 KIT DE RECUPERA\xC3\x87\xC3\x83O\r\n"
            "\r\n"
            "Cofre: ana@exemplo.com\r\n"
            "C\xC3\xB3"
            "digo de recupera\xC3\xA7\xC3\xA3o: 0123-4567-89ab-cdef-ghjk-mnpq-rstv-wxyz\r\n"
            "\r\n"
            "Use este c\xC3\xB3"
            "digo em \"Esqueci a senha mestra\", na tela de desbloqueio,\r\n"
            "para criar uma nova senha mestra sem perder o cofre.\r\n"
            "\r\n"
            "Guarde este arquivo fora do computador (impresso ou num pen drive) e n\xC3\xA3o o\r\n"
            "compartilhe: quem tiver o c\xC3\xB3"
            "digo e acesso ao computador pode abrir o cofre.\r\n");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::size_t files = 0;
  // Counts every name beginning with "kit", which would include a temporary file named after the
  // target.
  for (const auto& entry : std::filesystem::directory_iterator(r.w.dir.path())) {
    if (entry.path().filename().string().starts_with("kit")) ++files;
  }
  EXPECT_EQ(files, 1u);  // no temporary file left beside it

  struct Refusal {
    std::string target;
    std::string code;
    std::string message;
  };
  const std::string dir = r.w.dir.path().string();
  // Each later target fails one rule: "kit.txt" is not an absolute path, ".text" is not the
  // extension even though it begins like it, and "kit" has none.
  const std::vector<Refusal> refusals = {
      // The code is looked at first, even when the path is bad too.
      {"kit.text", "0123-4567-89AB-CDEF-GHJK-MNPQ-RSTV-WXYU", "Código de recuperação inválido"},
      {dir + "/curto.txt", "0123-4567-89AB-CDEF-GHJK-MNPQ-RSTV-WXY", "Código de recuperação inválido"},
      {"kit.txt", std::string(kCode), "Escolha um arquivo deste computador (ou de uma unidade mapeada)"},
      {dir + "/kit.text", std::string(kCode), "Salve como arquivo .txt"},
      {dir + "/kit", std::string(kCode), "Salve como arquivo .txt"},
  };
  for (const Refusal& c : refusals) {
    SCOPED_TRACE(c.target);
    auto answer = save("ana@exemplo.com", c.target, c.code);
    EXPECT_EQ(UnlockWorld::code_of(answer), "INVALID_INPUT");
    EXPECT_EQ(RecoveryWorld::message_of(answer), c.message);
  }
  // The checks come before any writing, so a refused call leaves no file at its target.
  EXPECT_FALSE(std::filesystem::exists(r.w.dir.path() / "curto.txt"));
  EXPECT_FALSE(std::filesystem::exists(r.w.dir.path() / "kit.text"));
}

}  // namespace
}  // namespace tessary::app::recovery_test
