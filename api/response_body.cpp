/*
 * Grows an answer's buffer by hand, so that the old bytes can be wiped before their memory is
 * released.
 */
#include "api/response_body.h"

#include <algorithm>
#include <utility>

#include "crypto/wipe.h"

namespace tessary::api {

bool append_within_limit(std::string& body, std::string_view data, std::size_t limit) {
  // The first test keeps the subtraction from wrapping.
  if (body.size() > limit || data.size() > limit - body.size()) return false;
  const std::size_t needed = body.size() + data.size();
  if (needed > body.capacity()) {
    // With limit 100, capacity 30 and 40 bytes needed, doubling gives 60, which is over 50, so 100
    // is reserved.
    std::size_t next = std::max(needed, 2 * body.capacity());
    if (next > limit / 2) next = limit;
    std::string grown;
    grown.reserve(next);
    grown.append(body);
    crypto::wipe(body);
    body = std::move(grown);
  }
  body.append(data);
  return true;
}

}  // namespace tessary::api
