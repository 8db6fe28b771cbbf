/*
 * Writes an update status as JSON from one table of keys and members, shared by the standalone
 * text and by callers that nest the object in a larger one.
 */
#include "app/commands/updates/update_status.h"

#include <tuple>

#include "store/models/record_writer.h"

namespace tessary::app::commands {
namespace {

using store::answer_field;

// The order here is the key order in the output, which a test compares as exact text. A new member
// of UpdateStatus is not written until it gets an entry here.
constexpr auto update_status_fields() {
  using U = UpdateStatus;
  return std::tuple{answer_field("enabled", &U::enabled),
                    answer_field("current", &U::current),
                    answer_field("available", &U::available),
                    answer_field("version", &U::version),
                    answer_field("notes", &U::notes),
                    answer_field("mandatory", &U::mandatory),
                    answer_field("downloadUrl", &U::download_url)};
}

}  // namespace

void write_update_status(store::JsonWriter& w, const UpdateStatus& u) {
  static constexpr auto kFields = update_status_fields();
  write_record(w, u, kFields);
}

std::string update_status_to_json(const UpdateStatus& status) {
  std::string out;
  store::JsonWriter w(out);
  write_update_status(w, status);
  return out;
}

}  // namespace tessary::app::commands
