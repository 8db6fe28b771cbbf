// LAN workspace commands on the PostgreSQL test cluster: status, server
// preparation, user management over an administrator connection made for
// one call, the first-start bootstrap and the schema upgrade.
#include "app/commands/lan/lan_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/config/storage_config.h"
#include "app/platform/protect_key.h"
#include "app/state/app_state.h"
#include "app/tests/app_state_fixture.h"
#include "store/lan_roles.h"
#include "tests/support/test_db.h"

namespace tessary::app::lan_commands_test {
namespace {

using commands::CommandAnswer;
using commands::CommandArgs;
using nlohmann::json;
using store::testing::PgEnv;
using store::testing::PgSchema;
using store::testing::random_hex;

using Command = CommandAnswer (*)(AppState*, CommandArgs&);

std::string password_of(const std::string& url) {
  const auto start = url.find("://") + 3;
  const auto colon = url.find(':', start);
  return url.substr(colon + 1, url.rfind('@') - colon - 1);
}

class LanCommandsPg : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = store::testing::pg_env();
    if (!env_) GTEST_SKIP() << "TESSARY_TEST_PG_* não definidas: sem cluster PostgreSQL de teste";
    platform::set_protect_key_source(platform::key_file_source(world_.dir.path() / "chave.bin"));
    schema_.emplace(*env_);
    admin_.emplace(store::Store::open(store::PostgresLocation{schema_->url_for(env_->admin_url)}).value());
    ASSERT_TRUE(store::provision_lan_access(*admin_));
    me_ = make_user(me_password_);
    use_storage(schema_->url_for(url_of(me_, me_password_)));
    world_.state.install_session(test::unlocked_session("p-" + random_hex(8)));
  }
  void TearDown() override {
    if (!env_) return;
    if (auto s = world_.state.store_slot().take()) s->close();
    admin_->close();
    for (const auto& r : roles_) (void)store::drop_unused_lan_user(super(), r);
    super().close();
    schema_.reset();
    platform::set_protect_key_source(nullptr);
  }
  std::string url_of(const std::string& role, const std::string& password) const {
    return "postgres://" + role + ":" + password + "@" + env_->host + ":" + env_->port +
           "/tessary_test?sslmode=verify-full&sslrootcert=" + env_->ca;
  }
  std::string make_user(std::string& password) {
    const auto name = "u_" + random_hex(12);
    password = "Aa1" + random_hex(21);
    roles_.push_back(name);
    EXPECT_TRUE(store::create_lan_user(*admin_, name, password));
    return name;
  }
  void use_storage(const std::string& url) {
    auto config = postgres_storage_config(url);
    ASSERT_TRUE(config) << config.error();
    ASSERT_TRUE(world_.state.config().update([&](AppConfig& c) { c.storage = *config; }));
    auto connected = world_.state.store_slot().connect();
    ASSERT_TRUE(connected) << connected.error().message;
  }
  CommandAnswer call(Command command, const char* name, json args = json::object()) {
    CommandArgs a(name, std::move(args));
    return command(&world_.state, a);
  }
  static std::string code_of(const CommandAnswer& answer) {
    return answer ? std::string("ok") : answer.error().at("code").get<std::string>();
  }
  static std::string message_of(const CommandAnswer& answer) {
    return answer ? *answer : answer.error().at("message").get<std::string>();
  }
  json admin_credentials() const {
    return json{{"user", env_->admin_user}, {"password", password_of(env_->admin_url)}};
  }
  store::Store& super() {
    if (!super_) super_.emplace(store::Store::open(store::PostgresLocation{schema_->url_for(env_->super_url)}).value());
    return *super_;
  }
  bool role_exists(const std::string& name) {
    return store::testing::count(super(), "SELECT COUNT(*) FROM pg_roles WHERE rolname = $1", {name}) == 1;
  }
  std::string configured_display() {
    const auto cfg = world_.state.config().current();
    return cfg.storage ? storage_summary(*cfg.storage).second : "";
  }

  test::AppWorld world_;
  std::optional<PgEnv> env_;
  std::optional<PgSchema> schema_;
  std::optional<store::Store> admin_, super_;
  std::string me_, me_password_;
  std::vector<std::string> roles_;
};

