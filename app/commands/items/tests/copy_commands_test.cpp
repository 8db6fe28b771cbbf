/*
 * Drives copy_field, copy_text, item_totp_params and totp_codes, checking both their answers and
 * what reaches the clipboard. A typical test saves an item as JSON, calls a command with the
 * item's id, then compares the answer with the last text the fake clipboard board was offered. The
 * clipboard's generation counter is the second witness: it rises with a copy and stays put when
 * one is refused before the clipboard. Tests that need a text this session cannot open, or one an
 * ordinary save might not produce, rewrite the stored row directly. Codes depend on the world's
 * clock, so it is set before any code is compared.
 */
#include "app/commands/items/copy_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/tests/support/vault_test_world.h"

namespace tessary::app::commands {
namespace {

using nlohmann::json;
using testing::rejected_with;
using testing::VaultWorld;

// RFC 6238's SHA-1 seed "12345678901234567890" in Base32.
constexpr std::string_view kSeed = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";

// Several values compete on purpose: two addresses, a username in both the login and the identity,
// and two entries in each list. A copy that picked the wrong source or position would therefore
// give a different text.
constexpr std::string_view kRich = R"({"Type":1,"Name":"Banco","Notes":"nota",
  "Login":{"Username":"ana","Password":"s3nha","Totp":"GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ",
           "Uris":[{"Uri":"https://banco.example"},{"Uri":"https://outro.example"}]},
  "Card":{"CardholderName":"Ana Lima","Number":"4111111111111111","Code":"123"},
  "Identity":{"Email":"ana@exemplo.com","Phone":"+55 11 5555","Username":"usuario1"},
  "Fields":[{"Name":"a","Value":"v0","Type":0},{"Name":"b","Value":"v1","Type":1}],
  "PasswordHistory":[{"Password":"velha0","LastUsedDate":"2024-01-01T00:00:00.000Z"},
                     {"Password":"velha1","LastUsedDate":"2024-02-01T00:00:00.000Z"}]})";

// Returns a copy taken under the board's mutex, so the caller can inspect it after the lock is
// gone.
std::vector<std::string> offers(VaultWorld& v) {
  std::scoped_lock lock(v.w.host.board.mutex);
  return v.w.host.board.offered;
}

