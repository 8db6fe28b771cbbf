#include "app/commands/items/item_commands.h"

#include <optional>
#include <utility>

#include "app/commands/items/item_input.h"
#include "app/commands/items/item_views.h"
#include "app/state/app_state.h"
#include "store/clock.h"
#include "vault/item_crypto.h"
#include "vault/items.h"

namespace tessary::app::commands {
namespace {

using vault::VaultError;

constexpr std::string_view kPasswordDoesNotOpen =
    "Este item tem uma senha que não abre neste computador e não pode ser salvo";
constexpr std::string_view kFieldsDoNotOpen =
    "Este item tem campos que não abrem neste computador e não pode ser salvo";

// The two handles every item command works with, held for its whole run.
struct ItemVault {
  vault::SessionPtr session;
  store::Store store;
};

AppResult<ItemVault> open_item_vault(const AppState& state) {
  auto session = state.require_session();
  if (!session) return std::unexpected(session.error());
  auto store = state.require_store();
  if (!store) return std::unexpected(store.error());
  return ItemVault{std::move(*session), std::move(*store)};
}

// After a successful change only, in this order.
CommandAnswer item_changed(AppState& state, std::string answer) {
  state.sync_coordinator().request_sync();
  state.notify_lan_peers();
  return answer;
}

CommandAnswer item_refused(const VaultError& error) { return reject(AppError::from_vault_error(error)); }

bool former_password_is_sealed_shut(const vault::VaultSession& session, const store::CipherRecord& row) {
  const auto& login = row.data.login;
  if (!login || !login->password || login->password->empty()) return false;
  return !session.decrypt_text(row.organization_id, *login->password);
}

// The login password is left to its own rule: an input without a login drops
// it, so it only matters when the input keeps one.
bool other_texts_open(const vault::VaultSession& session, const store::CipherRecord& row) {
  store::CipherData data = row.data;
  if (data.login) data.login->password.reset();
  return vault::open_item(data, vault::strict_open_transform(session, row.organization_id)).has_value();
}

// An update of an item whose stored texts do not all open here would keep the
// placeholder text in their place: the editor was shown it and sends it back,
// and a password that does not open would go to the history as the
// placeholder. Refused, after every check that the save itself runs first, and
// the stored row stays as it is.
std::expected<void, VaultError> check_stored_texts_open(const ItemVault& v,
                                                        const std::optional<store::CipherRecord>& row,
                                                        const vault::ItemInput& input) {
  // Missing and read-only rows are the save's own refusals.
  if (!row || !row->data.edit.value_or(true)) return {};
  const bool password_shut = input.data.login && former_password_is_sealed_shut(*v.session, *row);
  if (!password_shut && other_texts_open(*v.session, *row)) return {};
  auto checked = vault::prepare_item_row(*v.session, v.store, *row, input.clone(), store::now_rfc3339(v.store.clock()));
  if (!checked) return std::unexpected(checked.error());
  return std::unexpected(
      VaultError::invalid_input(std::string(password_shut ? kPasswordDoesNotOpen : kFieldsDoNotOpen)));
}

std::expected<vault::ItemDetail, VaultError> save_checked(const ItemVault& v, const std::optional<std::string>& item_id,
                                                          vault::ItemInput input) {
  if (!item_id) return vault::save_item(*v.session, v.store, std::nullopt, std::move(input));
  auto row = v.store.get_cipher(v.session->profile_id(), *item_id);
  if (!row) return std::unexpected(VaultError::store(row.error()));
  if (auto checked = check_stored_texts_open(v, *row, input); !checked) return std::unexpected(checked.error());
  return vault::update_item(*v.session, v.store, std::move(*row), std::move(input));
}

std::expected<vault::ItemDetail, VaultError> duplicate_item(const ItemVault& v, const std::string& item_id) {
  auto input = vault::duplicate_input(*v.session, v.store, item_id);
  if (!input) return std::unexpected(input.error());
  return vault::save_item(*v.session, v.store, std::nullopt, std::move(*input));
}

// Trash and restore share their frame.
CommandAnswer move_to_trash(AppState* state, CommandArgs& args, bool deleted) {
  auto id = args.text("id");
  if (!id) return reject(std::move(id.error()));
  auto v = open_item_vault(*state);
  if (!v) return reject(v.error());
  if (auto done = vault::set_item_deleted(*v->session, v->store, *id, deleted); !done)
    return item_refused(done.error());
  return item_changed(*state, "null");
}

}  // namespace

CommandAnswer vault_get(AppState* state, CommandArgs& args) {
  auto id = args.text("id");
  if (!id) return reject(std::move(id.error()));
  auto v = open_item_vault(*state);
  if (!v) return reject(v.error());
  auto row = v->store.get_cipher(v->session->profile_id(), *id);
  if (!row) return reject(AppError::from_store_error(row.error()));
  if (!*row) return reject(AppError::make("NOT_FOUND", "Item não encontrado"));
  return item_detail_to_json(vault::decrypt_item(*v->session, **row));
}

CommandAnswer vault_save(AppState* state, CommandArgs& args) {
  auto id = args.opt_text("id");
  if (!id) return reject(std::move(id.error()));
  auto input = args.record("input", read_item_input);
  if (!input) return reject(std::move(input.error()));
  auto v = open_item_vault(*state);
  if (!v) return reject(v.error());
  auto saved = save_checked(*v, *id, std::move(*input));
  if (!saved) return item_refused(saved.error());
  return item_changed(*state, item_detail_to_json(*saved));
}

CommandAnswer vault_trash(AppState* state, CommandArgs& args) { return move_to_trash(state, args, true); }
CommandAnswer vault_restore(AppState* state, CommandArgs& args) { return move_to_trash(state, args, false); }

CommandAnswer vault_delete(AppState* state, CommandArgs& args) {
  auto id = args.text("id");
  if (!id) return reject(std::move(id.error()));
  auto v = open_item_vault(*state);
  if (!v) return reject(v.error());
  if (auto done = vault::delete_item(*v->session, v->store, *id); !done) return item_refused(done.error());
  return item_changed(*state, "null");
}

CommandAnswer vault_duplicate(AppState* state, CommandArgs& args) {
  auto id = args.text("id");
  if (!id) return reject(std::move(id.error()));
  auto v = open_item_vault(*state);
  if (!v) return reject(v.error());
  auto copy = duplicate_item(*v, *id);
  if (!copy) return item_refused(copy.error());
  return item_changed(*state, item_detail_to_json(*copy));
}

}  // namespace tessary::app::commands
