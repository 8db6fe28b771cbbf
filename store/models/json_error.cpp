#include "store/models/json_error.h"

namespace tessary::store {

std::string JsonError::message() const {
  if (!has_position()) return description;
  return description + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace tessary::store