// Where the item holds rivals, the table fixes which one wins: "uri" takes the first address, and
// "username" takes the login's "ana" over the identity's "usuario1". Positions count from 0, and a
// leading plus is accepted, so "field:+1" is the second custom field.
TEST(CopyField, EachFieldNameCopiesItsValue) {
  VaultWorld v;
  const std::string id = v.save(kRich);
  // With the usual 30 second period, second 59 falls in step 1 (59 / 30), whose six digit code for
  // this seed is 287082.
  v.clock->set_unix_seconds(59);
  const struct {
    std::string_view field;
    std::string_view copied;
  } cases[] = {
      {"username", "ana"},
      {"password", "s3nha"},
      {"totp", "287082"},
      {"uri", "https://banco.example"},
      {"notes", "nota"},
      {"email", "ana@exemplo.com"},
      {"phone", "+55 11 5555"},
      {"cardholderName", "Ana Lima"},
      {"cardNumber", "4111111111111111"},
      {"cardCode", "123"},
      {"field:0", "v0"},
      {"field:+1", "v1"},
      {"history:0", "velha0"},
      {"history:+1", "velha1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(v.call(copy_field, "copy_field", {{"id", id}, {"field", c.field}}), answer_null()) << c.field;
    EXPECT_EQ(offers(v).back(), c.copied) << c.field;
  }
  // One step per successful copy, starting from 0: a copy that offered its text twice, or skipped
  // the counter, would show here.
  EXPECT_EQ(v.w.state.clipboard().generation(), std::size(cases));
}

// A known field name with nothing behind it answers EMPTY, and so does a position that is
// malformed or out of range. The rich item has positions 0 and 1, so "field:2" is one past the
// end. The last case has more digits than a 64-bit number can hold and must be refused, not
// wrapped round to a valid position.
TEST(CopyField, AbsentValuesAndBadPositionsAreEmpty) {
  VaultWorld v;
  const std::string rich = v.save(kRich);
  // The first address entry has no Uri and the second has one. "uri" must still be empty here: the
  // command looks at the first entry and does not search for the first filled one.
  const std::string bare = v.save(R"({"Type":1,"Name":"Vazio","Login":{"Uris":[{},{"Uri":"https://b.example"}]}})");
  const struct {
    std::string_view item;
    std::string_view field;
  } cases[] = {
      {"bare", "password"}, {"bare", "totp"},      {"bare", "uri"},        {"bare", "notes"},
      {"bare", "cardCode"}, {"bare", "username"},  {"rich", "field:"},     {"rich", "field:x"},
      {"rich", "field:-1"}, {"rich", "field: 1"},  {"rich", "field:2"},    {"rich", "field:++1"},
      {"rich", "history:"}, {"rich", "history:5"}, {"rich", "history:-0"}, {"rich", "field:99999999999999999999999"},
  };
  for (const auto& c : cases) {
    const auto answer = v.call(copy_field, "copy_field", {{"id", c.item == "rich" ? rich : bare}, {"field", c.field}});
    EXPECT_EQ(rejected_with(answer), AppError::make("EMPTY", "Campo vazio")) << c.item << " " << c.field;
  }
  // A refusal must leave the user's clipboard as it was, so neither an empty text nor a new
  // generation may appear.
  EXPECT_TRUE(offers(v).empty());
  EXPECT_EQ(v.w.state.clipboard().generation(), 0u);
}

// The fallback hangs on the login username being absent, not on its being empty. An absent one
// gives "usuario1" from the identity; a present but empty one ends in EMPTY, although the identity
// has the same name to offer.
TEST(CopyField, UsernameFallsBackToTheIdentityOnlyWhenTheLoginHasNone) {
  VaultWorld v;
  const std::string without = v.save(R"({"Type":1,"Name":"a","Login":{},"Identity":{"Username":"usuario1"}})");
  EXPECT_EQ(v.call(copy_field, "copy_field", {{"id", without}, {"field", "username"}}), answer_null());
  EXPECT_EQ(offers(v).back(), "usuario1");

  // A login username stored as an empty text is present: no fallback.
  const std::string with_empty = v.save(R"({"Type":1,"Name":"b","Login":{},"Identity":{"Username":"usuario1"}})");
  // The empty text is put into the row through the store, so the test does not depend on what a
  // save does with an empty username.
  auto row = *v.row(with_empty);
  row.data.login->username = "";
  ASSERT_TRUE(v.store->save_cipher(row));
  EXPECT_EQ(rejected_with(v.call(copy_field, "copy_field", {{"id", with_empty}, {"field", "username"}})),
            AppError::make("EMPTY", "Campo vazio"));
}

// Fixes the order of the checks by giving calls two faults at once. "Username" is unknown because
// names are case sensitive, yet a missing item answers NOT_FOUND first, and a locked vault answers
// LOCKED before either.
TEST(CopyField, UnknownNamesMissingItemsAndGuards) {
  VaultWorld v;
  const std::string id = v.save(kRich);
  for (std::string_view field : {"Username", "field", "fieldx", "history", ""}) {
    EXPECT_EQ(rejected_with(v.call(copy_field, "copy_field", {{"id", id}, {"field", field}})),
              AppError::make("INVALID_INPUT", "Campo desconhecido"))
        << field;
  }
  EXPECT_EQ(rejected_with(v.call(copy_field, "copy_field", {{"id", "nenhum"}, {"field", "Username"}})),
            AppError::make("NOT_FOUND", "Item não encontrado"));
  v.w.state.lock();
  EXPECT_EQ(rejected_with(v.call(copy_field, "copy_field", {{"id", id}, {"field", "Username"}})),
            AppError::make("LOCKED", "O cofre está bloqueado"));
  EXPECT_TRUE(offers(v).empty());
}

TEST(CopyField, AnItemInTheTrashIsCopiedLikeAnyOther) {
  VaultWorld v;
  const std::string id = v.save(kRich);
  ASSERT_TRUE(vault::set_item_deleted(*v.session, *v.store, id, true));
  EXPECT_EQ(v.call(copy_field, "copy_field", {{"id", id}, {"field", "password"}}), answer_null());
  EXPECT_EQ(offers(v).back(), "s3nha");
}

// When a sealed text does not open, the display shows a placeholder in its place. Copying that
// would hand the user a false password, so the command refuses, and the refusal covers just the
// one field.
TEST(CopyField, ATextThatDoesNotOpenIsRefusedNotCopiedAsThePlaceholder) {
  VaultWorld v;
  const std::string id = v.save(kRich);
  auto row = *v.row(id);
  row.data.login->password = VaultWorld::foreign_sealed("segredo");
  ASSERT_TRUE(v.store->save_cipher(row));

  EXPECT_EQ(rejected_with(v.call(copy_field, "copy_field", {{"id", id}, {"field", "password"}})),
            AppError::make("INVALID_INPUT", "Este campo não abre neste computador e não pode ser copiado"));
  EXPECT_TRUE(offers(v).empty());
  EXPECT_EQ(v.w.state.clipboard().generation(), 0u);
  // The other fields of the item still copy.
  EXPECT_EQ(v.call(copy_field, "copy_field", {{"id", id}, {"field", "username"}}), answer_null());
  // Compares the whole list, not just its last entry, to prove that the refused password left no
  // trace before "ana".
  EXPECT_EQ(offers(v), std::vector<std::string>{"ana"});
}

// The counterpart of the refusal above: the decision must rest on whether the text opened, not on
// comparing it with the placeholder. A note that really contains those words is ordinary data.
TEST(CopyField, AStoredTextThatMerelyReadsLikeThePlaceholderIsCopied) {
  VaultWorld v;
  const std::string id = v.save(R"({"Type":2,"Name":"n","Notes":"[não foi possível decifrar]"})");
  EXPECT_EQ(v.call(copy_field, "copy_field", {{"id", id}, {"field", "notes"}}), answer_null());
  EXPECT_EQ(offers(v).back(), "[não foi possível decifrar]");
}

TEST(CopyField, AFailedClipboardIsTheCommandsError) {
  VaultWorld v;
  const std::string id = v.save(kRich);
  // Arms one failure on the board; the command must pass the clipboard's own message on under the
  // code CLIPBOARD instead of answering success.
  v.w.host.board.fail_next = true;
  EXPECT_EQ(rejected_with(v.call(copy_field, "copy_field", {{"id", id}, {"field", "password"}})),
            AppError::make("CLIPBOARD", "Unknown error while interacting with the clipboard: Failed"));
}

// Runs on an AppWorld with no session installed, since the text comes from the arguments and not
// from the vault. Unlike copy_field, an empty text is a valid copy here and moves the generation
// too.
TEST(CopyText, CopiesEvenAnEmptyTextWhileLocked) {
  app::test::AppWorld w;
  for (std::string_view text : {"gerada-123", ""}) {
    CommandArgs args("copy_text", json{{"text", text}});
    EXPECT_EQ(copy_text(&w.state, args), answer_null());
  }
  EXPECT_EQ(w.host.board.offered, (std::vector<std::string>{"gerada-123", ""}));
  EXPECT_EQ(w.state.clipboard().generation(), 2u);
  // Without the "text" argument the command is refused before it touches the clipboard, so the
  // generation stays at 2.
  CommandArgs missing("copy_text", json::object());
  EXPECT_FALSE(copy_text(&w.state, missing));
  EXPECT_EQ(w.state.clipboard().generation(), 2u);
}

// Type 5 reads its seed from Authenticator and the other types from Login, with no crossing over.
// The third case holds both parts with the same seed: the answer is the default period 30, not the
// authenticator's 60, which shows the login was used. Invalid Base32, the placeholder text and a
// negative digit count give no parameters.
TEST(ItemTotpParams, AuthenticatorsUseTheirPartAndOtherItemsTheirLogin) {
  auto read = [](std::string_view payload) { return store::OpenedCipherData::from_str(payload).value(); };
  const std::string seed(kSeed);
  struct Case {
    std::string payload;
    // None means that item_totp_params must give no parameters for this payload.
    std::optional<std::uint64_t> period;
  };
  const Case cases[] = {
      {R"({"Type":5,"Name":"a","Authenticator":{"Totp":")" + seed + R"(","Period":60,"Digits":8}})", 60},
      {R"({"Type":5,"Name":"a","Login":{"Totp":")" + seed + R"("}})", std::nullopt},
      {R"({"Type":1,"Name":"l","Login":{"Totp":")" + seed + R"("},"Authenticator":{"Totp":")" + seed +
           R"(","Period":60}})",
       30},
      {R"({"Type":1,"Name":"l","Authenticator":{"Totp":")" + seed + R"("}})", std::nullopt},
      {R"({"Type":1,"Name":"l","Login":{"Totp":"não é base32!"}})", std::nullopt},
      {R"({"Type":1,"Name":"l","Login":{"Totp":"[não foi possível decifrar]"}})", std::nullopt},
      {R"({"Type":5,"Name":"a","Authenticator":{"Totp":")" + seed + R"(","Digits":-3}})", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto params = item_totp_params(read(c.payload));
    ASSERT_EQ(params.has_value(), c.period.has_value()) << c.payload;
    if (params) {
      EXPECT_EQ(params->period, *c.period) << c.payload;
    }
  }
}

