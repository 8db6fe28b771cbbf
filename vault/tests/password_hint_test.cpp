/*
 * Runs a table of hint and password pairs through hint_reveals_password and compares each answer
 * with its flag, with the pair printed on a mismatch.
 */
#include "vault/password_hint.h"

#include <gtest/gtest.h>

#include <string>

namespace tessary::vault {
namespace {

struct HintCase {
  std::string hint;
  std::string password;
  // True when either string contains the other once letter case and outer spaces are ignored. "
  // bateria " trims to a piece of the password, while a blank hint or an empty password gives
  // false.
  bool reveals;
};

TEST(PasswordHint, RefusesAHintThatHoldsThePasswordOrIsAPieceOfIt) {
  const std::string password = "Cavalo-Correto-Bateria";
  const HintCase cases[] = {
      {"Cavalo-Correto-Bateria", password, true},
      {"minha senha é cavalo-correto-bateria!", password, true},
      {"  CAVALO-CORRETO-BATERIA  ", password, true},
      // A piece of the password gives part of it away.
      {"Cavalo-Correto", password, true},
      {"  bateria ", password, true},
      {"c", password, true},
      // Lower case beyond ASCII.
      {"ÁGUA", "água-de-coco-gelada", true},
      {"um bicho e um adjetivo", password, false},
      {"Cavalo Correto", password, false},
      {"", password, false},
      {"   ", password, false},
      {"qualquer", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hint_reveals_password(c.hint, c.password), c.reveals) << '"' << c.hint << "\" / \"" << c.password << '"';
  }
}

}  // namespace
}  // namespace tessary::vault
