#include "store/models/item_text.h"

namespace tessary::store {

// Iterative, so a document of any depth is walked without deepening the stack.
void wipe_texts(nlohmann::json& value) {
  std::vector<nlohmann::json*> open{&value};
  while (!open.empty()) {
    nlohmann::json* node = open.back();
    open.pop_back();
    if (node->is_string()) {
      crypto::wipe(node->get_ref<std::string&>());
    } else if (node->is_structured()) {
      for (auto& child : *node) open.push_back(&child);
    }
  }
}

}  // namespace tessary::store
