#pragma once

#include <cstdint>
#include <string>

#include "store/models/cipher_data.h"

namespace tessary::store::samples {

// A payload with only its type and name set.
inline CipherData named(std::int64_t type, std::string name) {
  CipherData data;
  data.type = type;
  data.name = std::move(name);
  return data;
}

// What the writer gives for {"Type":1,"Name":"n"}.
inline const std::string bare =
    R"({"Type":1,"Name":"n","Notes":null,"Favorite":false,"Reprompt":0,"Fields":[],"PasswordHistory":[]})";

// The same with the given part members between "Reprompt" and "Fields".
inline std::string bare_with(const std::string& parts) {
  return R"({"Type":1,"Name":"n","Notes":null,"Favorite":false,"Reprompt":0,)" + parts +
         R"(,"Fields":[],"PasswordHistory":[]})";
}

}  // namespace tessary::store::samples
