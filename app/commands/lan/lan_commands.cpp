/*
 * Runs the commands that prepare a PostgreSQL server for a workspace and manage its users. A
 * command that changes the open workspace gets its target from lan_admin_store, either the open
 * store or a temporary administrator connection, makes its change and releases the target before
 * looking at the result. The first set-up and the move from the settings go through prepare_server
 * instead, where an AdminConnection provisions the server, creates a role and tries that role's
 * own connection. Arguments are read before a connection is opened, and the open store is replaced
 * only after the administrator's work has succeeded.
 */
#include "app/commands/lan/lan_commands.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "app/commands/session/unlocked_vault.h"
#include "app/commands/status/app_status_answer.h"
#include "app/commands/storage/lan_status_record.h"
#include "app/commands/storage/storage_commands.h"
#include "app/config/storage_config.h"
#include "app/state/app_state.h"
#include "crypto/secret_text.h"
#include "crypto/unicode.h"
#include "store/lan_roles.h"
#include "store/models/json_writer.h"
#include "store/models/record_writer.h"
#include "vault/generator.h"

namespace tessary::app::commands {
namespace {

constexpr std::string_view kNotPostgres = "Disponível só com PostgreSQL";

// Also the answer when the saved address cannot be revealed, so a caller cannot tell that case
// from a storage of another kind.
AppError not_postgres() { return AppError::make("NOT_POSTGRES", std::string(kNotPostgres)); }

// The values are given by position, so their order must follow the members of LanStatus; two of
// the same type swapped here would still compile.
LanStatus to_status(const store::LanConnectionInfo& info) {
  return LanStatus{info.current_user, info.can_manage_users, info.group_role_exists, info.bypasses_rls};
}

// Closes an administrator connection; the open store is only let go.
void release(const LanTarget& target) {
  // Without credentials the target is the store that the rest of the application is using, and
  // closing it here would cut off the other commands.
  if (target.is_admin_connection) target.store.close();
}

// A generated workspace password, wiped when dropped.
AppResult<crypto::SecretText> generate_user_password() {
  auto made = vault::make_password(vault::database_user_password_options());
  if (!made) return std::unexpected(AppError::from_vault_error(made.error()));
  return std::move(*made);
}

// Trims first and then lowers the case: " Ana_1 " gives "ana_1".
std::string normalized_name(std::string_view name) { return crypto::to_lower(crypto::trim_white_space(name)); }

// The scheme and the text after the user information of an address.
struct AddressParts {
  std::string scheme;
  std::string host_part;
};
AddressParts split_address(std::string_view url, bool default_scheme) {
  AddressParts parts;
  std::string_view rest = url;
  const auto sep = url.find("://");
  if (sep != std::string_view::npos) {
    parts.scheme = std::string(url.substr(0, sep));
    rest = url.substr(sep + 3);
  } else if (default_scheme) {
    parts.scheme = "postgres";
  }
  // The last "@" is the one that ends the user information, since a password typed unescaped may
  // hold others: "adm:p@ss@db/x" gives "db/x". An address with no "@" is kept whole.
  const auto at = rest.rfind('@');
  parts.host_part = std::string(at == std::string_view::npos ? rest : rest.substr(at + 1));
  return parts;
}

// The first start's administrator connection and the address it came from
// (which holds the administrator's password): the connection closes and the
// address is wiped on every way out.
class AdminConnection {
 public:
  explicit AdminConnection(std::string url) : location_{std::move(url)} {}
  // The body runs before the members are destroyed, so the connection is closed while the address
  // still exists. If open failed or was never called there is nothing to close.
  ~AdminConnection() {
    if (store_) store_->close();
  }
  // A copy would close the same connection a second time and leave another holder of the address.
  AdminConnection(const AdminConnection&) = delete;
  AdminConnection& operator=(const AdminConnection&) = delete;

  AppResult<void> open(AppState& state) {
    auto opened = open_store_connection(state, location_);
    if (!opened) return std::unexpected(opened.error());
    store_.emplace(std::move(*opened));
    return {};
  }
  [[nodiscard]] const std::string& url() const { return location_.url; }
  // Only valid after open has succeeded: before that the optional is empty and must not be
  // dereferenced.
  [[nodiscard]] const store::Store& store() const { return *store_; }