TEST_F(LanCommandsPg, StatusAndProvisioningDescribeTheUsersOwnRole) {
  world_.state.lock();
  EXPECT_EQ(code_of(call(commands::lan_status, "lan_status")), "LOCKED");
  world_.state.install_session(test::unlocked_session("p-" + random_hex(8)));
  const json own = {{"currentUser", me_}, {"canManageUsers", false}, {"provisioned", true}, {"bypassesRls", false}};
  auto status = call(commands::lan_status, "lan_status");
  ASSERT_TRUE(status) << message_of(status);
  EXPECT_EQ(json::parse(*status), own);
  auto provisioned = call(commands::lan_provision, "lan_provision", json{{"admin", admin_credentials()}});
  ASSERT_TRUE(provisioned) << message_of(provisioned);
  EXPECT_EQ(*provisioned, *status);
  auto bad = call(commands::lan_provision, "lan_provision", json{{"admin", json::array({"  ", "x"})}});
  EXPECT_EQ(code_of(bad), "INVALID_INPUT");
  auto wrong = call(commands::lan_provision, "lan_provision", json{{"admin", json::array({env_->admin_user, "no"})}});
  EXPECT_EQ(code_of(wrong), "STORE");
}

TEST(LanAddresses, AdministratorAndUserAddressesKeepTheHostPartExactly) {
  commands::AdminCredentials admin{" adm ", crypto::SecretText("p:@/%é")};
  EXPECT_EQ(commands::check_admin_credentials("postgres://ana:x@y@srv:5432/db?sslmode=verify-full&a=b", admin).value(),
            "postgres://adm:p%3A%40%2F%25%C3%A9@srv:5432/db?sslmode=verify-full&a=b");
  EXPECT_EQ(commands::check_admin_credentials("postgresql://srv/db", admin).value(),
            "postgresql://adm:p%3A%40%2F%25%C3%A9@srv/db");
  EXPECT_EQ(commands::check_admin_credentials("srv/db", admin).error().code, "STORAGE_CONFIG");
  EXPECT_EQ(commands::lan_user_address("postgres://adm:p@ss@srv:1/db?sslmode=verify-ca", "ana", "Pw1"),
            "postgres://ana:Pw1@srv:1/db?sslmode=verify-ca");
}

TEST_F(LanCommandsPg, UsersAreCreatedListedAndDroppedOverAnAdministratorConnection) {
  auto refused = call(commands::lan_create_user, "lan_create_user", json{{"name", "ana_" + random_hex(6)}});
  EXPECT_EQ(code_of(refused), "STORE");
  EXPECT_TRUE(message_of(refused).starts_with("banco de dados: ")) << message_of(refused);

  const std::string name = "ana_" + random_hex(8);
  roles_.push_back(name);
  std::string typed = "  " + name + "  ";
  typed[2] = 'A';
  auto made = call(commands::lan_create_user, "lan_create_user", json{{"name", typed}, {"admin", admin_credentials()}});
  ASSERT_TRUE(made) << message_of(made);
  const auto answer = json::parse(*made);
  EXPECT_EQ(answer.at("name"), name);
  const auto password = answer.at("password").get<std::string>();
  EXPECT_EQ(password.size(), 24u);
  EXPECT_EQ(password.find_first_not_of("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789"), std::string::npos);
  auto as_new = store::Store::open(store::PostgresLocation{schema_->url_for(url_of(name, password))});
  ASSERT_TRUE(as_new) << as_new.error().message();
  as_new->close();

  auto listed = call(commands::lan_users, "lan_users");
  ASSERT_TRUE(listed) << message_of(listed);
  EXPECT_NE(listed->find("{\"name\":\"" + name + "\",\"canLogin\":true}"), std::string::npos);

  struct Drop {
    json args;
    std::string code, message;
  };
  const std::vector<Drop> refusals = {
      {{{"name", me_}, {"deleteData", false}, {"admin", admin_credentials()}},
       "LAN_SELF",
       "Não é possível remover o usuário desta conexão"},
      {{{"name", name}, {"deleteData", true}, {"admin", admin_credentials()}},
       "STORE",
       "configuração do banco inválida: apagar os cofres do usuário exige conectar como superusuário"},
      {{{"name", "Ana"}, {"deleteData", false}}, "STORE", "configuração do banco inválida: nome de usuário inválido"},
  };
  for (const auto& r : refusals) {
    auto dropped = call(commands::lan_drop_user, "lan_drop_user", r.args);
    EXPECT_EQ(code_of(dropped), r.code) << r.args.dump();
    EXPECT_EQ(message_of(dropped), r.message);
  }
  EXPECT_TRUE(role_exists(name));
  auto dropped = call(commands::lan_drop_user, "lan_drop_user",
                      json{{"name", name}, {"deleteData", false}, {"admin", admin_credentials()}});
  ASSERT_TRUE(dropped) << message_of(dropped);
  EXPECT_EQ(*dropped, "null");
  EXPECT_FALSE(role_exists(name));
  // The user's own connection kept working beside the administrator's.
  EXPECT_TRUE(call(commands::lan_status, "lan_status"));
}

