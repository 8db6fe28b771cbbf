/*
 * Reads the administrator's user and password from a command's arguments. The optional argument is
 * handed to the struct reader, which calls read_admin_field with a key's position in admin_keys.
 */
#include "app/commands/lan/admin_credentials.h"

#include <array>

#include "store/models/item_text.h"
#include "store/models/json_struct_reader.h"

namespace tessary::app::commands {
namespace {

using store::ValueSlot;

constexpr std::array<std::string_view, 2> admin_keys = {"user", "password"};
constexpr store::StructLayout admin_layout{"struct AdminCredentials", admin_keys, 0b11};

// The index follows the order of admin_keys, so reordering the keys without changing this test
// would swap user and password.
store::JsonResult<void> read_admin_field(AdminCredentials& admin, std::size_t index, ValueSlot value) {
  if (index == 0) return store::assign(admin.user, store::read_text(value));
  return store::assign(admin.password, store::as_text<crypto::SecretText>(store::read_text(value)));
}

}  // namespace

store::JsonResult<AdminCredentials> read_admin_credentials_value(nlohmann::json& value) {
  return store::read_struct<AdminCredentials>(ValueSlot{value}, admin_layout, read_admin_field);
}

ArgResult<std::optional<AdminCredentials>> read_admin_credentials(CommandArgs& args, std::string_view key) {
  return args.opt_record(key, read_admin_credentials_value);
}

}  // namespace tessary::app::commands
