#include "app/commands/storage/lan_status_record.h"

#include <tuple>

#include "store/models/record_writer.h"

namespace tessary::app::commands {
namespace {

using store::answer_field;

constexpr auto lan_status_fields() {
  using L = LanStatus;
  return std::tuple{answer_field("currentUser", &L::current_user), answer_field("canManageUsers", &L::can_manage_users),
                    answer_field("provisioned", &L::provisioned), answer_field("bypassesRls", &L::bypasses_rls)};
}

}  // namespace

void write_lan_status(store::JsonWriter& w, const LanStatus& l) {
  static constexpr auto kFields = lan_status_fields();
  write_record(w, l, kFields);
}

std::string lan_status_to_json(const LanStatus& status) {
  std::string out;
  store::JsonWriter w(out);
  write_lan_status(w, status);
  return out;
}

}  // namespace tessary::app::commands
