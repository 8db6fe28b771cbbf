#include "app/bridge/wiped_json.h"

#include "store/models/item_text.h"
#include "store/models/json_text_reader.h"

namespace tessary::app {

namespace {
// A page's call nests far less; the bound only keeps outside input off the stack.
constexpr std::size_t kMaxNesting = 512;
}  // namespace

nlohmann::json read_wiped_json(std::string_view text) {
  store::JsonTextReader reader(text, kMaxNesting + 1);
  auto value = reader.read_value();
  if (!value) return nlohmann::json(nlohmann::json::value_t::discarded);
  if (!reader.finish()) {
    store::wipe_texts(*value);
    return nlohmann::json(nlohmann::json::value_t::discarded);
  }
  return std::move(*value);
}

}  // namespace tessary::app
