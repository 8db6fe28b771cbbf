/*
 * Pins what the UI test host admits and refuses: calls, sockets and asset requests, its content
 * policy, its token and its data folder. Requests are checked against one fixed identity, and the
 * call table changes one header at a time from an accepted request, so the expected Refusal shows
 * which header was judged. Calls and sockets read the token from different headers; assets need no
 * token and may come without an origin.
 */
#include "tests/ui_host/request_checks.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "app/assets/manifest.h"
#include "tests/support/temp_dir.h"

namespace tessary::test_host {
namespace {

// The token is spelled out because kToken is defined later and would not be constructed yet; the
// two must stay equal or the accepted cases fail.
const HostIdentity kId{4321, std::string(64, 'a')};
const std::string kToken(64, 'a');

// The header values are views, so they must point at literals or namespace-scope strings. An
// absent header is nullopt, which is a different case from an empty one.
struct CallCase {
  const char* what;
  std::optional<std::string_view> host;
  std::optional<std::string_view> origin;
  std::optional<std::string_view> token;
  Refusal want;
};

class CallChecks : public ::testing::TestWithParam<CallCase> {};

TEST_P(CallChecks, AdmitsOnlyTheExactHostOriginAndToken) {
  const auto& c = GetParam();
  EXPECT_EQ(check_call_request(kId, {c.host, c.origin, c.token, std::nullopt}), c.want) << c.what;
}

// Lengths are 65, 63 and 64. As the token is one repeated letter, dropping its first character
// also leaves a true prefix, so a comparison that stops at the shorter text would show up, and
// kOther catches one that looks at length alone.
const std::string kLonger = kToken + "a";
const std::string kShorter = kToken.substr(1);
const std::string kOther = std::string(63, 'a') + "b";

// Host and origin must match as whole text: localhost is refused even with the right port, and a
// trailing slash or https is enough to make the origin wrong.
INSTANTIATE_TEST_SUITE_P(
    Cases, CallChecks,
    ::testing::Values(
        CallCase{"all right", "127.0.0.1:4321", "http://127.0.0.1:4321", kToken, Refusal::none},
        CallCase{"no host", std::nullopt, "http://127.0.0.1:4321", kToken, Refusal::wrong_host},
        CallCase{"localhost name", "localhost:4321", "http://127.0.0.1:4321", kToken, Refusal::wrong_host},
        CallCase{"rebound name", "evil.example:4321", "http://127.0.0.1:4321", kToken, Refusal::wrong_host},
        CallCase{"other port", "127.0.0.1:4322", "http://127.0.0.1:4321", kToken, Refusal::wrong_host},
        CallCase{"no port", "127.0.0.1", "http://127.0.0.1:4321", kToken, Refusal::wrong_host},
        CallCase{"no origin", "127.0.0.1:4321", std::nullopt, kToken, Refusal::wrong_origin},
        CallCase{"opaque origin", "127.0.0.1:4321", "null", kToken, Refusal::wrong_origin},
        CallCase{"https origin", "127.0.0.1:4321", "https://127.0.0.1:4321", kToken, Refusal::wrong_origin},
        CallCase{"other site", "127.0.0.1:4321", "http://evil.example", kToken, Refusal::wrong_origin},
        CallCase{"origin with slash", "127.0.0.1:4321", "http://127.0.0.1:4321/", kToken, Refusal::wrong_origin},
        CallCase{"no token", "127.0.0.1:4321", "http://127.0.0.1:4321", std::nullopt, Refusal::wrong_token},
        CallCase{"empty token", "127.0.0.1:4321", "http://127.0.0.1:4321", "", Refusal::wrong_token},
        CallCase{"token plus one", "127.0.0.1:4321", "http://127.0.0.1:4321", kLonger, Refusal::wrong_token},
        CallCase{"token prefix", "127.0.0.1:4321", "http://127.0.0.1:4321", kShorter, Refusal::wrong_token},
        CallCase{"last digit off", "127.0.0.1:4321", "http://127.0.0.1:4321", kOther, Refusal::wrong_token}));

TEST(SocketChecks, TakeTheTokenOnlyAsAnOfferedSubprotocol) {
  const RequestHeaders base{"127.0.0.1:4321", "http://127.0.0.1:4321", std::nullopt, std::nullopt};
  // Each call starts from a fresh copy of base, so no header carries over. The views may point at
  // a temporary built in the argument, since the check is finished before that expression ends.
  auto with = [&](std::optional<std::string_view> protocols, std::optional<std::string_view> header = std::nullopt) {
    auto h = base;
    h.protocols = protocols;
    h.token = header;
    return check_socket_request(kId, h);
  };
  const std::string offered = "tessary-events, tessary-token." + kToken;
  EXPECT_EQ(with(offered), Refusal::none);
  // Neither the order of the offers nor the blank after the comma matters.
  EXPECT_EQ(with("tessary-token." + kToken + ",tessary-events"), Refusal::none);
  EXPECT_EQ(with("tessary-events"), Refusal::wrong_token);
  EXPECT_EQ(with("tessary-events, tessary-token." + kOther), Refusal::wrong_token);
  EXPECT_EQ(with("tessary-events, " + kToken), Refusal::wrong_token);  // the bare token is no offer
  EXPECT_EQ(with(std::nullopt, kToken), Refusal::wrong_token);         // the call header does not count here
  // Keeps the valid token offer, so the origin alone can cause the refusal.
  auto foreign = base;
  foreign.origin = "http://localhost:4321";
  foreign.protocols = offered;
  EXPECT_EQ(check_socket_request(kId, foreign), Refusal::wrong_origin);
}

TEST(AssetChecks, NeedTheExactHostAndAtMostOurOrigin) {
  // Browsers leave Origin out of plain navigations, so its absence is accepted here, while a
  // foreign one is still refused.
  EXPECT_EQ(check_asset_request(kId, {"127.0.0.1:4321", std::nullopt, std::nullopt, std::nullopt}), Refusal::none);
  EXPECT_EQ(check_asset_request(kId, {"127.0.0.1:4321", "http://127.0.0.1:4321", std::nullopt, std::nullopt}),
            Refusal::none);
  EXPECT_EQ(check_asset_request(kId, {"localhost:4321", std::nullopt, std::nullopt, std::nullopt}),
            Refusal::wrong_host);
  EXPECT_EQ(check_asset_request(kId, {"127.0.0.1:4321", "http://evil.example", std::nullopt, std::nullopt}),
            Refusal::wrong_origin);
}

TEST(HostPolicy, NarrowsOnlyConnectSrcOfTheProductionPolicy) {
  const std::string production(app::content_security_policy());
  const auto policy = host_policy(production, 4321);
  const auto cut = production.find("; connect-src ");
  ASSERT_NE(cut, std::string::npos);
  // This also requires connect-src to be the last directive in production: the expected text ends
  // with the new one, so a directive added after it would fail here.
  EXPECT_EQ(policy, production.substr(0, cut) + "; connect-src http://127.0.0.1:4321 ws://127.0.0.1:4321");
  EXPECT_EQ(policy.find("ipc"), std::string::npos);
  // A policy without the directive gets it, still limited to this origin.
  EXPECT_EQ(host_policy("default-src 'self'", 9),
            "default-src 'self'; connect-src http://127.0.0.1:9 ws://127.0.0.1:9");
}

TEST(Tokens, AreFreshLongAndCheckedForShape) {
  const auto a = make_token();
  const auto b = make_token();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_NE(a, b);
  EXPECT_TRUE(acceptable_token(a));
  EXPECT_FALSE(acceptable_token(a.substr(1)));
  // The length is right, so the refusal comes from the g, the first letter past the hexadecimal
  // digits.
  EXPECT_FALSE(acceptable_token(std::string(63, 'a') + "g"));
  EXPECT_FALSE(acceptable_token(""));
}

TEST(DataDir, MustBeAFreshEmptyTemporaryFolderOfOurs) {
  test::TempDir fresh;
  EXPECT_EQ(data_dir_problem(fresh.path()), std::nullopt);

  test::TempDir used;
  // The unnamed stream closes at the end of the statement, so the file exists before the folder is
  // checked.
  std::ofstream(used.path() / "config.json") << "{}";
  EXPECT_NE(data_dir_problem(used.path()), std::nullopt);

  test::TempDir holder;
  // Empty and newly made, so only its place one level too deep can be the problem.
  const auto nested = holder.path() / "inner";
  std::filesystem::create_directory(nested);
  EXPECT_NE(data_dir_problem(nested), std::nullopt) << "only folders made directly in the temporary folder";

  // The link sits directly in the temporary folder and leads to the folder accepted above, which
  // leaves being a link as the reason for refusal. It lies outside both TempDir folders, so it is
  // removed by hand below; remove takes the link and not its target.
  const auto link = holder.path().parent_path() / (holder.path().filename().string() + "-link");
  std::filesystem::create_directory_symlink(fresh.path(), link);
  EXPECT_NE(data_dir_problem(link), std::nullopt);
  std::filesystem::remove(link);

  EXPECT_NE(data_dir_problem(std::filesystem::path("relative-dir")), std::nullopt);
  EXPECT_NE(data_dir_problem(std::filesystem::current_path().root_path()), std::nullopt);
  EXPECT_NE(data_dir_problem(fresh.path() / "missing"), std::nullopt);
}

}  // namespace
}  // namespace tessary::test_host
