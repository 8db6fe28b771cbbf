#pragma once
// What a command on the unlocked vault begins with: the session and the
// store, opened together, and the proof of a retyped master password.

#include <string>
#include <string_view>

#include "app/error.h"
#include "store/store.h"
#include "vault/session.h"

namespace tessary::app {
class AppState;
}

namespace tessary::app::commands {

// The two handles a command on the vault works with, held for its whole run.
struct UnlockedVault {
  vault::SessionPtr session;
  store::Store store;
};

// The session, then the store: LOCKED for a locked vault, else the store
// slot's own error.
[[nodiscard]] AppResult<UnlockedVault> unlocked_vault(const AppState& state);

// The item `item_id` of the unlocked profile, as stored: "NOT_FOUND" "Item
// não encontrado" without one, the store's error when it fails.
[[nodiscard]] AppResult<store::CipherRecord> unlocked_item(const UnlockedVault& v, const std::string& item_id);

// Nothing when `typed` is the master password of the unlocked vault;
// LOCKED, WRONG_PASSWORD or CRYPTO otherwise. Derives the master key: call it
// where blocking is allowed.
[[nodiscard]] AppResult<void> require_master_password(AppState& state, std::string_view typed);

}  // namespace tessary::app::commands
