#pragma once
// The compact JSON a record writer leaves, for the writers' tests.

#include <string>

#include "store/models/json_writer.h"

namespace tessary::app::commands::testing {

template <class Write>
std::string written(Write write) {
  std::string out;
  store::JsonWriter w(out);
  write(w);
  return out;
}

}  // namespace tessary::app::commands::testing
