#include "app/shell/window_state.h"

#include <gtest/gtest.h>

namespace tessary::app {
namespace {

using nlohmann::json;

TEST(WindowStateJson, RoundTripsEveryAspect) {
  WindowState s;
  s.width = 1400;
  s.height = 900;
  s.x = 10;
  s.y = -20;
  s.maximized = true;
  s.visible = false;
  s.decorations = false;
  s.fullscreen = true;
  const auto back = window_state_from_json(window_state_to_json(s));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->width, 1400);
  EXPECT_EQ(back->height, 900);
  EXPECT_EQ(back->x, 10);
  EXPECT_EQ(back->y, -20);
  EXPECT_TRUE(back->maximized);
  EXPECT_FALSE(back->visible);
  EXPECT_FALSE(back->decorations);
  EXPECT_TRUE(back->fullscreen);
}

TEST(WindowStateJson, RefusesBrokenOrDegenerateEntries) {
  for (const char* text : {"null", "[]", R"({"width":800})", R"({"width":"800","height":600})",
                           R"({"width":20,"height":600})", R"({"width":800,"height":600,"x":"left"})"}) {
    EXPECT_FALSE(window_state_from_json(json::parse(text)).has_value()) << text;
  }
  const auto minimal = window_state_from_json(json::parse(R"({"width":800,"height":600})"));
  ASSERT_TRUE(minimal.has_value());
  EXPECT_FALSE(minimal->x.has_value());
  EXPECT_TRUE(minimal->visible);
}

}  // namespace
}  // namespace tessary::app
