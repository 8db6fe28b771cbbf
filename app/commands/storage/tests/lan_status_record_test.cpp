#include "app/commands/storage/lan_status_record.h"

#include <gtest/gtest.h>

namespace tessary::app::commands {
namespace {

TEST(LanStatusWriter, EveryMemberInOrder) {
  EXPECT_EQ(lan_status_to_json(LanStatus{"ana", true, false, true}),
            R"({"currentUser":"ana","canManageUsers":true,"provisioned":false,"bypassesRls":true})");
}

}  // namespace
}  // namespace tessary::app::commands