 private:
  store::PostgresLocation location_;
  std::optional<store::Store> store_;
};

// Checks that the new user's own connection opens and is no administrator's;
// gives the storage configuration it would be saved as.
AppResult<StorageConfig> check_lan_user_connection(AppState& state, const std::string& admin_url,
                                                   const std::string& user, std::string_view password) {
  // The server and database come from the administrator's address; only the user information is
  // replaced.
  const store::PostgresLocation user_location{lan_user_address(admin_url, user, password)};
  auto checked = [&]() -> AppResult<StorageConfig> {
    auto user_store = open_store_connection(state, user_location);
    if (!user_store) return std::unexpected(user_store.error());
    // The result is kept and looked at after the close, so a refused connection is closed as well
    // as an accepted one.
    auto refused = refuse_admin_connection(*user_store);
    user_store->close();
    if (!refused) return std::unexpected(refused.error());
    auto config = postgres_storage_config(user_location.url);
    if (!config) return std::unexpected(AppError::make("STORAGE_CONFIG", config.error()));
    return std::move(*config);
  }();
  return checked;
}

// Either the new storage is saved or the configuration in memory is as it was before the call.
AppResult<void> save_lan_user_storage(AppState& state, const StorageConfig& storage) {
  // Held as a copy taken before the update, because the update overwrites the current storage.
  const auto previous = state.config().current().storage;
  auto saved = state.config().update([&](AppConfig& config) { config.storage = storage; });
  if (!saved) {
    // A failed save keeps the change in memory; put the old storage back.
    (void)state.config().update([&](AppConfig& config) { config.storage = previous; });
    return std::unexpected(saved.error());
  }
  return {};
}

// What a prepared server's new user is for: the first start saves its
// connection as the vault's storage; a move from the settings only checks
// it and goes on to move the vault there itself.
enum class NewUserUse { SaveAsStorage, CheckOnly };

// Prepares the server, makes the user's role and checks (and, for the first
// start, saves) its connection. Drops the role this call made when a later
// step fails, so that a retry with the same name starts clean; the
// administrator connection stays open until then.
AppResult<void> bootstrap_lan_user(AppState& state, const AdminConnection& admin, const std::string& user,
                                   std::string_view password, NewUserUse use) {
  // A failure here or in the creation below returns without dropping a role. This call has made
  // none by then, and a role of that name may already belong to someone else.
  if (auto provisioned = store::provision_lan_access(admin.store()); !provisioned) {
    return std::unexpected(AppError::from_store_error(provisioned.error()));
  }
  if (auto made = store::create_lan_user(admin.store(), user, password); !made) {
    return std::unexpected(AppError::from_store_error(made.error()));
  }
  // Gathers every failure after the role exists into one result, so that the drop below covers
  // them all. A new step that can fail belongs inside this lambda.
  auto done = [&]() -> AppResult<void> {
    auto storage = check_lan_user_connection(state, admin.url(), user, password);
    if (!storage) return std::unexpected(storage.error());
    if (use == NewUserUse::CheckOnly) return {};
    return save_lan_user_storage(state, *storage);
  }();
  // The result of the drop is ignored so that the error which stopped the set-up is the one
  // reported.
  if (!done) (void)store::drop_unused_lan_user(admin.store(), user);
  return done;
}

// The name asked for a new workspace user, refused before the server is
// reached so a bad name never leaves a provisioned server or a role behind.
AppResult<std::string> checked_new_user_name(std::string_view name) {
  // Checked after normalizing, so " Ana " passes as "ana", while "jo" is refused because it has
  // two letters and the message asks for at least three.
  std::string user = normalized_name(name);
  if (!store::valid_lan_user_name(user)) {
    return std::unexpected(AppError::from_store_error(store::StoreError::config(
        "nome de usuário inválido: use de 3 a 40 letras minúsculas, números e _ (começando por letra)")));
  }
  return user;
}

// A prepared server's new user and the password it was given.
struct PreparedUser {
  std::string user;
  crypto::SecretText password;
};

// Everything that can fail without the server comes first: a bad name or a failed password leaves
// no connection to close and nothing to undo. The connection belongs to the caller's
// AdminConnection and stays open after this returns.
AppResult<PreparedUser> prepare_server(AppState& state, AdminConnection& admin, std::string_view name, NewUserUse use) {
  auto user = checked_new_user_name(name);
  if (!user) return std::unexpected(user.error());
  auto password = generate_user_password();
  if (!password) return std::unexpected(password.error());
  if (auto opened = admin.open(state); !opened) return std::unexpected(opened.error());
  if (auto made = bootstrap_lan_user(state, admin, *user, password->view(), use); !made) {
    return std::unexpected(made.error());
  }
  return PreparedUser{std::move(*user), std::move(*password)};
}

// The same from a command's arguments url and name; a refusal comes as the
// value the call is rejected with.
std::expected<PreparedUser, nlohmann::json> prepare_server(AppState& state, CommandArgs& args, NewUserUse use) {
  auto url = args.text("url");
  // reject gives a whole command answer, and its error part is the value this function's own
  // result carries. The callers pass it on as it is, without rejecting it again.
  if (!url) return std::unexpected(reject(std::move(url.error())).error());
  // Built before the name is read, so a missing or wrong name also ends with the address wiped.
  AdminConnection admin(std::move(*url));  // wipes the address on every way out
  auto name = args.text("name");
  if (!name) return std::unexpected(reject(std::move(name.error())).error());
  auto prepared = prepare_server(state, admin, *name, use);
  if (!prepared) return std::unexpected(reject(prepared.error()).error());
  return std::move(*prepared);
}

constexpr auto lan_user_fields() {
  using U = store::LanUserRow;
  return std::tuple{answer_field("name", &U::name), answer_field("canLogin", &U::can_login)};
}

// A workspace user just made, with the password it was given: shown once.
struct NewLanUser {
  std::string_view name;
  std::string_view password;
};

constexpr auto new_lan_user_fields() {
  using N = NewLanUser;
  return std::tuple{answer_field("name", &N::name), answer_field("password", &N::password)};
}

// The same values as new_lan_user_fields, but the name goes out under "user", the key that the
// first set-up's answer uses too.
constexpr auto prepared_user_fields() {
  using N = NewLanUser;
  return std::tuple{answer_field("user", &N::name), answer_field("password", &N::password)};
}

// The first workspace set-up: the status it leaves, and this computer's user.
struct LanBootstrap {
  AppStatus status;
  std::string_view user;
  std::string_view password;
};

constexpr auto lan_bootstrap_fields() {
  using B = LanBootstrap;
  return std::tuple{answer_field("status", &B::status), answer_field("user", &B::user),
                    answer_field("password", &B::password)};
}

}  // namespace

// Leaves letters, digits and "-", ".", "_", "~" as they are and writes any other byte as "%" and
// two hexadecimal digits, so "p@1" becomes "p%401". It works on bytes: "é" in UTF-8 becomes
// "%C3%A9".
std::string percent_encode_userinfo(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Unsigned, since a byte above 127 held in a signed char would turn negative and print as more
  // than two digits.
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      // Room for "%", two digits and the closing zero that snprintf writes.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

AppResult<std::string> check_admin_credentials(std::string_view configured_url, const AdminCredentials& admin) {
  const auto user = crypto::trim_white_space(admin.user);
  const auto password = admin.password.view();
  // The user may take 1 to 63 bytes after trimming and the password 1 to 1024. The password is not
  // trimmed, so spaces around it count as part of it.
  if (user.empty() || user.size() >= 64 || password.empty() || password.size() >= 1025) {
    return std::unexpected(
        AppError::make("INVALID_INPUT", "Informe o usuário e a senha do administrador do PostgreSQL"));
  }
  if (configured_url.find("://") == std::string_view::npos) {
    return std::unexpected(AppError::make("STORAGE_CONFIG", "Conexão inválida"));
  }
  const auto parts = split_address(configured_url, false);
  return parts.scheme + "://" + percent_encode_userinfo(user) + ":" + percent_encode_userinfo(password) + "@" +
         parts.host_part;
}

// Gives the store on which an administrative change runs. Without credentials that is the open
// store, and the server decides whether its user may make the change. With them a new connection
// is opened to the configured server, and the caller must pass the target to release on every path
// afterwards.
AppResult<LanTarget> lan_admin_store(AppState& state, const std::optional<AdminCredentials>& admin) {
  // Required even when credentials are given, because the new connection takes its attachments
  // folder from the open store.
  auto open = state.store_slot().require();
  if (!open) return std::unexpected(open.error());
  if (!admin) return LanTarget{*open, false};
  const AppConfig config = state.config().current();
  if (!config.storage) return std::unexpected(not_postgres());
  auto location = reveal_protected_url(*config.storage);
  if (!location) return std::unexpected(not_postgres());
  auto* pg = std::get_if<store::PostgresLocation>(&*location);
  if (pg == nullptr) return std::unexpected(not_postgres());
  auto address = check_admin_credentials(pg->url, *admin);
  if (!address) return std::unexpected(address.error());
  const store::StoreLocation admin_location = store::PostgresLocation{std::move(*address)};
  auto opened = open_store_connection(state, admin_location);
  if (!opened) return std::unexpected(opened.error());
  opened->set_attachments_folder(open->attachments_folder());
  return LanTarget{std::move(*opened), true};
}

// Puts user and password in as they stand, without escaping, so both must be made of characters
// that an address accepts there. Callers pass a checked name and a generated password.
std::string lan_user_address(std::string_view admin_url, std::string_view user, std::string_view password) {
  const auto parts = split_address(admin_url, true);
  return parts.scheme + "://" + std::string(user) + ":" + std::string(password) + "@" + parts.host_part;
}

CommandAnswer lan_status(AppState* state, CommandArgs&) {
  auto v = unlocked_vault(*state);
  if (!v) return reject(v.error());
  auto info = store::lan_connection_info(v->store);
  if (!info) return reject(AppError::from_store_error(info.error()));
  // No connection information means that there is no LAN status to show, which is answered with
  // null and not as an error.
  if (!*info) return answer_null();
  return lan_status_to_json(to_status(**info));
}

CommandAnswer lan_provision(AppState* state, CommandArgs& args) {
  auto admin = read_admin_credentials(args);
  if (!admin) return reject(std::move(admin.error()));
  if (auto session = state->sessions().require(); !session) return reject(session.error());
  auto target = lan_admin_store(*state, *admin);
  if (!target) return reject(target.error());
  auto provisioned = store::provision_lan_access(target->store);
  // Released before the result is checked, so that a failure closes the administrator connection
  // too.
  release(*target);
  if (!provisioned) return reject(AppError::from_store_error(provisioned.error()));
  // The status is read from the open store and not from the target: it has to describe this
  // computer's own user, not the administrator who has just been used.
  auto store = state->store_slot().require();
  if (!store) return reject(store.error());
  auto info = store::lan_connection_info(*store);
  if (!info) return reject(AppError::from_store_error(info.error()));
  if (!*info) return reject(not_postgres());
  return lan_status_to_json(to_status(**info));
}

CommandAnswer lan_users(AppState* state, CommandArgs&) {
  auto v = unlocked_vault(*state);
  if (!v) return reject(v.error());
  auto users = store::list_lan_users(v->store);
  if (!users) return reject(AppError::from_store_error(users.error()));
  std::string out;
  store::JsonWriter w(out);
  static constexpr auto kFields = lan_user_fields();
  write_record(w, *users, kFields);
  return out;
}

CommandAnswer lan_create_user(AppState* state, CommandArgs& args) {
  auto name = args.text("name");
  if (!name) return reject(std::move(name.error()));
  auto admin = read_admin_credentials(args);
  if (!admin) return reject(std::move(admin.error()));
  if (auto session = state->sessions().require(); !session) return reject(session.error());
  // The answer carries this normalized name, which may differ from the text that was typed,
  // because it is the name the role was created with.
  const std::string user = normalized_name(*name);
  // Made before the target is opened, so a failure here leaves no administrator connection behind.
  auto password = generate_user_password();
  if (!password) return reject(password.error());
  auto target = lan_admin_store(*state, *admin);
  if (!target) return reject(target.error());
  auto made = store::create_lan_user(target->store, user, password->view());
  release(*target);
  if (!made) return reject(AppError::from_store_error(made.error()));
  static constexpr auto kFields = new_lan_user_fields();
  std::string out;
  store::JsonWriter w(out);
  write_record(w, NewLanUser{user, password->view()}, kFields);
  return out;
}

CommandAnswer lan_drop_user(AppState* state, CommandArgs& args) {
  auto name = args.text("name");
  if (!name) return reject(std::move(name.error()));
  auto delete_data = args.boolean("deleteData");
  if (!delete_data) return reject(std::move(delete_data.error()));
  auto admin = read_admin_credentials(args);
  if (!admin) return reject(std::move(admin.error()));
  if (auto session = state->sessions().require(); !session) return reject(session.error());
  {
    auto store = state->store_slot().require();
    if (!store) return reject(store.error());
    auto info = store::lan_connection_info(*store);
    if (!info) return reject(AppError::from_store_error(info.error()));
    // Compared with the user of the open store, even when credentials for another user are given:
    // dropping that role would take away the login this application is connected with. Without
    // connection information the comparison is skipped.
    if (*info && (*info)->current_user == *name) {
      return reject(AppError::make("LAN_SELF", "Não é possível remover o usuário desta conexão"));
    }
  }
  auto target = lan_admin_store(*state, *admin);
  if (!target) return reject(target.error());
  auto dropped = store::drop_lan_user(target->store, *name, *delete_data);
  release(*target);
  if (!dropped) return reject(AppError::from_store_error(dropped.error()));
  return answer_null();
}

// The order matters: prepare_server saves the new user's storage, then the slot connects, then the
// listener starts, and only then is the status built, so that it shows the finished set-up.
CommandAnswer setup_lan_bootstrap(AppState* state, CommandArgs& args) {
  auto prepared = prepare_server(*state, args, NewUserUse::SaveAsStorage);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  auto connected = state->store_slot().connect();
  if (!connected) return reject(connected.error());
  state->start_lan_listener();
  auto status = build_app_status(*state);
  if (!status) return reject(status.error());
  static constexpr auto kFields = lan_bootstrap_fields();
  std::string out;
  store::JsonWriter w(out);
  // The status is moved in, while the user and password stay in prepared, which lives until the
  // function returns.
  write_record(w, LanBootstrap{std::move(*status), prepared->user, prepared->password.view()}, kFields);
  return out;
}

// Leaves the saved storage and the open store untouched. The role stays on the server, and the
// answer gives the caller the user and password it needs for the move.
CommandAnswer storage_prepare_server(AppState* state, CommandArgs& args) {
  auto prepared = prepare_server(*state, args, NewUserUse::CheckOnly);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  static constexpr auto kFields = prepared_user_fields();
  std::string out;
  store::JsonWriter w(out);
  write_record(w, NewLanUser{prepared->user, prepared->password.view()}, kFields);
  return out;
}

CommandAnswer lan_upgrade(AppState* state, CommandArgs& args) {
  auto url = args.text("adminUrl");
  if (!url) return reject(std::move(url.error()));
  const store::StoreLocation location = store::PostgresLocation{std::move(*url)};
  auto admin_store = open_store_connection(*state, location);
  if (!admin_store) return reject(admin_store.error());
  // Keeps the first failure until the administrator connection is closed, so one close serves both
  // outcomes.
  std::optional<AppError> failed;
  // Migrations still pending after the connection has opened mean that this user could not bring
  // the server up to date. Access is not provisioned in that case.
  if (!admin_store->pending_migrations().empty()) {
    failed = AppError::make("FORBIDDEN",
                            "Este usuário também não pode atualizar o servidor: use o administrador do PostgreSQL");
  } else if (auto provisioned = store::provision_lan_access(*admin_store); !provisioned) {
    failed = AppError::from_store_error(provisioned.error());
  }
  admin_store->close();
  if (failed) return reject(*failed);
  // Swapped, not emptied first: commands meanwhile keep the old store, and
  // it stays in use when the upgraded one does not open.
  const auto old = state->store_slot().current();
  auto connected = state->store_slot().connect();
  if (!connected) return reject(connected.error());
  // Closed only once the new store is in place. It is empty when no store was open before the
  // upgrade.
  if (old) old->close();
  state->start_lan_listener();
  auto status = build_app_status(*state);
  if (!status) return reject(status.error());
  return status->to_json();
}

}  // namespace tessary::app::commands