// Meant for calls that must succeed: value() throws on a refused answer, which fails the test at
// once.
json totp(VaultWorld& v, json ids) { return json::parse(v.call(totp_codes, "totp_codes", {{"ids", ids}}).value()); }

// The time left is the period minus the seconds already spent in it. At 1111111109, 29 seconds are
// spent in both periods, leaving 1 of 30 and 31 of 60.
TEST(TotpCodes, CodesAndRemainingAtThePeriodEdges) {
  VaultWorld v;
  const std::string login = v.save(R"({"Type":1,"Name":"l","Login":{"Totp":")" + std::string(kSeed) + R"("}})");
  const std::string other = v.save(R"({"Type":1,"Name":"m","Login":{"Totp":")" + std::string(kSeed) + R"("}})");
  // The seed is an otpauth address and the item sets no Period of its own, so the 60 seconds must
  // come from the address.
  const std::string minute = v.save(R"({"Type":5,"Name":"a","Authenticator":{"Totp":"otpauth://totp/x?secret=)" +
                                    std::string(kSeed) + R"(&period=60"}})");
  const struct {
    std::int64_t now;
    std::string_view code;
    std::uint64_t remaining;
    std::uint64_t minute_remaining;
  } cases[] = {
      {59, "287082", 1, 1},          {60, "359152", 30, 60},    // an exact multiple: the whole period is left
      {0, "755224", 30, 60},         {-100, "755224", 30, 60},  // before 1970 reads as the epoch itself
      {1111111109, "081804", 1, 31},
  };
  for (const auto& c : cases) {
    v.clock->set_unix_seconds(c.now);
    const json codes = totp(v, {login, other, minute});
    ASSERT_EQ(codes.size(), 3u) << c.now;
    EXPECT_EQ(codes[login], json({{"code", c.code}, {"remaining", c.remaining}, {"period", 30}})) << c.now;
    EXPECT_EQ(codes[other]["remaining"], codes[login]["remaining"]);
    EXPECT_EQ(codes[minute]["period"], 60);
    EXPECT_EQ(codes[minute]["remaining"], c.minute_remaining) << c.now;
  }
  EXPECT_EQ(json::parse(v.call(totp_codes, "totp_codes", {{"ids", json::array()}}).value()), json::object());
}

