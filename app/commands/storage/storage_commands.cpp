#include "app/commands/storage/storage_commands.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "app/commands/files/path_checks.h"
#include "app/commands/session/unlocked_vault.h"
#include "app/commands/status/app_status_answer.h"
#include "app/commands/storage/lan_status_record.h"
#include "app/config/storage_config.h"
#include "crypto/secure_buffer.h"
#include "crypto/unicode.h"
#include "crypto/wipe.h"
#include "store/destination.h"
#include "store/lan_roles.h"
#include "store/models/json_text_reader.h"
#include "store/models/json_writer.h"
#include "store/models/record_writer.h"
#include "store/pg_address.h"
#include "store/profile_copy.h"

namespace tessary::app::commands {

namespace {

// The tag and, for a workspace, the address of a record tagged by "mode".
struct TaggedStorage {
  bool postgres = false;
  nlohmann::json* url = nullptr;
  nlohmann::json* path = nullptr;
};

store::JsonResult<TaggedStorage> read_tagged(nlohmann::json& value, std::string_view record) {
  if (!value.is_object()) {
    return std::unexpected(store::JsonError{"invalid type: " + store::describe_json_value(value) +
                                            ", expected internally tagged enum " + std::string(record)});
  }
  auto mode = value.find("mode");
  if (mode == value.end()) return std::unexpected(store::JsonError{"missing field `mode`"});
  if (!mode->is_string()) {
    return std::unexpected(
        store::JsonError{"invalid type: " + store::describe_json_value(*mode) + ", expected variant identifier"});
  }
  const auto& tag = mode->get_ref<const std::string&>();
  TaggedStorage tagged;
  if (tag == "postgres") {
    tagged.postgres = true;
    auto url = value.find("url");
    if (url == value.end()) {
      return std::unexpected(
          store::JsonError{"missing field `url` in struct variant " + std::string(record) + "::Postgres"});
    }
    if (!url->is_string()) {
      return std::unexpected(
          store::JsonError{"invalid type: " + store::describe_json_value(*url) + ", expected a string"});
    }
    tagged.url = &*url;
  } else if (tag == "sqlite") {
    auto path = value.find("path");
    if (path != value.end()) tagged.path = &*path;
  } else {
    return std::unexpected(store::JsonError{"unknown variant `" + tag + "`, expected `sqlite` or `postgres`"});
  }
  return tagged;
}

AppError store_failure(const store::StoreError& error) { return AppError::from_store_error(error); }

// Saves the new storage, locks the vault, puts the new store in place of the
// old one and closes the old one, so no session outlives the store it was
// opened on and no pool of a replaced store is left open.
AppResult<void> install_storage(AppState& state, const StorageConfig& config) {
  auto saved = state.config().update([&](AppConfig& c) { c.storage = config; });
  if (!saved) return std::unexpected(saved.error());
  state.lock(LockCause::storage);
  auto old = state.store_slot().current();
  auto connected = state.store_slot().connect();
  if (!connected) return std::unexpected(connected.error());
  if (old) old->close();
  state.start_lan_listener();
  return {};
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The address holds the password: the location wipes it when dropped.
store::StoreLocation postgres_location(const crypto::SecretText& url) {
  return store::PostgresLocation{std::string(url.view())};
}

struct TargetPlan {
  StorageConfig config;
  store::StoreLocation location;
};

AppResult<TargetPlan> plan_target(AppState& state, const StorageTarget& target) {
  if (target.postgres) {
    auto config = postgres_storage_config(target.url.view());
    if (!config) return std::unexpected(AppError::make("STORAGE_CONFIG", config.error()));
    return TargetPlan{std::move(*config), postgres_location(target.url)};
  }
  const std::string_view trimmed = target.path ? crypto::trim_white_space(*target.path) : std::string_view{};
  if (trimmed.empty()) {
    store::SqliteLocation location = store::default_sqlite_location(state.data_dir());
    std::string path = location.path.string();
    return TargetPlan{SqliteStorage{std::move(path)}, std::move(location)};
  }
  const std::string lower = lower_ascii(trimmed);
  if (lower.size() < 3 || !lower.ends_with(".db")) {
    return std::unexpected(AppError::make("INVALID_INPUT", "O arquivo do cofre precisa terminar em .db"));
  }
  static constexpr std::array<std::string_view, 1> kDb{"db"};
  auto checked = check_file_path(trimmed, kDb);
  if (!checked) return std::unexpected(checked.error());
  return TargetPlan{SqliteStorage{*checked}, store::SqliteLocation{*checked}};
}

// A store that did not open, said without the address's password.
AppError opening_failure(store::StoreError error, const store::StoreLocation& location) {
  if (const auto* pg = std::get_if<store::PostgresLocation>(&location)) {
    error.detail = store::redact_postgres_password(std::move(error.detail), pg->url);
  }
  return AppError::from_store_error(error);
}

AppResult<store::Store> open_for_reading(AppState& state, const store::StoreLocation& location) {
  auto opened = store::open_read_only(location, state.wall_clock());
  if (!opened) return std::unexpected(opening_failure(opened.error(), location));
  return std::move(*opened);
}

}  // namespace

AppResult<store::Store> open_store_connection(AppState& state, const store::StoreLocation& location) {
  auto opened = store::Store::open(location, state.wall_clock());
  if (!opened) return std::unexpected(opening_failure(opened.error(), location));
  return std::move(*opened);
}

store::JsonResult<StorageInput> read_storage_input(nlohmann::json& value) {
  auto tagged = read_tagged(value, "StorageInput");
  if (!tagged) return std::unexpected(tagged.error());
  StorageInput input;
  input.postgres = tagged->postgres;
  // A copy into wiped memory; the text left in the arguments is wiped with them.
  if (tagged->url) input.url = tagged->url->get_ref<const std::string&>();
  return input;
}

store::JsonResult<StorageTarget> read_storage_target(nlohmann::json& value) {
  auto tagged = read_tagged(value, "StorageTarget");
  if (!tagged) return std::unexpected(tagged.error());
  StorageTarget target;
  target.postgres = tagged->postgres;
  if (tagged->url) target.url = tagged->url->get_ref<const std::string&>();
  if (tagged->path && !tagged->path->is_null()) {
    if (!tagged->path->is_string()) {
      return std::unexpected(
          store::JsonError{"invalid type: " + store::describe_json_value(*tagged->path) + ", expected a string"});
    }
    target.path = tagged->path->get<std::string>();
  }
  return target;
}

AppResult<void> refuse_admin_connection(const store::Store& store) {
  auto info = store::lan_connection_info(store);
  if (!info) return std::unexpected(store_failure(info.error()));
  if (!*info) return {};
  const auto& role = **info;
  if (!role.can_manage_users && !role.bypasses_rls) return {};
  return std::unexpected(AppError::make(
      "LAN_ADMIN_CONNECTION",
      "O usuário \"" + role.current_user +
          "\" administra o servidor PostgreSQL (superusuário, BYPASSRLS ou CREATEROLE) e não pode ficar salvo "
          "neste computador. Use-o só para preparar o servidor e criar o seu usuário (\"Preparar e usar meu "
          "usuário\") e conecte com o usuário criado"));
}

AppResult<void> copy_profile(const store::Store& source, const store::Store& target, const std::string& profile_id) {
  if (auto copied = store::copy_whole_profile(source, target, profile_id); !copied) {
    return std::unexpected(store_failure(copied.error()));
  }
  return {};
}

AppResult<AppStatus> run_setup_storage(AppState& state, const StorageInput& input) {
  StorageConfig config = SqliteStorage{store::default_sqlite_location(state.data_dir()).path.string()};
  if (input.postgres) {
    auto check = open_store_connection(state, postgres_location(input.url));
    if (!check) return std::unexpected(check.error());
    auto refused = refuse_admin_connection(*check);
    check->close();
    if (!refused) return std::unexpected(refused.error());
    auto sealed = postgres_storage_config(input.url.view());
    if (!sealed) return std::unexpected(AppError::make("STORAGE_CONFIG", sealed.error()));
    config = std::move(*sealed);
  }
  if (auto installed = install_storage(state, config); !installed) return std::unexpected(installed.error());
  return build_app_status(state);
}

namespace {

// The target as a move takes it, refused when it is the configured file itself.
AppResult<TargetPlan> plan_move(AppState& state, const StorageTarget& target, const AppConfig& current) {
  auto plan = plan_target(state, target);
  if (!plan) return std::unexpected(plan.error());
  if (current.storage && !target.postgres && storage_summary(*current.storage) == storage_summary(plan->config)) {
    return std::unexpected(AppError::make("INVALID_INPUT", "O cofre já está neste banco"));
  }
  return plan;
}

// The same key material: the copy there opens with the open vault's master
// password and recovery kit.
bool same_key_material(const store::Profile& open, const store::Profile& there) {
  const auto equal = [](const std::string& a, const std::string& b) { return crypto::constant_time_equal(a, b); };
  return open.kdf_type == there.kdf_type && open.kdf_iterations == there.kdf_iterations &&
         open.kdf_memory == there.kdf_memory && open.kdf_parallelism == there.kdf_parallelism &&
         equal(open.encrypted_user_key, there.encrypted_user_key) && equal(open.local_verifier, there.local_verifier);
}

// A server whose vault tables nobody made (and this role may not make), or
// whose tables this role may not use: said as what the user does about it,
// not as the permission error the move would meet.
AppResult<void> refuse_unprepared_server(const store::Store& destination, const store::DestinationContents& contents) {
  if (!destination.is_postgres()) return {};
  if (!contents.vault_tables && !contents.can_create_tables) {
    return std::unexpected(AppError::make(
        "LAN_NOT_PREPARED",
        "Este servidor ainda não foi preparado para o Tessary. Ele precisa ser preparado uma vez com o usuário "
        "administrador do PostgreSQL: informe o administrador aqui, no lugar do seu usuário, ou na configuração "
        "inicial do Tessary, e depois use o seu usuário"));
  }
  if (contents.vault_tables && !contents.can_use_vault_tables) {
    auto info = store::lan_connection_info(destination);
    if (!info) return std::unexpected(store_failure(info.error()));
    const std::string user = *info ? (*info)->current_user : std::string();
    return std::unexpected(AppError::make(
        "LAN_NO_ACCESS", "O usuário \"" + user +
                             "\" não tem acesso aos cofres deste servidor. Peça a quem administra o servidor para "
                             "criar o seu usuário (Configurações › Servidor da rede) e conecte com ele"));
  }
  return {};
}

// Where the open vault stands at the destination.
AppResult<std::optional<std::string>> vault_there(const store::Store& destination,
                                                  const store::DestinationContents& contents,
                                                  const store::Profile& open) {
  if (!contents.vault_tables) return std::optional<std::string>("none");
  auto there = destination.get_profile(open.id);
  if (!there) return std::unexpected(store_failure(there.error()));
  if (!*there) return std::optional<std::string>("none");
  return std::optional<std::string>(same_key_material(open, **there) ? "same" : "older");
}

// What the move meets there, in the order the move would meet it.
AppResult<StorageCheck> inspect_destination(AppState& state, const store::Store& destination, bool copy_vault) {
  auto contents = store::read_destination_contents(destination);
  if (!contents) return std::unexpected(store_failure(contents.error()));
  if (contents->foreign_tables) return std::unexpected(store_failure(store::foreign_schema_error()));
  if (auto refused = refuse_admin_connection(destination); !refused) return std::unexpected(refused.error());
  if (auto unready = refuse_unprepared_server(destination, *contents); !unready) {
    return std::unexpected(unready.error());
  }
  const vault::SessionPtr session = state.sessions().current();
  if (!session) {
    if (!copy_vault) return StorageCheck{};
    return std::unexpected(state.sessions().require().error());
  }
  auto there = vault_there(destination, *contents, session->profile());
  if (!there) return std::unexpected(there.error());
  if (copy_vault && *there != "none") {
    return std::unexpected(store_failure(store::StoreError::config("o banco de destino já tem este cofre")));
  }
  return StorageCheck{std::move(*there)};
}

// A destination file not there yet: the move would make it, holding nothing.
AppResult<StorageCheck> nothing_there(AppState& state, bool copy_vault) {
  const vault::SessionPtr session = state.sessions().current();
  if (!session && copy_vault) return std::unexpected(state.sessions().require().error());
  return StorageCheck{session ? std::optional<std::string>("none") : std::nullopt};
}

}  // namespace

AppResult<StorageCheck> run_storage_check(AppState& state, const StorageTarget& target, bool copy_vault) {
  auto plan = plan_move(state, target, state.config().current());
  if (!plan) return std::unexpected(plan.error());
  // A file not there yet holds nothing, and a read-only open would not make it.
  if (const auto* file = std::get_if<store::SqliteLocation>(&plan->location)) {
    std::error_code ignored;
    if (!std::filesystem::exists(file->path, ignored)) return nothing_there(state, copy_vault);
  }
  auto opened = open_for_reading(state, plan->location);
  if (!opened) return std::unexpected(opened.error());
  const store::Store destination = std::move(*opened);
  auto checked = inspect_destination(state, destination, copy_vault);
  destination.close();
  return checked;
}

AppResult<AppStatus> run_storage_change(AppState& state, const StorageTarget& target, bool copy_vault) {
  const AppConfig current = state.config().current();
  auto plan = plan_move(state, target, current);
  if (!plan) return std::unexpected(plan.error());

  auto opened = open_store_connection(state, plan->location);
  if (!opened) return std::unexpected(opened.error());
  const store::Store destination = std::move(*opened);
  const auto give_up = [&](AppError error) -> AppResult<AppStatus> {
    destination.close();
    return std::unexpected(std::move(error));
  };
  if (auto refused = refuse_admin_connection(destination); !refused) return give_up(refused.error());
  if (copy_vault) {
    auto v = unlocked_vault(state);
    if (!v) return give_up(v.error());
    if (auto copied = copy_profile(v->store, destination, v->session->profile_id()); !copied) {
      return give_up(copied.error());
    }
  }
  destination.close();

  const std::optional<StorageConfig> previous = current.storage;
  auto saved = state.config().update([&](AppConfig& c) { c.storage = plan->config; });
  if (!saved) {
    // The file still names the old storage and the old store stays in use:
    // the value held in memory goes back to it, so no later save writes a
    // storage this command never switched to.
    (void)state.config().update([&](AppConfig& c) { c.storage = previous; });
    return std::unexpected(saved.error());
  }
  // The new store is open and in place before the vault locks: the unlock
  // screen that the lock brings up never meets an empty store slot, and a
  // store that will not open leaves the old one, its session and the saved
  // choice as they were.
  const auto old = state.store_slot().current();
  auto connected = state.store_slot().connect();
  if (!connected) {
    (void)state.config().update([&](AppConfig& c) { c.storage = previous; });
    return std::unexpected(connected.error());
  }
  // The lock reloads the page: its confirmation is kept for the new one.
  if (state.lock(LockCause::storage)) state.kept_notices().keep(R"({"kind":"storage-changed"})");
  if (old) old->close();
  state.start_lan_listener();
  return build_app_status(state);
}

CommandAnswer setup_storage(AppState* state, CommandArgs& args) {
  auto input = args.record("input", read_storage_input);
  if (!input) return reject(std::move(input.error()));
  auto status = run_setup_storage(*state, *input);
  if (!status) return reject(status.error());
  return status->to_json();
}

CommandAnswer setup_test_postgres(AppState*, CommandArgs& args) {
  auto read = args.secret("url");
  if (!read) return reject(std::move(read.error()));
  const crypto::SecretText url = std::move(*read);
  auto info = store::probe_lan_connection(url.view());
  if (!info) {
    store::StoreError error = info.error();
    error.detail = store::redact_postgres_password(std::move(error.detail), url.view());
    return reject(AppError::from_store_error(error));
  }
  return lan_status_to_json(
      LanStatus{info->current_user, info->can_manage_users, info->group_role_exists, info->bypasses_rls});
}

CommandAnswer storage_check(AppState* state, CommandArgs& args) {
  auto target = args.record("target", read_storage_target);
  if (!target) return reject(std::move(target.error()));
  auto copy_vault = args.boolean("copyVault");
  if (!copy_vault) return reject(std::move(copy_vault.error()));
  auto checked = run_storage_check(*state, *target, *copy_vault);
  if (!checked) return reject(checked.error());
  static constexpr auto kFields = std::tuple{answer_field("vaultThere", &StorageCheck::vault_there)};
  std::string out;
  store::JsonWriter w(out);
  write_record(w, *checked, kFields);
  return out;
}

CommandAnswer storage_change(AppState* state, CommandArgs& args) {
  auto target = args.record("target", read_storage_target);
  if (!target) return reject(std::move(target.error()));
  auto copy_vault = args.boolean("copyVault");
  if (!copy_vault) return reject(std::move(copy_vault.error()));
  auto status = run_storage_change(*state, *target, *copy_vault);
  if (!status) return reject(status.error());
  return status->to_json();
}

}  // namespace tessary::app::commands
