/*
 * Gives commands their access to an unlocked vault and turns failures into AppError values.
 * unlocked_vault gathers the session and store handles that unlocked_item then reads through,
 * while require_master_password needs only the session's profile.
 */
#include "app/commands/session/unlocked_vault.h"

#include <utility>

#include "app/commands/account/account_guard.h"
#include "app/state/app_state.h"
#include "vault/items.h"

namespace tessary::app::commands {

AppResult<UnlockedVault> unlocked_vault(const AppState& state) {
  auto session = state.sessions().require();
  if (!session) return std::unexpected(session.error());
  auto store = state.store_slot().require();
  if (!store) return std::unexpected(store.error());
  return UnlockedVault{std::move(*session), std::move(*store)};
}

AppResult<store::CipherRecord> unlocked_item(const UnlockedVault& v, const std::string& item_id) {
  auto row = vault::read_item(*v.session, v.store, item_id);
  if (row) return std::move(*row);
  // A read names the item it looked for; a change the vault refuses keeps the vault's own text.
  if (row.error().kind() == vault::VaultErrorKind::NotFound)
    return std::unexpected(AppError::make("NOT_FOUND", "Item não encontrado"));
  return std::unexpected(AppError::from_vault_error(row.error()));
}

AppResult<void> require_master_password(AppState& state, std::string_view typed) {
  store::Profile profile;
  {
    // The inner block releases the session handle before the slow key derivation, which works on
    // the copied profile alone.
    auto session = state.sessions().require();
    if (!session) return std::unexpected(session.error());
    profile = (*session)->profile();
  }
  // Only success or failure matters here; the hash itself is dropped, and an error is passed on
  // unchanged.
  auto checked = master_password_hash(crypto::SecretText(typed), profile);
  if (!checked) return std::unexpected(std::move(checked.error()));
  return {};
}

}  // namespace tessary::app::commands
