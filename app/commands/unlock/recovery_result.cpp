/*
 * Serialises the answer from one compile-time table that pairs each JSON key with its member; a
 * member added to the struct reaches the page only through an entry there.
 */
#include "app/commands/unlock/recovery_result.h"

#include "store/models/json_writer.h"
#include "store/models/record_writer.h"

namespace tessary::app::commands {

using store::answer_field;

std::string recovery_result_to_json(const RecoveryResult& result) {
  using R = RecoveryResult;
  static constexpr auto kFields =
      std::tuple{answer_field("status", &R::status), answer_field("recoveryCode", &R::recovery_code)};
  std::string out;
  out.reserve(256);
  store::JsonWriter w(out);
  write_record(w, result, kFields);
  return out;
}

}  // namespace tessary::app::commands
