#include "app/commands/updates/update_status.h"

#include <optional>

#include <gtest/gtest.h>

namespace tessary::app::commands {
namespace {

TEST(UpdateStatusWriter, EveryMemberInOrder) {
  EXPECT_EQ(update_status_to_json(UpdateStatus{true, "1.0.4", false, std::nullopt, std::nullopt, false}),
            R"({"enabled":true,"current":"1.0.4","available":false,"version":null,"notes":null,"mandatory":false})");
}

}  // namespace
}  // namespace tessary::app::commands
