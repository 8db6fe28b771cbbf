/*
 * Tests containment in both directions, so a hint longer than the password and one shorter than it
 * are both caught.
 */
#include "vault/password_hint.h"

#include <string>

#include "crypto/unicode.h"
#include "crypto/wipe.h"

namespace tessary::vault {

bool hint_reveals_password(std::string_view hint, std::string_view password) {
  const std::string_view trimmed = crypto::trim_white_space(hint);
  // An empty string is found inside any string, so without this exit a blank hint would count as
  // revealing.
  if (trimmed.empty() || password.empty()) return false;
  // Both lowered copies hold password material and are wiped.
  std::string lowered_hint = crypto::to_lower(trimmed);
  std::string lowered_password = crypto::to_lower(password);
  const bool reveals = lowered_hint.find(lowered_password) != std::string::npos ||
                       lowered_password.find(lowered_hint) != std::string::npos;
  crypto::wipe(lowered_hint);
  crypto::wipe(lowered_password);
  return reveals;
}

}  // namespace tessary::vault
