/*
 * Pins down the JSON text that the command layer hands out for items, folders, Sends and status
 * records, and how it reads login-type arguments. The writer tests fill a plain struct, run it
 * through its writer and compare the text, either whole, which also fixes key order and which keys
 * are null or absent, or by fragments. The reader tests feed parsed JSON in object and array form
 * and check both the values read and the exact wording of each refusal. A change to a key, its
 * position or an error text therefore shows up here as a failure.
 */
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "app/commands/app/app_status.h"
#include "app/commands/items/item_views.h"
#include "app/commands/records/account_records.h"

namespace tessary::app::commands {
namespace {

using nlohmann::json;

// Lets a writer that fills a JsonWriter be compared like one that returns a string: the callable
// gets a writer bound to a local string, and the string is returned once the callable is done.
template <class Write>
std::string written(Write write) {
  std::string out;
  store::JsonWriter w(out);
  write(w);
  return out;
}

// The baseline the item tests start from. Folder, organization and deletion date stay unset, and
// the name holds quotes so that the expected text also covers escaping.
vault::ItemDetail plain_item() {
  vault::ItemDetail item;
  item.id = "i1";
  item.revisionDate = "2024-05-01T10:00:00Z";
  item.createdAt = "2024-04-01T10:00:00Z";
  item.data.type = 2;
  item.data.name = std::string_view("Nota \"x\"");
  return item;
}

// The whole text is compared, so unset ids must appear as null and unset lists as []. The data
// object has no Edit key here, because data.edit was never set.
TEST(ItemViews, DetailOfAPersonalItemWithoutFolder) {
  EXPECT_EQ(item_detail_to_json(plain_item()),
            R"({"id":"i1","folderId":null,"organizationId":null,"collectionIds":[],)"
            R"("revisionDate":"2024-05-01T10:00:00Z","createdAt":"2024-04-01T10:00:00Z","deletedDate":null,)"
            R"("syncState":"local","attachmentsCount":0,"canEdit":true,)"
            R"("data":{"Type":2,"Name":"Nota \"x\"","Notes":null,"Favorite":false,"Reprompt":0,"Fields":[],)"
            R"("PasswordHistory":[]}})");
}

TEST(ItemViews, DetailOfASharedTrashedReadOnlyItem) {
  vault::ItemDetail item = plain_item();
  item.folderId = "f";
  item.organizationId = "o";
  item.collectionIds = {"c1", "c2"};
  item.deletedDate = "2024-06-01T00:00:00Z";
  item.syncState = store::SyncState::pending_update;
  item.attachmentsCount = 3;
  item.canEdit = false;
  // Set explicitly, this makes the Edit key appear in data, next to the separate canEdit of the
  // outer object.
  item.data.edit = false;
  // Parsing drops the key order, so this test checks values only; the plain item test above is the
  // one that holds the order.
  const json detail = json::parse(item_detail_to_json(item));
  EXPECT_EQ(detail["folderId"], "f");
  EXPECT_EQ(detail["collectionIds"], json::parse(R"(["c1","c2"])"));
  EXPECT_EQ(detail["deletedDate"], "2024-06-01T00:00:00Z");
  EXPECT_EQ(detail["syncState"], "pending_update");
  EXPECT_EQ(detail["attachmentsCount"], 3);
  EXPECT_EQ(detail["canEdit"], false);
  EXPECT_EQ(detail["data"]["Edit"], false);
}

TEST(ItemViews, FolderAndEveryStateText) {
  vault::FolderView top{"f1", "Pessoal", std::nullopt, std::nullopt, store::SyncState::synced};
  EXPECT_EQ(written([&](auto& w) { write_folder_view(w, top); }),
            R"({"id":"f1","name":"Pessoal","parentId":null,"collectionId":null,"syncState":"synced"})");
  vault::FolderView nested{"f2", "Sub", "f1", "c", store::SyncState::conflict};
  EXPECT_EQ(written([&](auto& w) { write_folder_view(w, nested); }),
            R"({"id":"f2","name":"Sub","parentId":"f1","collectionId":"c","syncState":"conflict"})");
  // Pairs each state with the text clients receive. A new state needs a row here, since nothing
  // ties this table to the enum.
  const std::pair<store::SyncState, const char*> states[] = {
      {store::SyncState::local, "local"},
      {store::SyncState::synced, "synced"},
      {store::SyncState::pending_create, "pending_create"},
      {store::SyncState::pending_update, "pending_update"},
      {store::SyncState::pending_delete, "pending_delete"},
      {store::SyncState::conflict, "conflict"},
  };
  for (const auto& [state, text] : states) {
    // write_sync_state writes both the key and its value, so it has to be called between
    // begin_object and end_object to give valid JSON.
    EXPECT_EQ(written([&](auto& w) {
                w.begin_object();
                write_sync_state(w, state);
                w.end_object();
              }),
              std::string(R"({"syncState":")") + text + "\"}");
  }
}

// Covers the optional parts left out: unset notes, limit, expiration, file and delivery come out
// as null, while accessCode is missing altogether rather than null.
TEST(SendViews, TextSendWithoutAccessCodeOrPlan) {
  SendView send;
  send.id = "s1";
  send.url = "https://x/#/send/s1";
  send.send_type = 0;
  send.name = "Senha";
  send.access_count = 2;
  send.revision_date = "r";
  send.deletion_date = "d";
  send.text = SendTextView{"segredo", true};
  EXPECT_EQ(written([&](auto& w) { write_send_view(w, send); }),
            R"({"id":"s1","url":"https://x/#/send/s1","sendType":0,"name":"Senha","notes":null,)"
            R"("maxAccessCount":null,"accessCount":2,"hasPassword":false,"disabled":false,"hideEmail":false,)"
            R"("revisionDate":"r","expirationDate":null,"deletionDate":"d","text":{"text":"segredo","hidden":true},)"
            R"("file":null,"recipients":[],"delivery":null})");
}

TEST(SendViews, FileSendWithEverything) {
  SendView send;
  send.id = "s2";
  send.send_type = 1;
  send.notes = "n";
  send.max_access_count = 5;
  send.has_password = true;
  // With a code present, the accessCode key appears between hasPassword and disabled, which the
  // first fragment below checks by spanning all three.
  send.access_code = "AB12";
  send.expiration_date = "e";
  send.file = SendFileView{"a.pdf", 1024, "1 KB", std::nullopt};
  // Given out of alphabetical order on purpose of the check below: the writer must keep the order
  // it gets and not sort.
  send.recipients = {"b@x", "a@x"};
  send.delivery = SendDeliveryView{"scheduled", "2024-01-01T00:00:00Z", std::nullopt, true, std::nullopt};
  // The fragments are searched in one string, and the text is printed on a mismatch, because a
  // failed find alone would not show what was written.
  const std::string text = written([&](auto& w) { write_send_view(w, send); });
  EXPECT_NE(text.find(R"("hasPassword":true,"accessCode":"AB12","disabled":false)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("text":null,"file":{"fileName":"a.pdf","size":1024,"sizeName":"1 KB","contentType":null})"),
            std::string::npos)
      << text;
  EXPECT_NE(
      text.find(R"("recipients":["b@x","a@x"],"delivery":{"mode":"scheduled",)"
                R"("scheduledAt":"2024-01-01T00:00:00Z","recurringEvery":null,"enabled":true,"lastSentAt":null}})"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("maxAccessCount":5)"), std::string::npos);
}

// Three small records compared whole. The first two are built by position, so reordering their
// struct fields changes what these lines mean.
TEST(SmallRecords, UpdateLanAndRecovery) {
  EXPECT_EQ(update_status_to_json(UpdateStatus{true, "1.0.4", false, std::nullopt, std::nullopt, false}),
            R"({"enabled":true,"current":"1.0.4","available":false,"version":null,"notes":null,"mandatory":false})");
  EXPECT_EQ(lan_status_to_json(LanStatus{"ana", true, false, true}),
            R"({"currentUser":"ana","canManageUsers":true,"provisioned":false,"bypassesRls":true})");
  RecoveryResult result;
  result.status.version = "1.0.4";
  result.recovery_code = std::string_view("ABCD-EFGH");
  const std::string text = recovery_result_to_json(result);
  // The status is embedded as the object its own to_json gives, not as a quoted string, so the
  // expected text is pasted together from that same call.
  EXPECT_EQ(text, R"({"status":)" + result.status.to_json() + R"(,"recoveryCode":"ABCD-EFGH"})");
}

// Runs the reader on the arguments of a made-up call. The reader's plain error is wrapped in a
// JsonError so that values and refusals come back through one result type.
store::JsonResult<std::optional<AdminCredentials>> admin_of(const std::string& args_json) {
  CommandArgs args("lan_provision", json::parse(args_json));
  auto r = read_admin_credentials(args);
  if (!r) return std::unexpected(store::JsonError{r.error()});
  return std::move(*r);
}

TEST(AdminCredentialsReader, FormsAndRefusals) {
  // The unknown key x is ignored, not refused.
  auto object = admin_of(R"({"admin":{"user":"postgres","password":"pw","x":1}})");
  ASSERT_TRUE(object.has_value() && object->has_value());
  EXPECT_EQ((*object)->user, "postgres");
  EXPECT_EQ((*object)->password, std::string_view("pw"));
  // The array form gives the fields by position, user then password. An empty password counts as
  // given.
  auto array = admin_of(R"({"admin":["u",""]})");
  ASSERT_TRUE(array.has_value() && array->has_value());
  EXPECT_EQ((*array)->password, std::string_view(""));
  // A missing key and an explicit null both mean that no credentials were given, which is a
  // success holding an empty optional.
  for (const char* none : {"{}", R"({"admin":null})"}) {
    auto r = admin_of(none);
    ASSERT_TRUE(r.has_value()) << none;
    EXPECT_FALSE(r->has_value()) << none;
  }
  const std::string prefix = "invalid args `admin` for command `lan_provision`: ";
  // Each refusal is the fixed prefix plus one of these endings. One array element is too few and
  // three are too many, and the two cases are worded differently.
  const std::pair<const char*, const char*> refusals[] = {
      {R"({"admin":{"user":"u"}})", "missing field `password`"},
      {R"({"admin":["u"]})", "invalid length 1, expected struct AdminCredentials with 2 elements"},
      {R"({"admin":["u","p","x"]})", "invalid length 3, expected fewer elements in array"},
      {R"({"admin":"u"})", R"(invalid type: string "u", expected struct AdminCredentials)"},
  };
  for (const auto& [args, fault] : refusals) {
    auto r = admin_of(args);
    ASSERT_FALSE(r.has_value()) << args;
    EXPECT_EQ(r.error().description, prefix + fault);
  }
  // The arguments are the same empty object that read as "none given" above; only the bytes flag
  // differs, and it turns the missing key into an error.
  CommandArgs bytes("lan_provision", json::object(), true);
  auto r = read_admin_credentials(bytes);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(
      r.error(),
      "invalid args `admin` for command `lan_provision`: command lan_provision expected a value for key admin but "
      "the IPC call used a bytes payload");
}

TEST(TwoFactorReader, FormsAndRefusals) {
  auto read = [](const char* text) {
    json value = json::parse(text);
    return read_two_factor(value);
  };
  // Keys may come in any order, and a missing remember reads as false.
  auto object = read(R"({"token":"123456","provider":0})");
  ASSERT_TRUE(object.has_value() && object->has_value());
  EXPECT_EQ((*object)->provider, 0);
  EXPECT_EQ((*object)->token, "123456");
  EXPECT_FALSE((*object)->remember);
  // The array order is provider, token, remember, which differs from the key order in the object
  // above.
  auto array = read(R"([0,"123456",true])");
  ASSERT_TRUE(array.has_value() && array->has_value());
  EXPECT_TRUE((*array)->remember);
  // The smallest 64-bit value must survive the reading unchanged. This array also shows that two
  // elements are enough, with remember left off.
  auto extreme = read(R"([-9223372036854775808,"t"])");
  ASSERT_TRUE(extreme.has_value() && extreme->has_value());
  EXPECT_EQ((*extreme)->provider, INT64_MIN);
  auto none = read("null");
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
  // With both fields missing, provider is the one reported. 9223372036854775808 is one above the
  // largest signed 64-bit value, so it is refused for its value, while 1.5 is refused for its
  // type.
  const std::pair<const char*, const char*> refusals[] = {
      {"{}", "missing field `provider`"},
      {R"({"provider":1.5,"token":"t"})", "invalid type: floating point `1.5`, expected i64"},
      {R"({"provider":9223372036854775808,"token":"t"})", "invalid value: integer `9223372036854775808`, expected i64"},
      {"[0]", "invalid length 1, expected struct TwoFactor with 3 elements"},
      {R"([0,"t",true,1])", "invalid length 4, expected fewer elements in array"},
      {"5", "invalid type: integer `5`, expected struct TwoFactor"},
  };
  for (const auto& [text, fault] : refusals) {
    auto r = read(text);
    ASSERT_FALSE(r.has_value()) << text;
    EXPECT_EQ(r.error().message(), fault);
  }
}

// The sync part is taken from a default SyncStatus instead of being spelled out, so this test
// holds its place in the text; the last line checks the one value that matters, its idle state.
// The shortcut presets appear although the test never sets them.
TEST(AppStatusWriter, NothingConfigured) {
  AppStatus status;
  status.version = "1.0.4";
  status.last_profile_id = "p1";
  status.settings = SettingsStatus{10, true, 30, 5, "system", false, "stable", "Ctrl+Alt+N", true, true};
  status.account_server_url = "https://conta.tessary.app";
  EXPECT_EQ(status.to_json(),
            R"({"version":"1.0.4","setupComplete":false,"storage":null,"profiles":[],"unlockedProfileId":null,)"
            R"("lastProfileId":"p1","settings":{"autoLockMinutes":10,"lockOnSessionLock":true,)"
            R"("clipboardClearSeconds":30,"syncIntervalMinutes":5,"theme":"system","startWithWindows":false,)"
            R"("updateChannel":"stable","updatesEnabled":true,"globalShortcut":"Ctrl+Alt+N","closeToTray":true,)"
            R"("showIcons":true,"shortcutPresets":["","Ctrl+Alt+N","Ctrl+Shift+Space","Ctrl+Alt+Space",)"
            R"("Ctrl+Shift+K"]},"accountServerUrl":"https://conta.tessary.app","pendingLogin":null,)"
            R"("sync":)" +
                SyncStatus{}.to_json() + "}");
  EXPECT_EQ(json::parse(status.to_json())["sync"]["state"], "idle");
}

TEST(AppStatusWriter, StorageProfilesAndPendingLogin) {
  AppStatus status;
  status.setup_complete = true;
  status.storage = StorageStatus{"sqlite", "/home/a/vault.db", {}, false, "/anexos"};
  status.profiles.push_back(
      ProfileStatus{"p1", "a@x", std::nullopt, false, std::nullopt, std::nullopt, std::nullopt, true});
  // Both profiles are built with true as their last value, so the false expected for this one
  // below has to come from the writer and not from the input.
  status.profiles.push_back(ProfileStatus{"p2", "b@x", "Bia", true, "https://s", "acme", "2024-01-01T00:00:00Z", true});
  status.unlocked_profile_id = "p2";
  status.pending_login = PendingLoginStatus{"c@x", "acme", "https://s"};
  const json parsed = json::parse(status.to_json());
  // dump() prints the keys of a parsed object in alphabetical order, which is why this text
  // differs from the fragment below, taken from the raw output in the writer's own order.
  EXPECT_EQ(parsed["storage"].dump(),
            R"({"attachments":false,"attachmentsFolder":"/anexos","location":"/home/a/vault.db","mode":"sqlite",)"
            R"("pendingMigrations":[]})");
  const std::string text = status.to_json();
  EXPECT_NE(text.find(R"("storage":{"mode":"sqlite","location":"/home/a/vault.db","pendingMigrations":[],)"
                      R"("attachments":false,"attachmentsFolder":"/anexos"})"),
            std::string::npos);
  EXPECT_NE(text.find(R"({"id":"p1","email":"a@x","name":null,"syncEnabled":false,"serverUrl":null,)"
                      R"("tenantSlug":null,"lastSyncAt":null,"hasRecovery":true})"),
            std::string::npos)
      << text;
  // An account profile never reports local recovery data.
  EXPECT_EQ(parsed["profiles"][1]["hasRecovery"], false);
  EXPECT_NE(text.find(R"("pendingLogin":{"email":"c@x","tenantSlug":"acme","serverUrl":"https://s"})"),
            std::string::npos);
  // The opposite storage case: pending migrations are written as bare numbers, and an absent
  // attachments folder as null.
  StorageStatus migrations{"postgres", "postgres://ana@host/db", {5, 6}, true, std::nullopt};
  status.storage = migrations;
  EXPECT_NE(status.to_json().find(R"("pendingMigrations":[5,6],"attachments":true,"attachmentsFolder":null)"),
            std::string::npos);
}

}  // namespace
}  // namespace tessary::app::commands