// An item that cannot give a code is left out of the answer; it neither fails the call nor appears
// as null.
TEST(TotpCodes, ItemsWithoutACodeHaveNoMember) {
  VaultWorld v;
  const std::string good = v.save(R"({"Type":1,"Name":"l","Login":{"Totp":")" + std::string(kSeed) + R"("}})");
  const std::string plain = v.save(R"({"Type":1,"Name":"p","Login":{"Password":"x"}})");
  const std::string invalid = v.save(R"({"Type":1,"Name":"i","Login":{"Totp":"???"}})");
  const std::string sealed_away = v.save(R"({"Type":1,"Name":"s","Login":{"Totp":")" + std::string(kSeed) + R"("}})");
  auto row = *v.row(sealed_away);
  row.data.login->totp = VaultWorld::foreign_sealed(kSeed);
  ASSERT_TRUE(v.store->save_cipher(row));
  const std::string trashed = v.save(R"({"Type":1,"Name":"t","Login":{"Totp":")" + std::string(kSeed) + R"("}})");
  ASSERT_TRUE(vault::set_item_deleted(*v.session, *v.store, trashed, true));

  // Eight ids give two members: the repeated id collapses into one key, the trashed item still
  // counts, and the other four have no code or no row.
  const json codes = totp(v, {good, good, good, plain, invalid, sealed_away, trashed, "nenhum"});
  EXPECT_EQ(codes.size(), 2u) << codes.dump();
  EXPECT_TRUE(codes.contains(good));
  EXPECT_TRUE(codes.contains(trashed));
}

