#include "clients/sso_flow.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <nlohmann/json.hpp>

#include "api/api_client.h"
#include "api/login.h"
#include "clients/sso_callback_server.h"
#include "tests/support/account_server.h"
#include "tests/support/sso_browser.h"

namespace tessary::clients::sso_flow_test {
namespace {

using nlohmann::json;
using test::AccountServer;
using test::AccountServerOptions;
using test::AuthorizeQuery;
using test::HttpExchange;
using test::loopback_request;
using test::SsoBrowser;
using test::SsoIdentityScript;

json token_answer() {
  return json{{"access_token", "at-1"}, {"expires_in", 3600}, {"refresh_token", "rt-1"},
              {"token_type", "Bearer"}, {"Key", "2.k|e|y"},   {"tenant_slug", "minha-empresa"}};
}

// A clock the test moves: the wait measures its 300 s on it and waits on its timers.
struct HandClock {
  using time_point = std::chrono::steady_clock::time_point;
  std::atomic<std::int64_t> seconds{1000};
  std::mutex mutex;
  std::vector<std::pair<time_point, std::function<void()>>> timers;

  std::function<time_point()> now() {
    return [this] { return time_point(std::chrono::seconds(seconds.load())); };
  }
  std::function<bool(time_point, std::function<void()>)> wake_at() {
    return [this](time_point when, std::function<void()> wake) {
      {
        std::scoped_lock lock(mutex);
        if (when > now()()) {
          timers.emplace_back(when, std::move(wake));
          return true;
        }
      }
      wake();
      return true;
    };
  }
  void advance(std::int64_t by) {
    seconds += by;
    std::vector<std::function<void()>> due;
    {
      std::scoped_lock lock(mutex);
      const time_point at = now()();
      std::erase_if(timers, [&](auto& timer) {
        if (timer.first > at) return false;
        due.push_back(std::move(timer.second));
        return true;
      });
    }
    for (auto& wake : due) wake();
  }
};

struct SsoWorld {
  AccountServer server{AccountServerOptions{.tls = false}};
  SsoIdentityScript idp{server, token_answer()};
  SsoBrowser browser;
  HandClock clock;
  SsoWaitOptions options() {
    SsoWaitOptions o;
    o.now = clock.now();
    o.wake_at = clock.wake_at();
    return o;
  }
  // Begins a login, opens the address with the browser and waits.
  SsoOutcome run(PendingSso pending) {
    EXPECT_TRUE(browser.opener()(pending.authorize_address));
    auto outcome = wait_for_sso_code(std::move(pending), options());
    browser.join();
    return outcome;
  }
  api::ApiClient client() {
    auto made = api::ApiClient::create(server.base_url());
    EXPECT_TRUE(made);
    return std::move(*made);
  }
};

std::string host_of(const AuthorizeQuery& q) { return "127.0.0.1:" + std::to_string(q.callback_port); }

TEST(SsoFlow, TheBrowserComesBackWithTheCodeAndTheCodeIsExchangedWithItsVerifier) {
  SsoWorld w;
  auto pending = begin_sso(w.server.base_url() + "//", "minha-empresa");
  ASSERT_TRUE(pending);
  const std::string redirect = pending->redirect_uri;
  const std::string verifier(pending->code_verifier.view());
  const std::string state = pending->state;
  EXPECT_EQ(verifier.size(), 43u);
  EXPECT_EQ(state.size(), 22u);
  EXPECT_EQ(verifier.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
  EXPECT_TRUE(redirect.starts_with("http://127.0.0.1:"));
  EXPECT_TRUE(redirect.ends_with("/sso-callback"));
  const std::string port = redirect.substr(17, redirect.size() - 17 - 13);
  EXPECT_EQ(pending->authorize_address,
            w.server.base_url() +
                "/sso/authorize?response_type=code&client_id=tessary-desktop&redirect_uri=http%3A%2F%2F127.0.0.1%3A" +
                port + "%2Fsso-callback&scope=api%20offline_access&state=" + state +
                "&code_challenge=" + pkce_challenge(verifier) + "&code_challenge_method=S256&domainHint=minha-empresa");

  auto code = w.run(std::move(*pending));
  ASSERT_TRUE(code) << code.error().message();
  EXPECT_EQ(*code, "codigo+1/x");  // exactly as the form carried it
  const HttpExchange page = w.browser.callback_answer();
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<h2>Pronto!</h2>"), std::string::npos);
  EXPECT_NE(page.head.find("Cache-Control: no-store"), std::string::npos);
  EXPECT_NE(page.head.find("Connection: close"), std::string::npos);

  auto token = exchange_sso_code(w.client(), *code, redirect, verifier, "dev-1", "Computador");
  ASSERT_TRUE(token);
  EXPECT_EQ(token->access_token, "at-1");
  EXPECT_EQ(token->key, "2.k|e|y");
  EXPECT_EQ(w.idp.codes_redeemed(), 1);
  const auto sent = w.server.requests_to("POST", "/identity/connect/token");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FALSE(sent[0].has_header("Authorization"));
  EXPECT_FALSE(sent[0].has_header("X-Tenant-Slug"));
  EXPECT_EQ(sent[0].body, "grant_type=authorization_code&code=codigo%2B1%2Fx&redirect_uri=http%3A%2F%2F127.0.0.1%3A" +
                              port + "%2Fsso-callback&code_verifier=" + verifier +
                              "&client_id=tessary-desktop&scope=api+offline_access&deviceType=6"
                              "&deviceIdentifier=dev-1&deviceName=Computador");

  // A second login makes new secrets.
  auto again = begin_sso(w.server.base_url(), "minha-empresa");
  ASSERT_TRUE(again);
  EXPECT_NE(again->state, state);
  EXPECT_NE(std::string(again->code_verifier.view()), verifier);
}

TEST(SsoFlow, StrayRequestsAreAnsweredAndTheLoginWaitsForItsOwnCallback) {
  SsoWorld w;
  struct Stray {
    const char* name;
    std::string method;
    std::string target;
    std::string host;  // empty: the listener's own
    std::string body;
    std::string type = "application/x-www-form-urlencoded";
    int status;
  };
  std::vector<HttpExchange> answers;
  std::vector<Stray> strays;
  w.browser.before_callback([&](const AuthorizeQuery& q) {
    const std::string good_state = "state=" + test::form_escape(q.state);
    std::string wrong = q.state;
    wrong.back() = wrong.back() == 'A' ? 'B' : 'A';
    strays = {
        {"favicon", "GET", "/favicon.ico", "", "", "", 404},
        {"another path", "POST", "/callback", "", "code=x&" + good_state, "application/x-www-form-urlencoded", 404},
        {"wrong state", "POST", "/sso-callback", "", "code=x&state=" + wrong, "application/x-www-form-urlencoded", 400},
        {"no state", "POST", "/sso-callback", "", "code=x", "application/x-www-form-urlencoded", 400},
        {"empty form", "POST", "/sso-callback", "", "", "application/x-www-form-urlencoded", 400},
        {"repeated code", "POST", "/sso-callback", "", "code=x&code=y&" + good_state,
         "application/x-www-form-urlencoded", 400},
        {"json", "POST", "/sso-callback", "", "{}", "application/json", 415},
        {"get", "GET", "/sso-callback", "", "", "", 405},
        {"query with wrong state", "GET", "/sso-callback?code=x&state=" + wrong, "", "", "", 400},
        {"host localhost", "POST", "/sso-callback", "localhost:" + std::to_string(q.callback_port),
         "code=x&" + good_state, "application/x-www-form-urlencoded", 400},
        {"rebound name", "POST", "/sso-callback", "attacker.example:" + std::to_string(q.callback_port),
         "code=x&" + good_state, "application/x-www-form-urlencoded", 400},
        {"other port", "POST", "/sso-callback", "127.0.0.1:1", "code=x&" + good_state,
         "application/x-www-form-urlencoded", 400},
    };
    for (const auto& s : strays) {
      answers.push_back(
          loopback_request(q.callback_port, s.method, s.target, s.host.empty() ? host_of(q) : s.host, s.body, s.type));
    }
  });
  auto pending = begin_sso(w.server.base_url(), "minha-empresa");
  ASSERT_TRUE(pending);
  auto code = w.run(std::move(*pending));
  ASSERT_TRUE(code) << code.error().message();
  EXPECT_EQ(*code, "codigo+1/x");
  ASSERT_EQ(answers.size(), strays.size());
  for (std::size_t i = 0; i < strays.size(); ++i) {
    EXPECT_TRUE(answers[i].answered) << strays[i].name;
    EXPECT_EQ(answers[i].status, strays[i].status) << strays[i].name;
  }
  EXPECT_EQ(w.browser.callback_answer().status, 200);
}

TEST(SsoFlow, OwnCallbacksThatSayNoEndTheLoginWithTheirReason) {
  struct Case {
    const char* name;
    std::function<std::string(const AuthorizeQuery&)> body;  // empty text: a GET with the login in the query
    std::string query;
    SsoError expected;
    int status;
  };
  const auto state_of = [](const AuthorizeQuery& q) { return "&state=" + test::form_escape(q.state); };
  const std::string long_text(400, 'x');
  const Case cases[] = {
      {"refusal with description",
       [&](const AuthorizeQuery& q) {
         return "error=access_denied&error_description=Sem%0Aacesso+" + long_text + state_of(q);
       },
       "", SsoError{SsoError::Kind::Provider, "Semacesso " + std::string(290, 'x')}, 200},
      {"refusal without description",
       [&](const AuthorizeQuery& q) { return "error=access_denied&error_description=%01" + state_of(q); }, "",
       SsoError{SsoError::Kind::Provider, "access_denied"}, 200},
      {"no code", [&](const AuthorizeQuery& q) { return state_of(q).substr(1); }, "",
       SsoError{SsoError::Kind::Provider, "resposta sem código"}, 200},
      {"login in the address", nullptr, "code=abc", SsoError{SsoError::Kind::CodeInAddress, {}}, 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SsoWorld w;
    w.browser.follow(false);
    HttpExchange answer;
    w.browser.before_callback([&](const AuthorizeQuery& q) {
      if (c.body) {
        answer = loopback_request(q.callback_port, "POST", "/sso-callback", host_of(q), c.body(q));
      } else {
        answer = loopback_request(q.callback_port, "GET", "/sso-callback?" + c.query + state_of(q), host_of(q));
      }
    });
    auto pending = begin_sso(w.server.base_url(), "minha-empresa");
    ASSERT_TRUE(pending);
    auto outcome = w.run(std::move(*pending));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), c.expected);
    EXPECT_EQ(answer.status, c.status);
  }
}

TEST(SsoFlow, NoCallbackTimesOutOnTheWaitsClockAndFreesThePort) {
  SsoWorld w;
  auto pending = begin_sso(w.server.base_url(), "minha-empresa");
  ASSERT_TRUE(pending);
  const auto port = pending->listener.port();
  const std::string host = "127.0.0.1:" + std::to_string(port);
  auto waiting = std::async(std::launch::async, [&, p = std::move(*pending)]() mutable {
    return wait_for_sso_code(std::move(p), w.options());
  });
  // An answered request shows the wait is running, its deadline fixed.
  EXPECT_EQ(loopback_request(port, "GET", "/favicon.ico", host).status, 404);
  w.clock.advance(299);
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(150)), std::future_status::timeout);
  w.clock.advance(1);
  auto outcome = waiting.get();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind, SsoError::Kind::Timeout);
  EXPECT_EQ(outcome.error().message(), "o login pelo SSO não terminou a tempo — tente de novo");
  EXPECT_FALSE(loopback_request(port, "GET", "/sso-callback", host).answered);
}

