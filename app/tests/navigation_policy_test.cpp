#include "app/navigation_policy.h"

#include <ostream>

#include <gtest/gtest.h>

namespace tessary::app {
namespace {

struct NavCase {
  const char* uri;
  NavigationCause cause;
  NavigationDecision expected;
};
void PrintTo(const NavCase& c, std::ostream* os) {
  *os << c.uri << (c.cause == NavigationCause::link_click ? " (link click)" : "");
}

class Navigation : public ::testing::TestWithParam<NavCase> {};

TEST_P(Navigation, KeepsTheWindowOnTheEmbeddedInterface) {
  const auto& c = GetParam();
  EXPECT_EQ(decide_navigation(c.uri, c.cause), c.expected) << c.uri;
}

constexpr auto kClick = NavigationCause::link_click;
constexpr auto kOther = NavigationCause::other;
using D = NavigationDecision;

INSTANTIATE_TEST_SUITE_P(
    Table, Navigation,
    ::testing::Values(NavCase{"tessary-app://localhost/index.html", kOther, D::allow},
                      NavCase{"tessary-app://localhost/", kClick, D::allow},
                      NavCase{"tessary-app://localhost/index.html#/vault", kOther, D::allow},
                      NavCase{"tessary-app://evil/index.html", kOther, D::refuse},
                      NavCase{"tessary-app://localhost:99/index.html", kOther, D::refuse},
                      NavCase{"tessary-app://user@localhost/index.html", kOther, D::refuse},
                      NavCase{"https://example.com/ajuda", kClick, D::open_externally},
                      NavCase{"HTTPS://example.com/", kClick, D::open_externally},
                      NavCase{"http://example.com/", kClick, D::open_externally},
                      NavCase{"mailto:suporte@example.com", kClick, D::open_externally},
                      NavCase{"https://example.com/", kOther, D::refuse},
                      NavCase{"file:///home/u/vault.db", kOther, D::refuse},
                      NavCase{"file:///home/u/page.html", kClick, D::refuse},
                      NavCase{"javascript:alert(1)", kClick, D::refuse},
                      NavCase{"data:text/html,<b>x</b>", kClick, D::refuse},
                      NavCase{"about:blank", kOther, D::refuse},
                      NavCase{"tessary://unlock", kClick, D::refuse},
                      NavCase{"https:///nohost", kClick, D::refuse},
                      NavCase{"not a uri", kClick, D::refuse}));

}  // namespace
}  // namespace tessary::app
