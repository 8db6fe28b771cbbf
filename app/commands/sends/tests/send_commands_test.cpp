/*
 * Runs the Send commands against a fake account server and a clock set to kNow, and compares exact
 * answers, refusals and request bodies. SendsWorld puts the vault in the state a case needs and
 * wraps the input for send_save, and refusal() turns a failed answer into a code and message pair.
 * Many tests loop over a table of cases in one world, so the loops reset what the previous case
 * left behind, such as the request log or the policies. Several refusal cases break two rules at
 * once, which fixes the order of the checks as well as their messages.
 */
#include "app/commands/sends/send_commands.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/args.h"
#include "app/commands/sends/send_input.h"
#include "app/commands/tests/support/vault_test_world.h"
#include "app/state/app_state.h"
#include "app/tests/app_state_fixture.h"
#include "crypto/symmetric_key.h"
#include "tests/support/account_server.h"
#include "tests/support/manual_clock.h"
#include "vault/session.h"

namespace tessary::app::sends_commands_test {
namespace {

using commands::CommandAnswer;
using commands::CommandArgs;
using commands::CommandFunction;
using nlohmann::json;
using tessary::test::Reply;

// Dates in the cases are judged against this instant: the usual deletion date, 2030-02-01, lies a
// month ahead of it, and 2029-12-31T21:00:00-03:00 is exactly equal to it.
constexpr std::int64_t kNow = 1'893'456'000;  // 2030-01-01T00:00:00Z
// In upper case, so a command that lower-cased the id before building its path would miss the
// routes set up on the fake server.
constexpr const char* kSendId = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";
constexpr const char* kSyncDisabled =
    "Envios seguros usam a Conta Tessary: este cofre fica só neste computador ou na rede";

// Account and Local differ only in the flag handed to account_profile; Locked opens no vault at
// all.
enum class Vault { Account, Local, Locked };

// The account-vault world at kNow by the wall clock; its vault is opened,
// reopened or locked as each case asks.
struct SendsWorld : commands::testing::AccountVaultWorld {
  // Nothing here moves the manual clock, so the date rules give the same result on any day. The
  // account vault is opened at once because it is the state needed to reach the server.
  SendsWorld()
      : AccountVaultWorld(Storage::None, std::make_shared<tessary::test::ManualClock>(
                                             tessary::test::ManualClock::time_point(std::chrono::seconds(kNow)))) {
    open(Vault::Account);
  }

