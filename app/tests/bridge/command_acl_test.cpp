#include "app/bridge/command_acl.h"

#include <ostream>

#include <gtest/gtest.h>

namespace tessary::app {
namespace {

struct AclCase {
  const char* command;
  const char* window;
  CallOrigin origin;
  Admission expected;
};
void PrintTo(const AclCase& c, std::ostream* os) {
  *os << c.command << " from " << c.window << (c.origin == CallOrigin::embedded_page ? "" : " (other origin)");
}

class CommandAdmission : public ::testing::TestWithParam<AclCase> {};

TEST_P(CommandAdmission, FollowsTheGrantsOfMain) {
  const auto& c = GetParam();
  EXPECT_EQ(admit_command(c.command, c.window, c.origin, main_window_grants()), c.expected)
      << c.command << " from " << c.window;
}

constexpr auto kPage = CallOrigin::embedded_page;
constexpr auto kOther = CallOrigin::other;

INSTANTIATE_TEST_SUITE_P(Table, CommandAdmission,
                         ::testing::Values(
                             // The program's own commands need no grant.
                             AclCase{"vault_list", "main", kPage, Admission::program_command},
                             AclCase{"copy_text", "main", kPage, Admission::program_command},
                             AclCase{"no_such_command", "main", kPage, Admission::program_command},
                             AclCase{"Plugin:dialog|open", "main", kPage, Admission::program_command},
                             // The four granted shell commands, from main only.
                             AclCase{"plugin:dialog|open", "main", kPage, Admission::shell_command},
                             AclCase{"plugin:dialog|save", "main", kPage, Admission::shell_command},
                             AclCase{"plugin:event|listen", "main", kPage, Admission::shell_command},
                             AclCase{"plugin:event|unlisten", "main", kPage, Admission::shell_command},
                             AclCase{"plugin:event|listen", "other", kPage, Admission::refused},
                             // Every other shell command is refused.
                             AclCase{"plugin:clipboard-manager|write_text", "main", kPage, Admission::refused},
                             AclCase{"plugin:opener|open_url", "main", kPage, Admission::refused},
                             AclCase{"plugin:updater|check", "main", kPage, Admission::refused},
                             AclCase{"plugin:window|close", "main", kPage, Admission::refused},
                             AclCase{"plugin:event|emit", "main", kPage, Admission::refused},
                             AclCase{"plugin:dialog|message", "main", kPage, Admission::refused},
                             AclCase{"plugin:dialog|open ", "main", kPage, Admission::refused},
                             AclCase{"plugin:", "main", kPage, Admission::refused},
                             // Nothing at all from content that is not the embedded page.
                             AclCase{"vault_list", "main", kOther, Admission::refused},
                             AclCase{"plugin:event|listen", "main", kOther, Admission::refused}));

TEST(CommandAclTexts, NameTheCommandAsSent) {
  EXPECT_EQ(not_allowed_text("plugin:opener|open_url"), "Command plugin:opener|open_url not allowed by ACL");
  EXPECT_EQ(not_found_text("Vault_list"), "Command Vault_list not found");
  EXPECT_EQ(not_found_text(" vault_list"), "Command  vault_list not found");
}

}  // namespace
}  // namespace tessary::app
