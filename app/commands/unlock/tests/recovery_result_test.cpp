/*
 * Pins the exact JSON text of a recovery answer: the status's own serialization first, then the
 * code, with no whitespace, so a reordered or renamed key fails.
 */
#include "app/commands/unlock/recovery_result.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace tessary::app::commands {
namespace {

TEST(RecoveryResultWriter, TheStatusObjectThenTheCode) {
  RecoveryResult result;
  result.status.version = "1.0.4";
  result.recovery_code = std::string_view("ABCD-EFGH");
  const std::string text = recovery_result_to_json(result);
  EXPECT_EQ(text, R"({"status":)" + result.status.to_json() + R"(,"recoveryCode":"ABCD-EFGH"})");
}

}  // namespace
}  // namespace tessary::app::commands
