#include "app/bridge/event_listeners.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tessary::app {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(EventListeners, DeliversToListenersOfTheEventByTarget) {
  EventListeners l;
  l.add("vault-changed", std::nullopt, 10);
  l.add("vault-changed", std::string("main"), 11);
  l.add("vault-changed", std::string("other"), 12);
  l.add("sync-status", std::nullopt, 13);

  EXPECT_THAT(l.handlers_for("vault-changed", std::nullopt), ElementsAre(10));
  EXPECT_THAT(l.handlers_for("vault-changed", std::string("main")), ElementsAre(10, 11));
  EXPECT_THAT(l.handlers_for("sync-status", std::string("main")), ElementsAre(13));
  EXPECT_THAT(l.handlers_for("vault-locked", std::nullopt), IsEmpty());
}

TEST(EventListeners, RemovesOnlyTheMatchingEventAndId) {
  EventListeners l;
  const auto a = l.add("vault-locked", std::nullopt, 1);
  const auto b = l.add("vault-locked", std::nullopt, 2);
  EXPECT_NE(a, b);
  EXPECT_FALSE(l.remove("vault-changed", a));
  EXPECT_TRUE(l.remove("vault-locked", a));
  EXPECT_FALSE(l.remove("vault-locked", a));
  EXPECT_THAT(l.handlers_for("vault-locked", std::nullopt), ElementsAre(2));
  EXPECT_EQ(l.size(), 1u);
}

}  // namespace
}  // namespace tessary::app
