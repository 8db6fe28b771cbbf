/*
 * Fits two shared account helpers to workspace administration: the client guard gets a text of its
 * own for vaults that do not sync, and replace_message gets the table of translated refusals.
 */
#include "app/commands/admin/admin_guard.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "app/state/app_state.h"
#include "store/records.h"

namespace tessary::app::commands {

AppResult<AccountContext> require_account_for_admin(AppState& state) {
  return account_api_client(state, "A administração do workspace fica na Conta Tessary (cofre sincronizado)");
}

AppError map_admin_error(AppError error) {
  // Texts are compared whole, so "Role not found" cannot capture "Role not found or cannot be
  // edited" and the rows may stand in any order. The array size is written out: a new row needs it
  // raised, and a removed row needs it lowered, or an empty entry is left at the end.
  static constexpr std::array<MessageReplacement, 13> kTexts{{
      {"Role not found", "Papel não encontrado"},
      {"Owner role required", "Só o Owner do workspace pode fazer isso"},
      {"Member is not deactivated", "Este membro não está desativado"},
      {"Member not found", "Membro não encontrado"},
      {"Tenant not found", "Workspace não encontrado"},
      {"Tenant has no organization", "Crie uma organização antes de configurar políticas"},
      {"Cannot remove the tenant owner", "O Owner do workspace não pode ser removido"},
      {"Only org owner can manage SCIM", "Só o Owner da organização gerencia o SCIM"},
      {"Internal server error", "O servidor recusou os dados (confira os campos) ou está indisponível"},
      {"Insufficient permissions", "Seu papel no workspace não permite esta ação"},
      {"Cannot change owner role", "O papel do Owner não pode ser trocado"},
      {"Cannot deactivate the tenant owner", "O Owner do workspace não pode ser desativado"},
      {"Role not found or cannot be edited", "Papéis do sistema não podem ser alterados"},
  }};
  return replace_message(std::move(error), kTexts);
}

}  // namespace tessary::app::commands
