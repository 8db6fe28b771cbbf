/*
 * Pins the exact JSON text of an update status, so key order, spelling and spacing are part of
 * what is checked.
 */
#include "app/commands/updates/update_status.h"

#include <optional>

#include <gtest/gtest.h>

namespace tessary::app::commands {
namespace {

TEST(UpdateStatusWriter, EveryMemberInOrder) {
  EXPECT_EQ(update_status_to_json(UpdateStatus{true, "1.0.4", false, std::nullopt, std::nullopt, false, std::nullopt}),
            R"({"enabled":true,"current":"1.0.4","available":false,"version":null,"notes":null,"mandatory":false,)"
            R"("downloadUrl":null})");
  // The same keys with a release found: notes is still unset and is written as null, not left out.
  EXPECT_EQ(update_status_to_json(UpdateStatus{true, "1.0.4", true, "1.0.5", std::nullopt, true, "https://x/p.deb"}),
            R"({"enabled":true,"current":"1.0.4","available":true,"version":"1.0.5","notes":null,"mandatory":true,)"
            R"("downloadUrl":"https://x/p.deb"})");
}

}  // namespace
}  // namespace tessary::app::commands
