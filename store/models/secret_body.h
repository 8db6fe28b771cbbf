#pragma once
// SecretBody: a JSON body that carries a secret (a proof hash, a Send's access
// code, an authenticator key), sent or answered. Held as the request
// functions take a body, so passing it makes no copy; its texts are wiped
// when it goes.

#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "store/models/item_text.h"

namespace tessary::store {

struct SecretBody {
  explicit SecretBody(nlohmann::json body) : value(std::move(body)) {}
  ~SecretBody() { wipe_texts(*value); }
  SecretBody(const SecretBody&) = delete;
  SecretBody& operator=(const SecretBody&) = delete;

  std::optional<nlohmann::json> value;
};

}  // namespace tessary::store