// The steady clock has no timers of its own to offer: a steady timer ends the wait.
TEST(SsoFlow, OnTheSteadyClockTheWaitTimesOutOnASteadyTimer) {
  SsoWorld w;
  auto pending = begin_sso(w.server.base_url(), "minha-empresa");
  ASSERT_TRUE(pending);
  const auto port = pending->listener.port();
  SsoWaitOptions options;
  options.timeout = std::chrono::milliseconds(30);
  auto outcome = wait_for_sso_code(std::move(*pending), options);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind, SsoError::Kind::Timeout);
  EXPECT_FALSE(loopback_request(port, "GET", "/sso-callback", "127.0.0.1:" + std::to_string(port)).answered);
}

TEST(SsoFlow, ACancelEndsTheWaitAndACallbackAfterItFindsNoListener) {
  SsoWorld w;
  std::atomic<bool> cancel{false};
  w.browser.before_callback([&](const AuthorizeQuery&) { cancel = true; });
  w.browser.follow(false);
  auto pending = begin_sso(w.server.base_url(), "minha-empresa");
  ASSERT_TRUE(pending);
  const auto port = pending->listener.port();
  EXPECT_TRUE(w.browser.opener()(pending->authorize_address));
  auto options = w.options();
  options.cancelled = [&] { return cancel.load(); };
  auto outcome = wait_for_sso_code(std::move(*pending), options);
  w.browser.join();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind, SsoError::Kind::Cancelled);
  EXPECT_FALSE(loopback_request(port, "GET", "/sso-callback", "127.0.0.1:" + std::to_string(port)).answered);
}

