#include "app/navigation_policy.h"

#include <ostream>

#include <gtest/gtest.h>

namespace tessary::app {
namespace {

struct NavCase {
  const char* uri;
  NavigationCause cause;
  NavigationDecision expected;
  UserGesture gesture = UserGesture::yes;
};
void PrintTo(const NavCase& c, std::ostream* os) {
  *os << c.uri << (c.cause == NavigationCause::link_click ? " (link click)" : "")
      << (c.gesture == UserGesture::yes ? " (user gesture)" : " (no gesture)");
}

class Navigation : public ::testing::TestWithParam<NavCase> {};

TEST_P(Navigation, KeepsTheWindowOnTheEmbeddedInterface) {
  const auto& c = GetParam();
  EXPECT_EQ(decide_navigation(c.uri, c.cause, c.gesture), c.expected) << c.uri;
}

constexpr auto kClick = NavigationCause::link_click;
constexpr auto kOther = NavigationCause::other;
using D = NavigationDecision;
constexpr auto kScripted = UserGesture::no;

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
                      NavCase{"data:text/html,<b>x</b>", kClick, D::refuse}, NavCase{"about:blank", kOther, D::refuse},
                      NavCase{"tessary://unlock", kClick, D::refuse}, NavCase{"https:///nohost", kClick, D::refuse},
                      NavCase{"not a uri", kClick, D::refuse},
                      // A page script's a.click() or form post has no user gesture behind it.
                      NavCase{"https://example.com/ajuda", kClick, D::refuse, kScripted},
                      NavCase{"http://example.com/", kClick, D::refuse, kScripted},
                      NavCase{"mailto:suporte@example.com", kClick, D::refuse, kScripted},
                      NavCase{"https://example.com/", kOther, D::refuse, kScripted},
                      NavCase{"tessary-app://localhost/index.html#/x", kClick, D::allow, kScripted},
                      NavCase{"tessary-app://localhost/index.html", kOther, D::allow, kScripted}));

struct LogTextCase {
  const char* uri;
  const char* logged;
};

class NavigationLogText : public ::testing::TestWithParam<LogTextCase> {};

TEST_P(NavigationLogText, KeepsOnlyTheSchemeAndHost) {
  EXPECT_EQ(navigation_log_text(GetParam().uri), GetParam().logged);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NavigationLogText,
    ::testing::Values(LogTextCase{"https://example.com/conta?token=abc#senha", "https://example.com"},
                      LogTextCase{"HTTPS://Example.COM:8443/x", "https://example.com"},
                      LogTextCase{"https://user:pass@example.com/", "https://example.com"},
                      LogTextCase{"data:text/html;base64,PGI+c2VncmVkbzwvYj4=", "data:"},
                      LogTextCase{"data:text/html,<b>segredo aberto</b>", "data:"},
                      LogTextCase{"blob:tessary-app://localhost/0b6f-4c1d", "blob:"},
                      LogTextCase{"mailto:suporte@example.com?body=senha", "mailto:"},
                      LogTextCase{"file:///home/u/vault.db", "file://"},
                      LogTextCase{"javascript:alert(document.cookie)", "javascript:"},
                      LogTextCase{"not a uri", "(endereço inválido)"}, LogTextCase{"", "(endereço inválido)"}));

}  // namespace
}  // namespace tessary::app