// Whatever step of the bootstrap fails, nothing stays behind: no role, the
// same configuration; a retry with the same name then succeeds.
TEST_F(LanCommandsPg, BootstrapFailuresLeaveNoRoleAndNoConfigurationChange) {
  const std::string admin_url = schema_->url_for(env_->admin_url);
  const std::string name = "boot_" + random_hex(8);
  roles_.push_back(name);
  const auto before = configured_display();
  struct Case {
    const char* what;
    json args;
    std::string code;
    bool block_config = false;
  };
  const std::vector<Case> cases = {
      {"bad name", {{"url", admin_url}, {"name", "2" + name}}, "STORE"},
      {"no scheme", {{"url", "tessary_test"}, {"name", name}}, "STORE"},
      {"no right to create roles", {{"url", schema_->url_for(env_->user1_url)}, {"name", name}}, "STORE"},
      {"configuration cannot be saved", {{"url", admin_url}, {"name", name}}, "IO", true},
  };
  for (const auto& c : cases) {
    const auto config_file = world_.dir.path() / "config.json";
    if (c.block_config) {
      std::filesystem::remove(config_file);
      std::filesystem::create_directory(config_file);
    }
    auto answer = call(commands::setup_lan_bootstrap, "setup_lan_bootstrap", c.args);
    EXPECT_EQ(code_of(answer), c.code) << c.what << ": " << message_of(answer);
    EXPECT_FALSE(role_exists(name)) << c.what;
    EXPECT_FALSE(role_exists("2" + name)) << c.what;
    if (c.block_config) std::filesystem::remove(config_file);
    EXPECT_EQ(configured_display(), before) << c.what;
  }
  EXPECT_EQ(message_of(call(commands::setup_lan_bootstrap, "setup_lan_bootstrap",
                            json{{"url", admin_url}, {"name", "2" + name}})),
            "configuração do banco inválida: nome de usuário inválido: use de 3 a 40 letras minúsculas, números e _ "
            "(começando por letra)");

  auto done =
      call(commands::setup_lan_bootstrap, "setup_lan_bootstrap", json{{"url", admin_url}, {"name", " " + name + " "}});
  ASSERT_TRUE(done) << message_of(done);
  const auto answer = json::parse(*done);
  EXPECT_EQ(answer.at("user"), name);
  EXPECT_EQ(answer.at("password").get<std::string>().size(), 24u);
  EXPECT_TRUE(answer.contains("status"));
  EXPECT_TRUE(configured_display().starts_with(name + "@")) << configured_display();
  auto status = call(commands::lan_status, "lan_status");
  ASSERT_TRUE(status) << message_of(status);
  EXPECT_EQ(json::parse(*status).at("currentUser"), name);
}

TEST_F(LanCommandsPg, UpgradeIsRefusedToAPlainUserAndDoneByTheAdministrator) {
  schema_->admin_exec("DROP TABLE org_key_pins");
  schema_->admin_exec("DROP TABLE attachment_blobs");
  schema_->admin_exec("DELETE FROM schema_migrations WHERE version >= 4");
  use_storage(schema_->url_for(url_of(me_, me_password_)));
  EXPECT_EQ(world_.state.store_slot().require()->pending_migrations(), (std::vector<std::int64_t>{4, 5, 6, 7}));

  auto refused =
      call(commands::lan_upgrade, "lan_upgrade", json{{"adminUrl", schema_->url_for(url_of(me_, me_password_))}});
  EXPECT_EQ(code_of(refused), "FORBIDDEN");
  EXPECT_EQ(message_of(refused),
            "Este usuário também não pode atualizar o servidor: use o administrador do PostgreSQL");
  EXPECT_FALSE(world_.state.store_slot().require()->pending_migrations().empty());

  auto done = call(commands::lan_upgrade, "lan_upgrade", json{{"adminUrl", schema_->url_for(env_->admin_url)}});
  ASSERT_TRUE(done) << message_of(done);
  EXPECT_EQ(json::parse(*done).at("storage").at("pendingMigrations"), json::array());
  EXPECT_TRUE(world_.state.store_slot().require()->pending_migrations().empty());
  EXPECT_TRUE(world_.state.store_slot().require()->attachments_available());
}