TEST(SsoFlow, ASilentConnectionIsClosedWithoutAnswerAndTheLoginGoesOn) {
  SsoWorld w;
  HttpExchange silent;
  HttpExchange oversized;
  HttpExchange unsized;
  w.browser.before_callback([&](const AuthorizeQuery& q) {
    silent = test::raw_http(q.callback_port, "");
    oversized = test::raw_http(
        q.callback_port, "POST /sso-callback HTTP/1.1\r\nHost: " + host_of(q) + "\r\nContent-Length: 16385\r\n\r\n");
    unsized = test::raw_http(q.callback_port, "POST /sso-callback HTTP/1.1\r\nHost: " + host_of(q) + "\r\n\r\n");
  });
  auto pending = begin_sso(w.server.base_url(), "minha-empresa");
  ASSERT_TRUE(pending);
  EXPECT_TRUE(w.browser.opener()(pending->authorize_address));
  auto options = w.options();
  options.read_limit = std::chrono::milliseconds(200);
  auto code = wait_for_sso_code(std::move(*pending), options);
  w.browser.join();
  ASSERT_TRUE(code);
  EXPECT_FALSE(silent.answered);
  EXPECT_EQ(oversized.status, 413);
  EXPECT_EQ(unsized.status, 411);
}

TEST(SsoFlow, ConnectionsBeyondSixteenAreClosedWithoutAnswer) {
  SsoWorld w;
  w.browser.follow(false);
  HttpExchange seventeenth;
  HttpExchange own;
  w.browser.before_callback([&](const AuthorizeQuery& q) {
    boost::asio::io_context io;
    std::vector<boost::asio::ip::tcp::socket> busy;
    for (int i = 0; i < 16; ++i) {
      busy.emplace_back(io);
      busy.back().connect({boost::asio::ip::address_v4::loopback(), q.callback_port});
      // A byte of a request that never ends keeps its handler busy.
      boost::asio::write(busy.back(), boost::asio::buffer("P", 1));
    }
    // Answered only once all sixteen are being served.
    seventeenth = loopback_request(q.callback_port, "GET", "/favicon.ico", host_of(q));
    busy.clear();
    const std::string body = "code=abc&state=" + test::form_escape(q.state);
    for (int attempt = 0; attempt < 200 && !own.answered; ++attempt) {
      own = loopback_request(q.callback_port, "POST", "/sso-callback", host_of(q), body);
      if (!own.answered) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  auto pending = begin_sso(w.server.base_url(), "minha-empresa");
  ASSERT_TRUE(pending);
  auto code = w.run(std::move(*pending));
  EXPECT_FALSE(seventeenth.answered);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, "abc");
  EXPECT_EQ(own.status, 200);
}

TEST(SsoFlow, TheBrowserIsSentOnlyToHttpsOrToALoopbackServerOverHttp) {
  const struct {
    const char* address;
    bool allowed;
  } cases[] = {
      {"https://conta.exemplo.com.br/sso/authorize?x=1", true},
      {"HTTPS://conta.exemplo.com.br/sso/authorize", true},
      {"http://127.0.0.1:8080/sso/authorize", true},
      {"http://localhost:8080/sso/authorize", true},
      {"http://[::1]:8080/sso/authorize", true},
      {"http://localhost.example.org/sso/authorize", false},
      {"http://127.0.0.1.example.org/sso/authorize", false},
      {"http://conta.exemplo.com.br/sso/authorize", false},
      {"http://10.0.0.5/sso/authorize", false},
      {"https://user:senha@conta.exemplo.com.br/sso/authorize", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"https:///sso/authorize", false},
      {" https://conta.exemplo.com.br/sso/authorize", false},
      {"conta.exemplo.com.br/sso/authorize", false},
  };
  for (const auto& c : cases) EXPECT_EQ(sso_address_allowed(c.address), c.allowed) << c.address;

  auto refused = begin_sso("http://localhost.example.org", "minha-empresa");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, SsoError::Kind::BadAddress);
  EXPECT_EQ(refused.error().message(), "Endereço de SSO inválido");
}

TEST(SsoFlow, WorkspaceAndEncodingRules) {
  EXPECT_EQ(check_sso_workspace("  minha-empresa \t"), "minha-empresa");
  EXPECT_EQ(check_sso_workspace(std::string(100, 'a')), std::string(100, 'a'));
  for (const std::string& bad :
       std::vector<std::string>{"", "   ", "minha_empresa", "minha.empresa", "açaí", std::string(101, 'a')}) {
    EXPECT_FALSE(check_sso_workspace(bad)) << bad;
  }
  EXPECT_EQ(percent_encode("http://a b/~x-y_z.w"), "http%3A%2F%2Fa%20b%2F~x-y_z.w");
  EXPECT_EQ(percent_encode("é"), "%C3%A9");
  // RFC 7636 appendix B.
  EXPECT_EQ(pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  auto random = random_urlsafe(16);
  ASSERT_TRUE(random);
  EXPECT_EQ(random->size(), 22u);
}

TEST(SsoCallbackForms, DecodingAndCleaning) {
  EXPECT_EQ(decode_form_component("a+b%2Bc%2fd"), "a b+c/d");
  EXPECT_EQ(decode_form_component("100%"), "100%");
  EXPECT_EQ(decode_form_component("%zz%4"), "%zz%4");
  EXPECT_EQ(decode_form_component("%FFok"), "\xEF\xBF\xBDok");
  auto form = parse_form("a=1&&b&c=%3D");
  ASSERT_TRUE(form);
  ASSERT_EQ(form->size(), 3u);
  EXPECT_EQ((*form)[1], (std::pair<std::string, std::string>{"b", ""}));
  EXPECT_EQ((*form)[2].second, "=");
  EXPECT_FALSE(parse_form("a=1&a=2"));
  EXPECT_FALSE(parse_form("a=1&%61=2"));
  EXPECT_TRUE(is_form_content_type("application/x-www-form-urlencoded; charset=utf-8"));
  EXPECT_FALSE(is_form_content_type("multipart/form-data"));
  EXPECT_EQ(clean_provider_text("  a\x01"
                                "b\xC2\x85"
                                "c  "),
            "abc");
}

TEST(SsoFlow, TheTokenEndpointsRefusalIsALoginError) {
  SsoWorld w;
  w.server.on("POST", "/identity/connect/token", test::Reply::json(400, {{"error", "sso_required"}}));
  auto refused = exchange_sso_code(w.client(), "c", "http://127.0.0.1:1/sso-callback", "v", "d", "n");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is<api::SsoRequired>());
  w.server.on("POST", "/identity/connect/token", test::Reply::text(200, "<html>", "text/html"));
  auto garbled = exchange_sso_code(w.client(), "c", "http://127.0.0.1:1/sso-callback", "v", "d", "n");
  ASSERT_FALSE(garbled);
  EXPECT_TRUE(garbled.error().is<api::ApiError>());
}

}  // namespace
}  // namespace tessary::clients::sso_flow_test