TEST(TotpCodes, AnotherProfilesItemIsNotSeen) {
  VaultWorld v;
  const std::string id = v.save(R"({"Type":1,"Name":"l","Login":{"Totp":")" + std::string(kSeed) + R"("}})");
  store::Profile other;
  other.id = "p2";
  other.email = "p2@exemplo.com";
  other.kdf_iterations = 600000;
  other.encrypted_user_key = "2.x|y|z";
  other.local_verifier = "v";
  ASSERT_TRUE(v.store->save_profile(other));
  // The store still holds the first profile's item; only the session changes, so the empty answer
  // shows that ids are looked up within the session's own profile.
  v.w.state.install_session(vault::VaultSession::create(other, *crypto::SymmetricKey::generate()));
  EXPECT_EQ(totp(v, {id}), json::object());
}

TEST(TotpCodes, OnlyTheFirst500IdsCount) {
  VaultWorld v;
  std::vector<store::CipherRecord> rows;
  const auto base = v.row(v.save(R"({"Type":1,"Name":"l","Login":{"Totp":")" + std::string(kSeed) + R"("}})"));
  ASSERT_TRUE(base);
  json ids = json::array();
  // Copies of one saved row under new ids, so 600 items share one sealed seed and just a single
  // save has to encrypt.
  for (int i = 0; i < 600; ++i) {
    store::CipherRecord row = *base;
    row.id = "item-" + std::to_string(i);
    rows.push_back(std::move(row));
    ids.push_back("item-" + std::to_string(i));
  }
  ASSERT_TRUE(v.store->save_folders_and_ciphers({}, rows));
  const json codes = totp(v, ids);
  EXPECT_EQ(codes.size(), 500u);
  EXPECT_TRUE(codes.contains("item-499"));
  EXPECT_FALSE(codes.contains("item-500"));

  // Repeats count towards the cap too.
  json repeated = json::array();
  // The cap counts entries as they arrive, before repeats are merged: "item-1" is entry 501 and is
  // dropped, leaving one code.
  for (int i = 0; i < 500; ++i) repeated.push_back("item-0");
  repeated.push_back("item-1");
  EXPECT_EQ(totp(v, repeated).size(), 1u);
}

// A store that cannot be read is an error for the whole call, unlike an item without a code. The
// store stays closed for the second call, so LOCKED there also shows that the lock is checked
// first.
TEST(TotpCodes, AStoreFailureIsTheCommandsErrorAndLockedIsLocked) {
  VaultWorld v;
  const std::string id = v.save(R"({"Type":1,"Name":"l","Login":{"Totp":")" + std::string(kSeed) + R"("}})");
  v.store->close();
  EXPECT_EQ(rejected_with(v.call(totp_codes, "totp_codes", {{"ids", {id}}})).code, "STORE");
  v.w.state.lock();
  EXPECT_EQ(rejected_with(v.call(totp_codes, "totp_codes", {{"ids", {id}}})),
            AppError::make("LOCKED", "O cofre está bloqueado"));
}

}  // namespace
}  // namespace tessary::app::commands
