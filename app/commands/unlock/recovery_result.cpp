#include "app/commands/unlock/recovery_result.h"

#include "store/models/json_writer.h"

namespace tessary::app::commands {

std::string recovery_result_to_json(const RecoveryResult& result) {
  std::string out;
  out.reserve(256);
  store::JsonWriter w(out);
  w.begin_object();
  w.key("status");
  result.status.serialize(w);
  w.key("recoveryCode");
  w.string(result.recovery_code.view());
  w.end_object();
  return out;
}

}  // namespace tessary::app::commands
