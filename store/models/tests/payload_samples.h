#pragma once

#include <string>

namespace tessary::store::samples {

// What the writer gives for {"Type":1,"Name":"n"}.
inline const std::string bare =
    R"({"Type":1,"Name":"n","Notes":null,"Favorite":false,"Reprompt":0,"Fields":[],"PasswordHistory":[]})";

// The same with the given part members between "Reprompt" and "Fields".
inline std::string bare_with(const std::string& parts) {
  return R"({"Type":1,"Name":"n","Notes":null,"Favorite":false,"Reprompt":0,)" + parts +
         R"(,"Fields":[],"PasswordHistory":[]})";
}

}  // namespace tessary::store::samples
