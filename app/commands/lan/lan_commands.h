#pragma once
// LAN workspace administration: what the open connection's role may do,
// preparing the server, managing the workspace users, the first-start
// bootstrap from an administrator's address and the schema upgrade. An
// administrator's address or credentials serve one command only: the
// connection is opened, used once and closed, and never saved.

#include <optional>
#include <string>
#include <string_view>

#include "app/commands/dispatcher.h"
#include "app/commands/lan/admin_credentials.h"
#include "app/error.h"
#include "store/store.h"

namespace tessary::app::commands {

// Every byte but A-Z, a-z, 0-9, "-", ".", "_" and "~" as %XX (upper case).
[[nodiscard]] std::string percent_encode_userinfo(std::string_view text);

// The configured address with its user information replaced by the
// administrator's (trimmed user name, password as typed, both encoded).
[[nodiscard]] AppResult<std::string> check_admin_credentials(std::string_view configured_url,
                                                             const AdminCredentials& admin);

// The store an administration command works on: the open one, or (with
// credentials) an administrator connection the caller must close.
struct LanTarget {
  store::Store store;
  bool is_admin_connection = false;
};
[[nodiscard]] AppResult<LanTarget> lan_admin_store(AppState& state, const std::optional<AdminCredentials>& admin);

// The address of a new workspace user on the administrator's server.
[[nodiscard]] std::string lan_user_address(std::string_view admin_url, std::string_view user,
                                           std::string_view password);

// Interface commands.
[[nodiscard]] CommandAnswer lan_status(AppState* state, CommandArgs& args);
[[nodiscard]] CommandAnswer lan_provision(AppState* state, CommandArgs& args);
[[nodiscard]] CommandAnswer lan_users(AppState* state, CommandArgs& args);
[[nodiscard]] CommandAnswer lan_create_user(AppState* state, CommandArgs& args);
[[nodiscard]] CommandAnswer lan_drop_user(AppState* state, CommandArgs& args);
[[nodiscard]] CommandAnswer setup_lan_bootstrap(AppState* state, CommandArgs& args);
// url (an administrator's), name -> {"user","password"}: prepares the server
// and makes the user's role as setup_lan_bootstrap does, and saves nothing:
// the storage settings then move the vault to that user's connection.
[[nodiscard]] CommandAnswer storage_prepare_server(AppState* state, CommandArgs& args);
[[nodiscard]] CommandAnswer lan_upgrade(AppState* state, CommandArgs& args);

}  // namespace tessary::app::commands