TEST_F(LanCommandsPg, ASuperuserDropsAUserWithItsVaultWhileTheOwnConnectionStays) {
  std::string password;
  const auto name = make_user(password);
  {
    auto other = store::Store::open(store::PostgresLocation{schema_->url_for(url_of(name, password))}).value();
    ASSERT_TRUE(other.save_profile(store::testing::make_profile("p-" + name)));
    ASSERT_TRUE(other.save_cipher(store::testing::make_cipher("p-" + name, "c1")));
    other.close();
  }
  const std::string super_user = env_->super_url.substr(11, env_->super_url.find(':', 11) - 11);
  const json super_admin = {{"user", super_user}, {"password", password_of(env_->super_url)}};
  auto dropped = call(commands::lan_drop_user, "lan_drop_user",
                      json{{"name", name}, {"deleteData", true}, {"admin", super_admin}});
  ASSERT_TRUE(dropped) << message_of(dropped);
  EXPECT_FALSE(role_exists(name));
  EXPECT_EQ(store::testing::count(super(), "SELECT COUNT(*) FROM ciphers WHERE owner_role = $1", {name}), 0);
  EXPECT_EQ(store::testing::count(super(), "SELECT COUNT(*) FROM profiles WHERE owner_role = $1", {name}), 0);
  auto status = call(commands::lan_status, "lan_status");
  ASSERT_TRUE(status) << message_of(status);
  EXPECT_EQ(json::parse(*status).at("currentUser"), me_);
}

// On an SQLite vault the status is null and the rest needs PostgreSQL.
TEST(LanCommandsSqlite, StatusIsNullAndTheOthersNeedPostgres) {
  test::AppWorld world;
  world.state.config()
      .update([&](AppConfig& c) { c.storage = SqliteStorage{(world.dir.path() / "v.db").string()}; })
      .value();
  ASSERT_TRUE(world.state.store_slot().connect());
  world.state.install_session(test::unlocked_session("p-1"));
  auto call = [&](Command command, const char* name, json args) {
    CommandArgs a(name, std::move(args));
    return command(&world.state, a);
  };
  EXPECT_EQ(call(commands::lan_status, "lan_status", json::object()).value(), "null");
  const std::string store_text = "configuração do banco inválida: disponível só com PostgreSQL";
  const json admin = json::array({"adm", "pw"});
  struct Case {
    Command command;
    const char* name;
    json args;
    std::string code, message;
  };
  const std::vector<Case> cases = {
      {commands::lan_users, "lan_users", json::object(), "STORE", store_text},
      {commands::lan_provision, "lan_provision", json::object(), "STORE", store_text},
      {commands::lan_create_user, "lan_create_user", {{"name", "ana"}}, "STORE", store_text},
      {commands::lan_drop_user, "lan_drop_user", {{"name", "ana"}, {"deleteData", false}}, "STORE", store_text},
      {commands::lan_provision, "lan_provision", {{"admin", admin}}, "NOT_POSTGRES", "Disponível só com PostgreSQL"},
      {commands::lan_create_user,
       "lan_create_user",
       {{"name", "ana"}, {"admin", admin}},
       "NOT_POSTGRES",
       "Disponível só com PostgreSQL"},
      {commands::lan_drop_user,
       "lan_drop_user",
       {{"name", "ana"}, {"deleteData", true}, {"admin", admin}},
       "NOT_POSTGRES",
       "Disponível só com PostgreSQL"},
  };
  for (const auto& c : cases) {
    auto answer = call(c.command, c.name, c.args);
    ASSERT_FALSE(answer) << c.name;
    EXPECT_EQ(answer.error().at("code"), c.code) << c.name;
    EXPECT_EQ(answer.error().at("message"), c.message) << c.name;
  }
  world.state.lock();
  EXPECT_EQ(call(commands::lan_users, "lan_users", json::object()).error().at("code"), "LOCKED");
}

}  // namespace
}  // namespace tessary::app::lan_commands_test