  void open(Vault vault, std::optional<std::string> server_url = std::nullopt) {
    // Locking first drops whatever vault the previous case left open. Locked can then stop here,
    // and the other two start from the same state.
    w.state.lock();
    if (vault == Vault::Locked) return;
    store::Profile p = account_profile("ana@exemplo.com", vault == Vault::Account);
    // The address goes into the profile, not into the application's configuration; the link test
    // depends on the two being different.
    if (server_url) p.server_url = *server_url;
    unlock(std::move(p));
  }
  // The commands learn the policies from the last sync report, so this imitates a finished sync
  // that carries them. In the cases below 5 forbids creating Sends and 6 forbids file Sends. An
  // empty list is still a report, which is not the same as never having had one.
  void set_policies(std::vector<std::int64_t> policies) {
    SyncStatus status;
    status.state = "ok";
    // The report is optional and starts empty, so it must be given a value before its policies can
    // be set through it.
    status.report = store::SyncReport{};
    status.report->policies = std::move(policies);
    w.state.sync_coordinator().emit_sync_status(std::move(status));
  }
  // The id decides what the command does: without it the argument is left out and a new Send is
  // posted, with it the Send of that id is updated by a PUT.
  CommandAnswer save(json input, std::optional<std::string> id = std::nullopt) {
    json args = {{"input", std::move(input)}};
    if (id) args["id"] = *id;
    return call(&commands::send_save, "send_save", std::move(args));
  }
  std::filesystem::path file(const std::string& name, std::string_view content) {
    auto path = w.dir.path() / name;
    // The temporary stream closes at the end of this statement, so the content is written out
    // before the caller uses the path. Binary mode keeps the bytes as given.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
};

// Makes a failed answer comparable. Faults of the argument reader are a plain JSON string and get
// the code "ARGS", which exists only in these tests; the commands' own errors are objects with a
// code and a message. A successful answer records a failure and gives an empty pair, so no error
// is read where there is none.
std::pair<std::string, std::string> refusal(const CommandAnswer& answer) {
  EXPECT_FALSE(answer);
  if (answer) return {};
  if (answer.error().is_string()) return {"ARGS", answer.error().get<std::string>()};
  return {answer.error().value("code", ""), answer.error().value("message", "")};
}

// The smallest valid creation of a text Send. Cases change it with merge_patch, where a null
// removes the key, so {"text", nullptr} means that no text is given, not that a null is sent to
// the command. Arrays in a patch replace the old ones whole.
json text_send() {
  return {{"sendType", 0}, {"name", "Contrato"}, {"text", "segredo"}, {"deletionDate", "2030-02-01T00:00:00Z"}};
}

// Uses the capitalized keys of the server's records. AccessId, not Id, ends up in the link: the id
// junho gives a url that ends in /send/acc-junho.
json server_send(const std::string& id, const std::string& revision) {
  return {{"Id", id}, {"AccessId", "acc-" + id}, {"Type", 0}, {"Name", "n" + id}, {"RevisionDate", revision}};
}

// --- the input rules, in their order -------------------------------------------

TEST(SendSaveRules, EachRuleRefusesInItsOrderBeforeAnythingIsSent) {
  // The numbers in the case list follow the order of the checks. A case that also breaks a later
  // rule proves that order: a name of 256 characters together with notes of 5001 must be answered
  // with the name's message. Moving a check in send_save therefore fails here even if its wording
  // stays the same.
  SendsWorld w;
  const std::string empty_file = w.file("vazio.bin", "").string();
  const std::string big_file = (w.w.dir.path() / "grande.bin").string();
  { std::ofstream(big_file, std::ios::binary); }
  // One byte above the limit, 104857601 bytes, reached by extending the empty file, so the test
  // never has to write that much data. The file must already exist, hence the empty stream just
  // before.
  std::filesystem::resize_file(big_file, commands::kMaxSendFileBytes + 1);
  const std::string missing_file = (w.w.dir.path() / "nao-existe.pdf").string();
  // Reading a FIFO would wait for a writer that never comes.
  const std::string fifo = (w.w.dir.path() / "fila").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::vector<std::string> many;
  // 51 different addresses, one above the limit of 50. They must differ because repeated
  // recipients are merged, which could bring the count back under the limit.
  for (int i = 0; i < 51; ++i) many.push_back("p" + std::to_string(i) + "@exemplo.com");

  // A case is the valid input, a patch and the refusal expected. The defaults stand for a creation
  // in an account vault without policies that is refused as INVALID_INPUT.
  struct Case {
    const char* name;
    json patch;
    std::string message;
    std::string code = "INVALID_INPUT";
    std::vector<std::int64_t> policies = {};
    std::optional<std::string> id = std::nullopt;
    Vault vault = Vault::Account;
    // This and in() return changed copies, so a case that differs only in its id or vault needn't
    // spell out the defaults that come before that member.
    Case with_id(std::string given) const {
      Case c = *this;
      c.id = std::move(given);
      return c;
    }
    Case in(Vault v) const {
      Case c = *this;
      c.vault = v;
      return c;
    }
  };
  const std::string invalid_name = "Dê um nome ao envio (até 255 caracteres)";
  const std::string file_size = "O arquivo precisa ter entre 1 byte e 100 MB";
  // Has neither text nor filePath, so it reaches the file rules and stops at "Escolha o arquivo".
  // With policy 6 it is refused earlier, by the policy, which shows that the policy is asked
  // before the file is looked for.
  const json file_send = {{"sendType", 1}, {"text", nullptr}};
  // Some of the edges: the first id is one character short and the second has an underscore for a
  // hyphen. The notes still count 5001 characters once the leading blanks are trimmed. A deletion
  // date equal to now is not in the future, and an expiration one millisecond after the deletion
  // is too late. Recipients are quoted in the message as trimmed and lower-cased, so "
  // @Exemplo.com " comes back as @exemplo.com.
  const std::vector<Case> cases = {
      // 1
      Case{"id not canonical", json::object(), "Envio inválido"}.with_id("3f2504e0-4f89-11d3-9a0c-0305e82c330"),
      Case{"id with _ and a blank name", {{"name", " "}}, "Envio inválido"}.with_id(
          "3f2504e0_4f89-11d3-9a0c-0305e82c3301"),
      // 2
      {"blank name", {{"name", " \t "}}, invalid_name},
      {"256 characters", {{"name", std::string(256, 'a')}, {"notes", std::string(5001, 'n')}}, invalid_name},
      // 3
      {"long notes",
       {{"notes", "  " + std::string(5001, 'n')}, {"maxAccessCount", 0}},
       "As observações aceitam até 5.000 caracteres"},
      // 4
      {"no accesses",
       {{"maxAccessCount", 0}, {"deletionDate", "amanhã"}},
       "O máximo de acessos precisa ser pelo menos 1"},
      {"negative accesses", {{"maxAccessCount", -3}}, "O máximo de acessos precisa ser pelo menos 1"},
      // 6
      {"empty deletion", {{"deletionDate", ""}}, "Data de exclusão inválida"},
      {"deletion not a date",
       {{"deletionDate", "2030-02-30T00:00:00Z"}, {"expirationDate", "x"}},
       "Data de exclusão inválida"},
      // 7
      {"deletion now",
       {{"deletionDate", "2029-12-31T21:00:00-03:00"}, {"expirationDate", "x"}},
       "A data de exclusão precisa ser no futuro"},
      // 8
      {"blank expiration", {{"expirationDate", "  "}}, "Data de expiração inválida"},
      {"expiration after deletion",
       {{"expirationDate", "2030-02-01T00:00:00.001Z"}, {"recipients", {"@x.co"}}},
       "A expiração não pode passar da data de exclusão"},
      // 9
      {"recipient at sign first",
       {{"recipients", {"ok@exemplo.com", "  @Exemplo.com "}}, {"delivery", {{"mode", "?"}}}},
       "E-mail de destinatário inválido: @exemplo.com"},
      {"recipient without dot", {{"recipients", {" Ana@Exemplo "}}}, "E-mail de destinatário inválido: ana@exemplo"},
      {"recipient with a blank",
       {{"recipients", {"ana maria@exemplo.com"}}},
       "E-mail de destinatário inválido: ana maria@exemplo.com"},
      {"recipient domain starts with dot",
       {{"recipients", {"a@.exemplo.com"}}},
       "E-mail de destinatário inválido: a@.exemplo.com"},
      {"recipient ends with dot",
       {{"recipients", {"a@exemplo.com."}}},
       "E-mail de destinatário inválido: a@exemplo.com."},
      // 10
      {"51 recipients", {{"recipients", many}, {"delivery", {{"mode", "?"}}}}, "Até 50 destinatários por envio"},
      // 11
      {"mode with capital",
       {{"recipients", {"a@b.co"}}, {"delivery", {{"mode", "Immediate"}}}, {"password", std::string(256, 'c')}},
       "Modo de envio por e-mail desconhecido"},
      // 12
      {"scheduled without time",
       {{"recipients", {"a@b.co"}}, {"delivery", {{"mode", "scheduled"}}}},
       "Escolha a data do envio por e-mail"},
      {"scheduled bad time",
       {{"recipients", {"a@b.co"}}, {"delivery", {{"mode", "recurring"}, {"scheduledAt", "ontem"}}}},
       "Data do envio por e-mail inválida"},
      // 13
      {"recurring yearly",
       {{"recipients", {"a@b.co"}},
        {"delivery", {{"mode", "recurring"}, {"scheduledAt", "2020-01-01T00:00:00Z"}, {"recurringEvery", "yearly"}}}},
       "Escolha a frequência do envio recorrente"},
      {"recurring without frequency",
       {{"recipients", {"a@b.co"}}, {"delivery", {{"mode", "recurring"}, {"scheduledAt", "2020-01-01T00:00:00Z"}}}},
       "Escolha a frequência do envio recorrente"},
      // 14
      Case{"locked vault", {{"password", std::string(256, 'c')}}, "O cofre está bloqueado", "LOCKED"}.in(Vault::Locked),
      Case{"local vault before the access code", {{"password", std::string(256, 'c')}}, kSyncDisabled, "SYNC_DISABLED"}
          .in(Vault::Local),
      // 15
      {"long access code",
       {{"password", " " + std::string(256, 'c') + " "}, {"sendType", 7}},
       "O código de acesso aceita até 255 caracteres",
       "INVALID_INPUT",
       {5}},
      // 16
      Case{"update with a long text",
           {{"text", std::string(100'001, 't')}, {"sendType", 7}},
           "O texto aceita até 100.000 caracteres",
           "INVALID_INPUT",
           {5, 6}}
          .with_id(kSendId),
      // 17
      {"Sends forbidden",
       {{"sendType", 7}},
       "A política do workspace não permite criar envios seguros",
       "FORBIDDEN",
       {5}},
      // 18
      {"blank text", {{"text", " \n "}}, "Escreva o texto que será compartilhado"},
      {"no text", {{"text", nullptr}}, "Escreva o texto que será compartilhado", "INVALID_INPUT", {6}},
      {"long text", {{"text", std::string(100'001, 't')}}, "O texto aceita até 100.000 caracteres"},
      // 19
      {"unknown type", {{"sendType", 2}}, "Tipo de envio desconhecido", "INVALID_INPUT", {6}},
      // 20
      {"file Sends forbidden", file_send, "A política do workspace não permite enviar arquivos", "FORBIDDEN", {6}},
      // 21
      {"no file", file_send, "Escolha o arquivo"},
      {"empty file path", {{"sendType", 1}, {"filePath", ""}}, "Escolha o arquivo"},
      {"relative path",
       {{"sendType", 1}, {"filePath", "vazio.bin"}},
       "Escolha um arquivo deste computador (ou de uma unidade mapeada)"},
      // 22
      {"empty file", {{"sendType", 1}, {"filePath", empty_file}}, file_size},
      {"file over 100 MiB", {{"sendType", 1}, {"filePath", big_file}}, file_size},
      {"missing file", {{"sendType", 1}, {"filePath", missing_file}}, "o arquivo ou a pasta não existe", "IO"},
      {"a FIFO", {{"sendType", 1}, {"filePath", fifo}}, "o caminho não é um arquivo comum", "IO"},
      {"a device", {{"sendType", 1}, {"filePath", "/dev/zero"}}, "o caminho não é um arquivo comum", "IO"},
      {"a folder", {{"sendType", 1}, {"filePath", w.w.dir.path().string()}}, "o caminho não é um arquivo comum", "IO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Opened anew for each case, because the one before may have left the vault locked or local.
    w.open(c.vault);
    // An empty list is set as well, otherwise the policies of the previous case would still hold.
    w.set_policies(c.policies);
    // Emptied after the vault is opened, so the zero below speaks only of what this save sent.
    w.server.clear_requests();
    json input = text_send();
    // The fields not patched stay valid, so the refusal must come from the patch or the case's
    // state. In the update case neither sendType 7 nor policies 5 and 6 are what is answered: the
    // long text is.
    input.merge_patch(c.patch);
    EXPECT_EQ(refusal(w.save(input, c.id)), std::make_pair(c.code, c.message));
    EXPECT_EQ(w.server.request_count(), 0u);
  }
}

// Input of the wrong shape fails while it is read into SendInput, before any field rule. The
// answer is then a plain string that names the argument and the command, not a code with a
// message. A boolean or the recipients may be left out, but a null in their place is a fault.
TEST(SendSaveRules, TheArgumentReaderRefusesBeforeTheRules) {
  SendsWorld w;
  struct Case {
    std::string key;
    std::optional<json> value;  // none: the key is left out
    std::string fault;
  };
  const std::vector<Case> cases = {
      {"sendType", std::nullopt, "missing field `sendType`"},
      {"name", std::nullopt, "missing field `name`"},
      {"deletionDate", std::nullopt, "missing field `deletionDate`"},
      {"sendType", json(1.5), "invalid type"},
      {"sendType", json("0"), "invalid type"},
      {"hidden", json(nullptr), "invalid type: null"},
      {"recipients", json(nullptr), "invalid type: null"},
      {"recipients", json::array({"a@b.co", 3}), "invalid type"},
      {"delivery", json{{"scheduledAt", "x"}}, "missing field `mode`"},
  };
  for (const Case& c : cases) {
    json input = text_send();
    input["name"] = " ";  // a rule would refuse it, but the reader comes first
    // Assigned directly, not with merge_patch, which would remove the key on a null and so turn
    // the null cases into valid absent ones.
    if (c.value) input[c.key] = *c.value;
    else input.erase(c.key);
    auto [code, message] = refusal(w.save(input));
    EXPECT_EQ(code, "ARGS") << c.key;
    EXPECT_NE(message.find("invalid args `input` for command `send_save`"), std::string::npos) << message;
    // Only a fragment is compared: the name of the missing field, or the kind of mismatch.
    EXPECT_NE(message.find(c.fault), std::string::npos) << message;
  }
  // The log is not cleared in the loop, so this one check covers all the cases.
  EXPECT_EQ(w.server.request_count(), 0u);
}

// Each text is parsed and written back, which checks the offset arithmetic and the output form
// together. 10:00 at -03:00 becomes 13:00Z, and 23:30 at +05:30 becomes 18:00Z. The fraction
// .123999 is cut to .123, not rounded to .124. Second 60 runs over into the next minute, here the
// first one of July.
TEST(SendDates, ParsedInAnyOffsetAndWrittenInUtcMilliseconds) {
  struct Case {
    const char* text;
    std::optional<std::string> written;
  };
  // The refused ones include a 29 February in 2030, which is no leap year, hour 24, a missing
  // offset, a point with no digits after it, an offset without its colon, and a blank before or
  // after the date. The parser does not trim, so callers get a refusal for stray blanks.
  const std::vector<Case> cases = {
      {"2030-02-01T10:00:00-03:00", "2030-02-01T13:00:00.000Z"},
      {"2030-02-01t10:00:00.123999z", "2030-02-01T10:00:00.123Z"},
      {"2030-02-01 23:30:00+05:30", "2030-02-01T18:00:00.000Z"},
      {"2030-06-30T23:59:60Z", "2030-07-01T00:00:00.000Z"},
      {"2028-02-29T00:00:00.5Z", "2028-02-29T00:00:00.500Z"},
      {"2030-02-29T00:00:00Z", std::nullopt},
      {"2030-02-01T24:00:00Z", std::nullopt},
      {"2030-02-01T10:00:00", std::nullopt},
      {"2030-02-01T10:00:00.Z", std::nullopt},
      {"2030-02-01T10:00Z", std::nullopt},
      {"2030-02-01T10:00:00+0300", std::nullopt},
      {"2030-02-01T10:00:00Z ", std::nullopt},
      {" 2030-02-01T10:00:00Z", std::nullopt},
      {"30-02-01T10:00:00Z", std::nullopt},
  };
  for (const Case& c : cases) {
    auto when = commands::parse_send_date(c.text, "Data de exclusão");
    if (!c.written) {
      // An ASSERT and not an EXPECT, because it ends the test before error() is read from a result
      // that holds a date.
      ASSERT_FALSE(when) << c.text;
      EXPECT_EQ(when.error(), AppError::make("INVALID_INPUT", "Data de exclusão inválida"));
      continue;
    }
    ASSERT_TRUE(when) << c.text;
    // The value is read only after the ASSERT above has shown that there is one.
    EXPECT_EQ(commands::format_send_date(*when), *c.written) << c.text;
  }
}

// The extension is what follows the last dot, whatever its case, so dados.tar.gz is judged by gz
// and gets the general binary type. A dot at the start does not begin an extension, which is why
// .bashrc gets that type too, like a name without a dot.
TEST(SendContentType, GuessedFromTheLastExtension) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"Relatório.PDF", "application/pdf"},
      {"notas.txt", "text/plain"},
      {"a.LOG", "text/plain"},
      {"dados.csv", "text/plain"},
      {"foto.JPEG", "image/jpeg"},
      {".bashrc", "application/octet-stream"},
      {"dados.tar.gz", "application/octet-stream"},
      {"..", "application/octet-stream"},
      {"semextensao", "application/octet-stream"},
      {"plano.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(commands::guess_content_type(name), type) << name;
}

// --- saving -----------------------------------------------------------------------

TEST(SendSave, TextSendIsCreatedWithItsNormalizedBody) {
  SendsWorld w;
  // The reply leaves out the maximum, disabled and hideEmail although the input sets them. The
  // answer below shows null and false for these, which proves that it is made from the server's
  // record and not from what was typed.
  w.server.on("POST", "/api/sends",
              Reply::json(200, {{"Id", "novo"},
                                {"AccessId", "Ab-1"},
                                {"Type", 0},
                                {"Name", "Contrato"},
                                {"Password", "hash-do-servidor"},
                                {"AccessCode", " Gerado-9 "},
                                {"RevisionDate", "2030-01-01T00:00:01Z"},
                                {"DeletionDate", "2030-02-01T13:00:00.000Z"},
                                {"Text", {{"Text", "  segredo"}, {"Hidden", true}}},
                                {"Recipients", {"ana@exemplo.com"}}}));
  json input = text_send();
  // Name and access code are trimmed, blank notes and an empty expiration become null, but the
  // text keeps its leading blanks. The four recipients become two: the first two are the same
  // address once trimmed and lower-cased, and the empty one is dropped. In immediate mode
  // scheduledAt is neither checked nor sent, so "ignorado" does no harm.
  input.merge_patch({{"name", "  Contrato "},
                     {"notes", "   "},
                     {"text", "  segredo"},
                     {"hidden", true},
                     {"password", "  código  "},
                     {"maxAccessCount", 5},
                     {"deletionDate", "2030-02-01T10:00:00-03:00"},
                     {"expirationDate", ""},
                     {"hideEmail", true},
                     {"disabled", true},
                     {"recipients", {" Ana@Exemplo.com", "ana@exemplo.com ", "", "bia@exemplo.com"}},
                     {"delivery", {{"mode", "immediate"}, {"scheduledAt", "ignorado"}}}});
  auto answer = w.save(input);
  ASSERT_TRUE(answer) << answer.error().dump();

  auto posted = w.server.requests_to("POST", "/api/sends");
  // A text Send is created in a single request, unlike a file Send, which takes three.
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].header("Authorization"), "Bearer token-valido");
  EXPECT_EQ(posted[0].header("X-Tenant-Slug"), "acme");
  // Both sides are JSON values, so the order of keys does not matter, but an extra or missing key
  // fails. The deletion date has been moved to UTC, from 10:00 at -03:00 to 13:00.
  EXPECT_EQ(json::parse(posted[0].body), (json{{"name", "Contrato"},
                                               {"notes", nullptr},
                                               {"maxAccessCount", 5},
                                               {"expirationDate", nullptr},
                                               {"deletionDate", "2030-02-01T13:00:00.000Z"},
                                               {"hideEmail", true},
                                               {"recipients", {"ana@exemplo.com", "bia@exemplo.com"}},
                                               {"delivery", {{"mode", "immediate"}}},
                                               {"password", "código"},
                                               {"type", 0},
                                               {"text", {{"text", "  segredo"}, {"hidden", true}}},
                                               {"disabled", true}}));
  // Compared as text, so the order of keys counts here. The reply's Password shows up only as
  // hasPassword being true, its value is not passed on, and the access code loses its outer
  // blanks.
  EXPECT_EQ(*answer, R"({"id":"novo","url":")" + w.server.base_url() +
                         R"(/send/Ab-1","sendType":0,"name":"Contrato","notes":null,"maxAccessCount":null,)"
                         R"("accessCount":0,"hasPassword":true,"accessCode":"Gerado-9","disabled":false,)"
                         R"("hideEmail":false,"revisionDate":"2030-01-01T00:00:01Z","expirationDate":null,)"
                         R"("deletionDate":"2030-02-01T13:00:00.000Z","text":{"text":"  segredo","hidden":true},)"
                         R"("file":null,"recipients":["ana@exemplo.com"],"delivery":null})");
  EXPECT_TRUE(w.w.host.events.empty());
}

TEST(SendSave, DeliveryKeyOfCreationAndUpdate) {
  // The delivery key has three forms: absent, null or an object. In a creation it is sent only
  // when there are both recipients and a delivery. In an update without recipients it is null,
  // while keepDelivery leaves it out even if a new delivery is given.
  SendsWorld w;
  w.server.on("POST", "/api/sends", Reply::json(200, server_send("a", "")));
  w.server.on("PUT", std::string("/api/sends/") + kSendId, Reply::json(200, server_send("a", "")));
  std::string long_name;
  // 255 characters but 510 bytes, so the case passes only if the limit on names counts characters
  // and not bytes.
  for (int i = 0; i < 255; ++i) long_name += "é";
  // A start in the past is accepted, and 09:00 at +01:00 is sent as 08:00Z.
  const json scheduled = {
      {"mode", "recurring"}, {"scheduledAt", "2020-01-01T09:00:00+01:00"}, {"recurringEvery", "weekly"}};
  struct Case {
    const char* name;
    bool update;
    json patch;
    std::optional<json> delivery;  // none: no key at all
    bool text_key = true;
  };
  // The unknown mode in the second case goes unnoticed because a delivery without recipients is
  // not checked. In the last case a blank text on an update leaves the text key out, where a
  // creation would be refused.
  const std::vector<Case> cases = {
      {"creation, recipients, delivery null, 255 two-byte characters",
       false,
       {{"recipients", {"a@b.co"}}, {"delivery", nullptr}, {"name", long_name}},
       std::nullopt},
      {"creation, delivery without recipients", false, {{"delivery", {{"mode", "desconhecido"}}}}, std::nullopt},
      {"creation, recurring",
       false,
       {{"recipients", {"a@b.co"}}, {"delivery", scheduled}},
       json{{"mode", "recurring"}, {"scheduledAt", "2020-01-01T08:00:00.000Z"}, {"recurringEvery", "weekly"}}},
      {"update, keep delivery",
       true,
       {{"keepDelivery", true}, {"recipients", {"novo@b.co"}}, {"delivery", scheduled}},
       std::nullopt},
      {"update, no recipients", true, {{"delivery", scheduled}}, json(nullptr)},
      {"update, blank text",
       true,
       {{"text", "  "}, {"recipients", {"a@b.co"}}, {"delivery", {{"mode", "immediate"}}}},
       json{{"mode", "immediate"}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.server.clear_requests();
    json input = text_send();
    input.merge_patch(c.patch);
    // sendType 7 would be refused in a creation; an update accepts it and sends no type at all.
    // The null filePath adds no key to the input.
    if (c.update) input.merge_patch({{"sendType", 7}, {"filePath", nullptr}});
    auto answer = w.save(input, c.update ? std::optional<std::string>(kSendId) : std::nullopt);
    ASSERT_TRUE(answer) << answer.error().dump();
    auto sent = w.server.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, c.update ? "PUT" : "POST");
    const json body = json::parse(sent[0].body);
    // Presence is checked apart from the value: an expected json(nullptr) is a key that is there
    // and holds null, while an empty optional means that the key must be missing.
    EXPECT_EQ(body.contains("delivery"), c.delivery.has_value());
    if (c.delivery) {
      EXPECT_EQ(body["delivery"], *c.delivery);
    }
    EXPECT_EQ(body.contains("text"), c.text_key);
    EXPECT_EQ(body.contains("type"), !c.update);
    // No access code given: none is sent, so an update keeps the current one.
    EXPECT_FALSE(body.contains("password"));
    // Falls back to the name from text_send() when the patch has none.
    EXPECT_EQ(body["name"], c.patch.value("name", std::string("Contrato")));
    EXPECT_TRUE(body.contains("disabled"));
  }
}

TEST(SendSave, FileSendGoesThroughPresignUploadAndFinalize) {
  SendsWorld w;
  // Holds a zero byte and a byte that is not valid UTF-8, to show that the upload treats the file
  // as raw bytes. The blank after \xff is needed: the b that follows is a hex digit and would
  // otherwise be read as part of the escape.
  static constexpr char kBytes[] = "%PDF-1.7\0\xff binário";
  // The length is given because a string built from the pointer alone would end at the zero byte.
  // The one taken off is the literal's closing zero.
  const std::string content(kBytes, sizeof kBytes - 1);
  const auto path = w.file("Relatório.PDF", content);
  // A file Send takes three steps. Presign returns the ids and an upload form, the file goes to
  // the form's url, and finalize creates the Send from those ids. The url points back to the fake
  // server, so the upload is recorded along with the other two requests.
  w.server.on(
      "POST", "/api/sends/file/presign",
      Reply::json(
          200, {{"sendId", "srv-1"},
                {"fileId", "f-1"},
                {"s3Key", "sends/f-1"},
                {"upload",
                 {{"url", w.server.base_url() + "/storage"}, {"fields", {{"key", "sends/f-1"}, {"policy", "p"}}}}}}));
  w.server.on("POST", "/storage", Reply::empty(204));
  w.server.on("POST", "/api/sends/file/finalize",
              Reply::json(200, {{"Id", "srv-1"},
                                {"Type", 1},
                                {"Name", "Relatório"},
                                {"File", {{"FileName", "Relatório.PDF"}, {"Size", 20}, {"SizeName", "20 B"}}}}));
  json input = text_send();
  input.merge_patch(
      {{"sendType", 1}, {"text", nullptr}, {"filePath", path.string()}, {"disabled", true}, {"password", "abc"}});
  auto answer = w.save(input);
  ASSERT_TRUE(answer) << answer.error().dump();

  auto sent = w.server.requests();
  // The count is settled before the requests are read by position, since the checks below rely on
  // their order.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].path, "/api/sends/file/presign");
  // This step describes the file without sending it. The size is counted in bytes, and the type
  // comes from the extension in spite of its capitals.
  EXPECT_EQ(json::parse(sent[0].body),
            (json{{"fileName", "Relatório.PDF"}, {"size", content.size()}, {"contentType", "application/pdf"}}));
  EXPECT_EQ(sent[1].path, "/storage");
  // The upload body also holds the form's fields, so the content is searched for in it and not
  // compared with the whole. Finding it in one piece shows that the zero byte did not cut it
  // short.
  EXPECT_NE(sent[1].body.find(content), std::string::npos);
  EXPECT_NE(sent[1].body.find("sends/f-1"), std::string::npos);
  // The upload goes to a storage url taken from the presign reply, so the session's token must
  // stay out of it, even though one fake server plays both parts here.
  EXPECT_FALSE(sent[1].has_header("Authorization"));
  EXPECT_EQ(sent[2].path, "/api/sends/file/finalize");
  const json finalize = json::parse(sent[2].body);
  // The ids and the key are those presign returned, passed on unchanged. There is no type or
  // disabled key although the input sets both, and no delivery because there are no recipients.
  EXPECT_EQ(finalize, (json{{"name", "Contrato"},
                            {"notes", nullptr},
                            {"maxAccessCount", nullptr},
                            {"expirationDate", nullptr},
                            {"deletionDate", "2030-02-01T00:00:00.000Z"},
                            {"hideEmail", false},
                            {"recipients", json::array()},
                            {"password", "abc"},
                            {"sendId", "srv-1"},
                            {"fileId", "f-1"},
                            {"s3Key", "sends/f-1"},
                            {"fileName", "Relatório.PDF"},
                            {"contentType", "application/pdf"}}));
  // The view repeats the server's record: the size is the reply's 20, not the 19 bytes uploaded,
  // and contentType is null because the reply has none, although application/pdf was sent.
  EXPECT_NE(answer->find(R"("file":{"fileName":"Relatório.PDF","size":20,"sizeName":"20 B","contentType":null})"),
            std::string::npos);
}

// Each case answers an update with one scripted reply. A 404 and a 403 keep the code API with a
// message in Portuguese, and a 401 gets its own code, SESSION_EXPIRED. A reply with status 200
// still fails when the record in it has no Id.
TEST(SendSave, ServerRefusalsReachTheInterfaceInPortuguese) {
  SendsWorld w;
  struct Case {
    unsigned status;
    const char* body;
    std::pair<std::string, std::string> error;
  };
  const std::vector<Case> cases = {
      {404, "", {"API", "Este envio não existe mais (excluído ou expirado)"}},
      {403,
       R"({"error":"FORBIDDEN","message":"Send creation is disabled by organization policy"})",
       {"API", "A política do workspace não permite criar envios seguros"}},
      {401, "", {"SESSION_EXPIRED", "sessão expirada — entre novamente"}},
      {200, R"({"Name":"sem id"})", {"API", "resposta inesperada do servidor: envio sem Id"}},
  };
  for (const Case& c : cases) {
    // Set up inside the loop with once(), so each case gets its own reply.
    w.server.once("PUT", std::string("/api/sends/") + kSendId, Reply::text(c.status, c.body, "application/json"));
    EXPECT_EQ(refusal(w.save(text_send(), kSendId)), c.error) << c.status;
  }
}

// --- listing ------------------------------------------------------------------------

TEST(SendsList, NewestFirstWithThePolicyFlags) {
  SendsWorld w;
  // Sent out of order, to be sorted by revision date with the newest first. igual-1 and igual-2
  // share a date and must keep the server's order, so the sort has to be stable. The Send with an
  // empty date belongs at the end.
  w.server.on(
      "GET", "/api/sends",
      Reply::json(200, {{"Data",
                         {server_send("maio", "2026-05-01T00:00:00Z"), server_send("sem", ""),
                          server_send("junho", "2026-06-01T00:00:00Z"), server_send("igual-1", "2026-05-15T00:00:00Z"),
                          server_send("igual-2", "2026-05-15T00:00:00Z")}}}));
  struct Case {
    std::optional<std::vector<std::int64_t>> policies;
    bool send_disabled;
    bool file_disabled;
  };
  const std::vector<Case> cases = {
      {std::nullopt, false, false},
      {std::vector<std::int64_t>{}, false, false},
      {std::vector<std::int64_t>{5}, true, false},
      {std::vector<std::int64_t>{6, 1}, false, true},
      {std::vector<std::int64_t>{5, 6}, true, true},
  };
  for (const Case& c : cases) {
    // The case without policies must come first. Once a report has been set nothing here takes it
    // back, so further down it would be tested with the policies of the case before.
    if (c.policies) w.set_policies(*c.policies);
    auto answer = w.call(&commands::sends_list, "sends_list");
    ASSERT_TRUE(answer) << answer.error().dump();
    const json listing = json::parse(*answer);
    std::vector<std::string> order;
    for (const auto& s : listing["sends"]) order.push_back(s["id"]);
    EXPECT_EQ(order, (std::vector<std::string>{"junho", "igual-1", "igual-2", "maio", "sem"}));
    EXPECT_EQ(listing["sends"][0]["url"], w.server.base_url() + "/send/acc-junho");
    // A code the server did not give leaves no key behind, not even a null one.
    EXPECT_FALSE(listing["sends"][0].contains("accessCode"));
    EXPECT_EQ(listing["sendDisabled"], c.send_disabled);
    EXPECT_EQ(listing["fileDisabled"], c.file_disabled);
  }
  auto sent = w.server.requests_to("GET", "/api/sends");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer token-valido");
}

TEST(SendsList, AnswersWithoutAUsableListAndFailsOnOneBadSend) {
  SendsWorld w;
  // All of these count as an empty list and not as errors: a missing Data, a top level that is an
  // array, and a Data that is an object. The key is matched with its capital, so a Send under
  // "data" is not seen.
  for (const char* body : {R"({"Data":[]})", "{}", "[]", R"({"data":[{"Id":"x"}]})", R"({"Data":{"Id":"x"}})"}) {
    w.server.once("GET", "/api/sends", Reply::text(200, body, "application/json"));
    auto answer = w.call(&commands::sends_list, "sends_list");
    ASSERT_TRUE(answer) << body;
    EXPECT_EQ(*answer, R"({"sends":[],"sendDisabled":false,"fileDisabled":false})") << body;
  }
  // One Send without an Id fails the whole listing, although the one beside it is good; it is not
  // skipped.
  w.server.once("GET", "/api/sends", Reply::json(200, {{"Data", {server_send("a", "x"), {{"Name", "sem id"}}}}}));
  EXPECT_EQ(refusal(w.call(&commands::sends_list, "sends_list")),
            std::make_pair(std::string("API"), std::string("resposta inesperada do servidor: envio sem Id")));
  // A body that is not JSON is an error, unlike the odd but readable ones above. Only the code is
  // compared.
  w.server.once("GET", "/api/sends", Reply::text(200, "<html>", "text/html"));
  EXPECT_EQ(refusal(w.call(&commands::sends_list, "sends_list")).first, "API");
}

// The state of the vault alone decides here, and the two states get different codes. No reply is
// set up for the list, and the count at the end covers both calls.
TEST(SendsGuard, LockedAndLocalVaultsNeverReachTheServer) {
  SendsWorld w;
  w.open(Vault::Locked);
  EXPECT_EQ(refusal(w.call(&commands::sends_list, "sends_list")),
            std::make_pair(std::string("LOCKED"), std::string("O cofre está bloqueado")));
  w.open(Vault::Local);
  EXPECT_EQ(refusal(w.call(&commands::sends_list, "sends_list")),
            std::make_pair(std::string("SYNC_DISABLED"), std::string(kSyncDisabled)));
  EXPECT_EQ(w.server.request_count(), 0u);
}

// --- delete and access code ------------------------------------------------------------

TEST(SendDelete, ChecksTheIdFirstAndSendsItAsTyped) {
  SendsWorld w;
  // Locked while the bad ids are tried: getting INVALID_INPUT and not LOCKED shows that the id is
  // checked before the vault.
  w.open(Vault::Locked);
  for (const char* id : {"3f2504e0-4f89-11d3-9a0c-0305e82c330", "3f2504e0_4f89-11d3-9a0c-0305e82c3301", ""}) {
    // Both commands take just an id and must refuse a bad one with the same error, so they share
    // the loop.
    for (auto* command : {&commands::send_delete, &commands::send_access_code}) {
      EXPECT_EQ(refusal(w.call(command, "send_delete", {{"id", id}})),
                std::make_pair(std::string("INVALID_INPUT"), std::string("Envio inválido")))
          << id;
    }
  }
  w.open(Vault::Account);
  // Built from the id in its original capitals, so the delete below succeeds only if the command
  // leaves the id as it was typed.
  const std::string path = std::string("/api/sends/") + kSendId;
  w.server.once("DELETE", path, Reply::empty(204));
  // A command with nothing to report answers with the JSON text null, not with an empty string.
  EXPECT_EQ(w.call(&commands::send_delete, "send_delete", {{"id", kSendId}}), commands::CommandAnswer("null"));
  ASSERT_EQ(w.server.requests_to("DELETE", path).size(), 1u);
  w.server.once("DELETE", path, Reply::empty(404));
  EXPECT_EQ(refusal(w.call(&commands::send_delete, "send_delete", {{"id", kSendId}})),
            std::make_pair(std::string("API"), std::string("Este envio não existe mais (excluído ou expirado)")));
  // A 403 with another message than in the save test, and another translation: there the workspace
  // policy stands in the way, here the user's role.
  w.server.once("DELETE", path, Reply::json(403, {{"error", "FORBIDDEN"}, {"message", "Insufficient permissions"}}));
  EXPECT_EQ(refusal(w.call(&commands::send_delete, "send_delete", {{"id", kSendId}})).second,
            "Seu papel no workspace não permite esta ação nos envios seguros");
}

TEST(SendAccessCode, ReadsTheCodeFromDataOrTheTopLevel) {
  SendsWorld w;
  const std::string path = std::string("/api/sends/") + kSendId + "/access-code";
  const std::string none = "resposta inesperada do servidor: o servidor não devolveu o código de acesso";
  struct Case {
    json answer;
    std::optional<std::string> code;
  };
  // The code is taken from data if that key is there, else from the top level. There is no way
  // back from a data of the wrong kind: with "texto" in it, the good code beside it is not used.
  // Blanks at the ends are trimmed, but a blank inside, an empty code or one of 65 characters is
  // refused.
  const std::vector<Case> cases = {
      {{{"data", {{"AccessCode", "Xy-12"}}}}, "Xy-12"},
      {{{"AccessCode", "  Zz9  "}}, "Zz9"},
      {{{"data", "texto"}, {"AccessCode", "Zz9"}}, std::nullopt},
      {{{"data", {{"AccessCode", "a b"}}}}, std::nullopt},
      {{{"AccessCode", ""}}, std::nullopt},
      {{{"AccessCode", std::string(65, 'x')}}, std::nullopt},
      {json::array(), std::nullopt},
  };
  for (const Case& c : cases) {
    w.server.once("POST", path, Reply::json(200, c.answer));
    auto answer = w.call(&commands::send_access_code, "send_access_code", {{"id", kSendId}});
    if (c.code) {
      ASSERT_TRUE(answer) << c.answer.dump();
      // The answer is a JSON string, quotes included, so the expected code is dumped before it is
      // compared.
      EXPECT_EQ(*answer, json(*c.code).dump());
    } else {
      EXPECT_EQ(refusal(answer), std::make_pair(std::string("API"), none)) << c.answer.dump();
    }
  }
  auto sent = w.server.requests_to("POST", path);
  // The refused codes are counted too: whether a code is usable is known only after the server has
  // replied.
  ASSERT_EQ(sent.size(), cases.size());
  EXPECT_EQ(sent[0].body, "");
}

// --- opening a link ----------------------------------------------------------------------

TEST(SendOpenLink, OpensOnlyLinksOfTheAccountServer) {
  SendsWorld w;
  w.open(Vault::Account, "https://cofre.exemplo.com");
  // The configuration names another server than the open vault's profile. A link to
  // outro.exemplo.com must then be refused, which shows that the profile wins while a vault is
  // open.
  ASSERT_TRUE(w.w.state.config().update([](AppConfig& c) { c.account_server_url = "https://outro.exemplo.com"; }));
  struct Case {
    std::string link;
    bool opens;
  };
  // Scheme and host are compared without regard to case, and :443 is the same as no port for
  // https. A localhost link over http is accepted as well. What stands before an @ is user
  // information, so the host of that link is evil.example, not the account server. A query, a
  // fragment or a further path segment is refused even on the right server.
  const std::vector<Case> cases = {
      {"https://cofre.exemplo.com/send/Ab-1", true},
      {"HTTPS://Cofre.Exemplo.com:443/send/Ab-1", true},
      {"http://localhost:8080/send/x", true},
      {"https://outro.exemplo.com/send/Ab-1", false},
      {"http://cofre.exemplo.com/send/Ab-1", false},
      {"https://cofre.exemplo.com@evil.example/send/Ab-1", false},
      {"https://cofre.exemplo.com.evil.example/send/Ab-1", false},
      {"https://cofre.exemplo.com:444/send/Ab-1", false},
      {"https://cofre.exemplo.com/send/Ab-1?x", false},
      {"https://cofre.exemplo.com/send/Ab-1#", false},
      {"https://cofre.exemplo.com/send/Ab-1/extra", false},
      {"javascript:alert(1)//send/x", false},
  };
  for (const Case& c : cases) {
    // Cleared so that a link opened by an earlier case is not taken for this one.
    w.w.host.opened.clear();
    auto answer = w.call(&commands::send_open_link, "send_open_link", {{"url", c.link}});
    if (c.opens) {
      EXPECT_EQ(answer, commands::CommandAnswer("null")) << c.link;
      // The host gets the link as it was given, with its capitals and port, and not the form used
      // for comparing.
      EXPECT_EQ(w.w.host.opened, std::vector<std::string>{c.link});
    } else {
      EXPECT_EQ(refusal(answer), std::make_pair(std::string("INVALID_INPUT"), std::string("Link de envio inválido")))
          << c.link;
      EXPECT_TRUE(w.w.host.opened.empty()) << c.link;
    }
  }
  // Locked: the configured server is the one compared with.
  w.open(Vault::Locked);
  EXPECT_TRUE(w.call(&commands::send_open_link, "send_open_link", {{"url", "https://outro.exemplo.com/send/a"}}));
  EXPECT_FALSE(w.call(&commands::send_open_link, "send_open_link", {{"url", "https://cofre.exemplo.com/send/a"}}));
  // Makes the host fail to open a link that passes the check. The host's own text is then passed
  // on under the code OPEN_URL.
  w.w.host.open_hook = [](const std::string&) -> std::expected<void, std::string> {
    return std::unexpected(std::string("no browser"));
  };
  EXPECT_EQ(refusal(w.call(&commands::send_open_link, "send_open_link", {{"url", "https://outro.exemplo.com/send/a"}})),
            std::make_pair(std::string("OPEN_URL"), std::string("no browser")));
  EXPECT_EQ(w.server.request_count(), 0u);
}

// --- file information --------------------------------------------------------------------

TEST(SendFileInfo, NameAndSizeWithoutReadingTheFile) {
  SendsWorld w;
  const auto empty = w.file("vazio.txt", "");
  const auto data = w.file("dados.bin", "12345");
  const auto link = w.w.dir.path() / "atalho.lnk";
  // For a link the answer has the link's own name but the size of the file it points to, here
  // atalho.lnk with the 5 bytes of dados.bin.
  std::filesystem::create_symlink(data, link);
  struct Case {
    std::string path;
    std::optional<std::string> answer;
    std::pair<std::string, std::string> error = {};
  };
  // Blanks around the path are trimmed before it is used. An empty file is described with size 0,
  // although send_save refuses to send one. A folder and a relative path are refused as input,
  // while a missing file is an IO error.
  const std::vector<Case> cases = {
      {empty.string(), R"({"name":"vazio.txt","size":0})"},
      {"  " + data.string() + " ", R"({"name":"dados.bin","size":5})"},
      {link.string(), R"({"name":"atalho.lnk","size":5})"},
      {w.w.dir.path().string(), std::nullopt, {"INVALID_INPUT", "Escolha um arquivo"}},
      {"dados.bin", std::nullopt, {"INVALID_INPUT", "Escolha um arquivo deste computador (ou de uma unidade mapeada)"}},
      {(w.w.dir.path() / "nada").string(), std::nullopt, {"IO", "o arquivo ou a pasta não existe"}},
  };
  for (const Case& c : cases) {
    CommandArgs args("send_file_info", {{"path", c.path}});
    // Called directly with a null first argument and not through the world's call(), so the
    // command must give its answer from the path alone.
    auto answer = commands::send_file_info(nullptr, args);
    if (c.answer) {
      ASSERT_TRUE(answer) << c.path;
      EXPECT_EQ(*answer, *c.answer);
    } else {
      EXPECT_EQ(refusal(answer), c.error) << c.path;
    }
  }
}

}  // namespace
}  // namespace tessary::app::sends_commands_test
