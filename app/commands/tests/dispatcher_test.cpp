/*
 * Runs a dispatcher over a small table of its own and checks which names it takes, how arguments
 * are converted or refused, and when answers arrive. A call carries a shared Answer through
 * dispatch, and unless the command is synchronous the test must wait for that Answer before
 * reading it. The handlers read their keys in a fixed order and stop at the first error, which
 * makes the expected texts predictable. The last test leaves this table and looks up the
 * generators in the real one.
 */
#include "app/commands/dispatcher.h"

#include <array>
#include <ostream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/commands/tests/support/recorded_call.h"

namespace tessary::app::commands {
namespace {

using nlohmann::json;
using testing::Answer;
using testing::call_of;

// Stand-ins with the argument lists of real commands; each answers with
// what it read, so the test sees exactly what reached the body.
CommandAnswer echo(const json& read) { return read.dump(); }

// Makes an empty optional show as JSON null, so an absent text can be told from an empty one,
// which stays "".
template <class T>
json shown(const std::optional<T>& value) {
  return value ? json(*value) : json(nullptr);
}

CommandAnswer vault_get(AppState*, CommandArgs& args) {
  auto id = args.text("id");
  if (!id) return reject(id.error());
  return echo({{"id", *id}});
}

CommandAnswer account_2fa_disable(AppState*, CommandArgs& args) {
  // Read before the provider, so a call with both wrong is refused for the password. It is left
  // out of the echo.
  auto password = args.secret("password");
  if (!password) return reject(password.error());
  auto provider = args.i64("provider");
  if (!provider) return reject(provider.error());
  return echo({{"provider", *provider}});
}

// The optional reads have two layers: the outer result fails on a wrong type, and the inner
// optional is empty when the key is absent or null. Both must be opened, hence shown(*parent).
CommandAnswer folder_create(AppState*, CommandArgs& args) {
  auto name = args.text("name");
  if (!name) return reject(name.error());
  auto parent = args.opt_text("parentId");
  if (!parent) return reject(parent.error());
  auto collection = args.opt_text("collectionId");
  if (!collection) return reject(collection.error());
  return echo({{"name", *name}, {"parentId", shown(*parent)}, {"collectionId", shown(*collection)}});
}

CommandAnswer lan_drop_user(AppState*, CommandArgs& args) {
  auto name = args.text("name");
  if (!name) return reject(name.error());
  auto delete_data = args.boolean("deleteData");
  if (!delete_data) return reject(delete_data.error());
  // Takes a value of whatever JSON type, so [1] comes back as it was sent.
  auto admin = args.opt_any("admin");
  if (!admin) return reject(admin.error());
  return echo({{"deleteData", *delete_data}, {"admin", shown(*admin)}});
}

CommandAnswer site_icons(AppState*, CommandArgs& args) {
  auto hosts = args.texts("hosts");
  if (!hosts) return reject(hosts.error());
  return echo({{"hosts", *hosts}});
}

// Reads no argument, so neither stray keys nor a bytes payload can make it fail. It also serves as
// the body of sync_list.
CommandAnswer vault_list(AppState*, CommandArgs&) { return answer_null(); }

CommandAnswer throws(AppState*, CommandArgs&) { throw std::runtime_error("falha inesperada"); }

// The fixture's dispatcher is given no state, so the call is refused before this body runs.
CommandAnswer app_status(AppState* state, CommandArgs&) { return echo({{"state", state != nullptr}}); }

// The two flags are synchronous and takes_state, in that order. A test below expects vault_list at
// index 5, so a row put in before it breaks that check.
constexpr std::array kTable = {
    CommandEntry{"vault_get", false, false, &vault_get},
    CommandEntry{"account_2fa_disable", false, false, &account_2fa_disable},
    CommandEntry{"folder_create", false, false, &folder_create},
    CommandEntry{"lan_drop_user", false, false, &lan_drop_user},
    CommandEntry{"site_icons", false, false, &site_icons},
    CommandEntry{"vault_list", false, false, &vault_list},
    CommandEntry{"vault_crash", false, false, &throws},
    CommandEntry{"app_status", false, true, &app_status},
    CommandEntry{"sync_list", true, false, &vault_list},
};

class DispatcherTest : public ::testing::Test {
 protected:
  // Dispatches and waits for the one answer.
  std::shared_ptr<Answer> call(const std::string& name, json args, bool bytes = false) {
    // A fresh Answer for each call, so nothing from an earlier call can satisfy the wait.
    auto answer = std::make_shared<Answer>();
    auto c = call_of(name, std::move(args), answer, bytes);
    EXPECT_TRUE(dispatcher.dispatch(c)) << name;
    EXPECT_TRUE(answer->wait()) << name;
    return answer;
  }
  std::string rejected_text(const std::string& name, json args, bool bytes = false) {
    auto answer = call(name, std::move(args), bytes);
    // The message is evaluated only when the check fails, which is when resolved holds a value to
    // dereference.
    EXPECT_FALSE(answer->resolved) << *answer->resolved;
    // A call that was not rejected, or not with a string, gives "", so the caller's comparison
    // fails without reading an empty optional.
    return answer->rejected && answer->rejected->is_string() ? answer->rejected->get<std::string>() : "";
  }
  std::string resolved(const std::string& name, json args) {
    auto answer = call(name, std::move(args));
    EXPECT_FALSE(answer->rejected) << answer->rejected->dump();
    return answer->resolved.value_or("");
  }

  // Must stay above the dispatcher, which is built from it: members are constructed in this order
  // and destroyed in reverse.
  Runtime runtime{1, 2};
  Dispatcher dispatcher{runtime, kTable};
};

// Names match exactly: a change of case, a space at either end, a missing or an added letter all
// miss. dispatch then returns false and leaves the responder in the call, so the shell can still
// answer it.
TEST_F(DispatcherTest, UnknownNamesAreLeftToTheShell) {
  for (const char* name : {"Vault_list", "vault_list ", " vault_list", "vault_lis", "vault_listx", "VAULT_LIST", ""}) {
    auto answer = std::make_shared<Answer>();
    auto c = call_of(name, json::object(), answer);
    EXPECT_FALSE(dispatcher.dispatch(c)) << '"' << name << '"';
    EXPECT_NE(c.responder, nullptr) << "the call stays with the shell";
  }
  EXPECT_EQ(find_command(kTable, "vault_list"), &kTable[5]);
  EXPECT_EQ(find_command(kTable, "vault_lisT"), nullptr);
}

// One refused call. The loop joins key, command and fault into the full text, so fault holds just
// the part after the last fixed colon.
struct FaultCase {
  const char* command;
  // Kept as JSON text and parsed in the loop, so that 1.0 and 1e2 arrive as floating point
  // numbers.
  const char* args;
  const char* key;
  const char* fault;
};

TEST_F(DispatcherTest, ArgumentFaultsAreThePlainTexts) {
  // The provider rows mark the edges of i64. 1.0 and 1e2 are whole but parse as floating point, so
  // they are refused by type, the second shown as `100.0`. 9223372036854775808 is one above the
  // largest i64: it parses as an integer and is refused by value. An array such as [] has no keys,
  // so it counts as a missing key.
  const FaultCase cases[] = {
      {"vault_get", "{}", "id", "command vault_get missing required key id"},
      {"vault_get", R"({"Id":"x"})", "id", "command vault_get missing required key id"},
      {"vault_get", R"({"id":null})", "id", "invalid type: null, expected a string"},
      {"vault_get", R"({"id":5})", "id", "invalid type: integer `5`, expected a string"},
      {"vault_get", "[]", "id", "command vault_get missing required key id"},
      {"account_2fa_disable", R"({"password":"p","provider":1.5})", "provider",
       "invalid type: floating point `1.5`, expected i64"},
      {"account_2fa_disable", R"({"password":"p","provider":1.0})", "provider",
       "invalid type: floating point `1.0`, expected i64"},
      {"account_2fa_disable", R"({"password":"p","provider":1e2})", "provider",
       "invalid type: floating point `100.0`, expected i64"},
      {"account_2fa_disable", R"({"password":"p","provider":"0"})", "provider",
       R"(invalid type: string "0", expected i64)"},
      {"account_2fa_disable", R"({"password":"p","provider":9223372036854775808})", "provider",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"account_2fa_disable", R"({"password":"p","provider":true})", "provider",
       "invalid type: boolean `true`, expected i64"},
      // The first argument decides when both are wrong.
      {"account_2fa_disable", R"({"password":[],"provider":"0"})", "password",
       "invalid type: sequence, expected a string"},
      {"lan_drop_user", R"({"name":"ana"})", "deleteData", "command lan_drop_user missing required key deleteData"},
      {"lan_drop_user", R"({"name":"ana","deleteData":null})", "deleteData", "invalid type: null, expected a boolean"},
      {"folder_create", R"({"name":"n","parentId":{}})", "parentId", "invalid type: map, expected a string"},
      {"site_icons", R"({"hosts":null})", "hosts", "invalid type: null, expected a sequence"},
      {"site_icons", R"({"hosts":["a",1]})", "hosts", "invalid type: integer `1`, expected a string"},
  };
  for (const auto& c : cases) {
    const std::string expected =
        std::string("invalid args `") + c.key + "` for command `" + c.command + "`: " + c.fault;
    EXPECT_EQ(rejected_text(c.command, json::parse(c.args)), expected) << c.args;
  }
}

// A bytes payload holds no keyed values, so the refusal comes with the first key the body reads,
// here name.
TEST_F(DispatcherTest, BytesPayloadRefusesEveryArgumentButNotACommandWithout) {
  EXPECT_EQ(rejected_text("folder_create", json::object(), true),
            "invalid args `name` for command `folder_create`: command folder_create expected a value for key name but "
            "the IPC call used a bytes payload");
  EXPECT_EQ(resolved("vault_list", json::object()), "null");
  auto answer = call("vault_list", json::object(), true);
  EXPECT_EQ(answer->resolved, "null");
}

// Keys the body doesn't read, such as state, are ignored. The expected texts list keys
// alphabetically because nlohmann::json sorts them, whatever order the body wrote.
TEST_F(DispatcherTest, ValuesThatReachTheBody) {
  EXPECT_EQ(resolved("account_2fa_disable", json::parse(R"({"password":"p","provider":-1,"state":"x"})")),
            R"({"provider":-1})");
  // The smallest i64 must pass unchanged.
  EXPECT_EQ(resolved("account_2fa_disable", json::parse(R"({"password":"p","provider":-9223372036854775808})")),
            R"({"provider":-9223372036854775808})");
  EXPECT_EQ(resolved("folder_create", json::parse(R"({"name":"n"})")),
            R"({"collectionId":null,"name":"n","parentId":null})");
  EXPECT_EQ(resolved("folder_create", json::parse(R"({"name":"n","parentId":"","collectionId":null})")),
            R"({"collectionId":null,"name":"n","parentId":""})");
  EXPECT_EQ(resolved("lan_drop_user", json::parse(R"({"name":"a","deleteData":false,"admin":[1]})")),
            R"({"admin":[1],"deleteData":false})");
  EXPECT_EQ(resolved("site_icons", json::parse(R"({"hosts":[]})")), R"({"hosts":[]})");
  EXPECT_EQ(resolved("vault_list", json::parse(R"({"state":1,"x":[]})")), "null");
}

// An exception from a body becomes a rejection with its what() text, so the caller still gets its
// answer.
TEST_F(DispatcherTest, StateAndExceptions) {
  EXPECT_EQ(rejected_text("app_status", json::object()), "state not managed for field `state` on command `app_status`");
  EXPECT_EQ(rejected_text("vault_crash", json::object()), "falha inesperada");
}

// There is no wait here: the Answer is read as soon as dispatch returns, so a command left to run
// later could fail the check.
TEST_F(DispatcherTest, SynchronousCommandsAnswerBeforeReturning) {
  auto answer = std::make_shared<Answer>();
  auto c = call_of("sync_list", json::object(), answer);
  ASSERT_TRUE(dispatcher.dispatch(c));
  EXPECT_EQ(answer->count, 1);
  EXPECT_EQ(answer->resolved, "null");
}

// All eight calls are dispatched before the first wait, so they can overlap. Each has its own id
// and Answer: a mix-up shows as a wrong id, a double answer as a count of 2.
TEST_F(DispatcherTest, OverlappingCallsOfOneCommandBothAnswer) {
  std::vector<std::shared_ptr<Answer>> answers;
  for (int i = 0; i < 8; ++i) {
    auto answer = std::make_shared<Answer>();
    auto c = call_of("vault_get", json{{"id", std::to_string(i)}}, answer);
    ASSERT_TRUE(dispatcher.dispatch(c));
    answers.push_back(answer);
  }
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(answers[i]->wait());
    EXPECT_EQ(answers[i]->resolved, json({{"id", std::to_string(i)}}).dump());
    EXPECT_EQ(answers[i]->count, 1);
  }
}

TEST(CommandTable, HoldsTheGeneratorsAsSynchronousStatelessCommands) {
  for (const char* name : {"generate_password", "generate_passphrase"}) {
    const CommandEntry* entry = find_command(command_table(), name);
    // Stops the test on a null entry, which the next two lines would dereference.
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_TRUE(entry->synchronous);
    EXPECT_FALSE(entry->takes_state);
  }
  EXPECT_EQ(find_command(command_table(), "Generate_password"), nullptr);
}

}  // namespace
}  // namespace tessary::app::commands
