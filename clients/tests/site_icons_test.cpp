#include "clients/site_icons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/account_server.h"
#include "tests/support/temp_dir.h"

namespace tessary::clients::icon_tests {
namespace {

namespace fs = std::filesystem;
using std::chrono::hours;
using Kind = IconOutcome::Kind;

// An answer with the given body and, when set, Content-Type.
tessary::test::Reply answer(unsigned status, std::optional<std::string> content_type, std::string body) {
  tessary::test::Reply reply;
  reply.status = status;
  if (content_type) reply.headers.emplace_back("Content-Type", std::move(*content_type));
  reply.body = std::move(body);
  return reply;
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(IconHosts, NormalisesMergesSortsAndKeepsTheFirstHundred) {
  const std::vector<std::string> given = {" Example.COM ", "example.com", "\tB.example\n", "a.example", "ÉX.com"};
  EXPECT_EQ(normalize_icon_hosts(given), (std::vector<std::string>{"a.example", "b.example", "example.com", "Éx.com"}));

  std::vector<std::string> many;
  for (int i = 0; i < 150; ++i) many.push_back("h" + std::to_string(i) + ".example");
  std::vector<std::string> expected = many;
  std::ranges::sort(expected);
  expected.resize(100);
  const auto kept = normalize_icon_hosts(many);
  EXPECT_EQ(kept, expected);
  // Byte order, not number order: h99 sorts after h100..h149.
  EXPECT_EQ(kept.front(), "h0.example");
  EXPECT_TRUE(std::ranges::find(kept, "h149.example") != kept.end());
  EXPECT_TRUE(std::ranges::find(kept, "h99.example") == kept.end());
}

TEST(IconHosts, ValidityRules) {
  struct Case {
    std::string host;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"example.com", true},
      {"1.2.3.example", true},
      {"x-1.9", true},
      {"xn--bcher-kva.example", true},
      {"a--b.example", true},
      {"a..b.example", true},
      {"-.1", true},
      {std::string(249, 'a') + ".com", true},  // 253 bytes
      {"192.168.0.1", false},
      {"1.2", false},
      {"localhost", false},
      {".example.com", false},
      {"example.com.", false},
      {"exa_mple.com", false},
      {"Example.com", false},
      {"bücher.example", false},
      {"exa mple.com", false},
      {std::string(250, 'a') + ".com", false},  // 254 bytes
      {"", false},
      {".", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_icon_host(c.host), c.valid) << c.host;
}

TEST(IconCache, EntryNameIsTheLowerHexHmacOfTheHost) {
  const fs::path folder = "/cache";
  // RFC 4231 test case 2.
  EXPECT_EQ(icon_cache_path(folder, bytes_of("Jefe"), "what do ya want for nothing?"),
            folder / "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843.txt");

  const std::vector<std::uint8_t> key(32, 7), other(32, 8);
  const auto name = icon_cache_path(folder, key, "example.com").filename().string();
  EXPECT_TRUE(std::regex_match(name, std::regex("[0-9a-f]{64}\\.txt"))) << name;
  EXPECT_NE(icon_cache_path(folder, other, "example.com"), icon_cache_path(folder, key, "example.com"));
  EXPECT_NE(icon_cache_path(folder, key, "example.org"), icon_cache_path(folder, key, "example.com"));
}

class IconCacheAges : public ::testing::Test {
 protected:
  const std::vector<std::uint8_t> key = std::vector<std::uint8_t>(32, 0x42);
  const std::chrono::system_clock::time_point now =
      std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
  tessary::test::TempDir dir;
  fs::path folder() const { return dir.path() / "icones"; }

  // Writes the entry and dates it `age` before the clock's now.
  void entry(std::string_view host, std::string_view content, std::chrono::seconds age) {
    write_icon_cache(folder(), key, host, content);
    fs::last_write_time(icon_cache_path(folder(), key, host), std::chrono::file_clock::from_sys(now - age));
  }
};

TEST_F(IconCacheAges, IconsLastSevenDaysAbsencesOneDay) {
  struct Case {
    std::string content;
    std::chrono::seconds age;
    bool current;
  };
  const std::string icon = "data:image/png;base64,AAAA";
  const std::vector<Case> cases = {
      {icon, hours(6 * 24), true},    {icon, hours(7 * 24) - std::chrono::seconds(1), true},
      {icon, hours(7 * 24), false},   {icon, hours(8 * 24), false},
      {icon, -hours(24 * 365), true},  // written in the future
      {"", hours(23), true},          {"", hours(24), false},
      {"", hours(25), false},         {"", -hours(1), true},
  };
  for (const auto& c : cases) {
    entry("example.com", c.content, c.age);
    auto got = read_icon_cache(folder(), key, "example.com", now);
    SCOPED_TRACE(c.content + " " + std::to_string(c.age.count()));
    ASSERT_EQ(got.has_value(), c.current);
    if (c.current) {
      EXPECT_EQ(got->has_value(), !c.content.empty());
      if (!c.content.empty()) {
        EXPECT_EQ(**got, c.content);
      }
    }
  }
}

TEST_F(IconCacheAges, MissingForeignKeyOrNonUtf8EntriesAreNotAnswers) {
  EXPECT_FALSE(read_icon_cache(folder(), key, "example.com", now));
  entry("example.com", "data:image/png;base64,AAAA", hours(1));
  EXPECT_FALSE(read_icon_cache(folder(), std::vector<std::uint8_t>(32, 1), "example.com", now));
  entry("bad.example", "\xff\xfe", hours(1));
  EXPECT_FALSE(read_icon_cache(folder(), key, "bad.example", now));
  // A rewrite replaces the entry instead of appending.
  entry("example.com", "", hours(1));
  auto got = read_icon_cache(folder(), key, "example.com", now);
  ASSERT_TRUE(got);
  EXPECT_FALSE(got->has_value());
}

TEST(IconCache, WriteCreatesTheFolderAndIgnoresFailures) {
  tessary::test::TempDir dir;
  const std::vector<std::uint8_t> key(32, 3);
  const fs::path folder = dir.path() / "a" / "b" / "icones";
  write_icon_cache(folder, key, "example.com", "x");
  EXPECT_TRUE(fs::exists(icon_cache_path(folder, key, "example.com")));
  // A file where the folder should be: nothing written, nothing thrown.
  std::ofstream(dir.path() / "arquivo") << "x";
  write_icon_cache(dir.path() / "arquivo" / "icones", key, "example.com", "x");
  EXPECT_FALSE(fs::exists(dir.path() / "arquivo" / "icones"));
}

TEST(IconMediaType, TableOfContentTypes) {
  struct Case {
    std::optional<std::string> header;
    std::optional<std::string> used;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "image/png"},
      {"image/png", "image/png"},
      {" IMAGE/PNG ; charset=x", "image/png"},
      {"image/jpg; x=y", "image/jpeg"},
      {"image/jpeg", "image/jpeg"},
      {"image/gif", "image/gif"},
      {"image/webp", "image/webp"},
      {"image/svg+xml", "image/svg+xml"},
      {"image/x-icon", "image/x-icon"},
      {"image/ico", "image/x-icon"},
      {"image/vnd.microsoft.icon", "image/x-icon"},
      {"image/pngx", std::nullopt},
      {"text/html", std::nullopt},
      {"", std::nullopt},
      {";image/png", std::nullopt},
      {"image/png\x01", "image/png"},  // not visible ASCII: the default
      {"imagem/\xc3\xa9", "image/png"},
  };
  for (const auto& c : cases) {
    auto got = icon_media_type(c.header);
    EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, c.used) << c.header.value_or("(none)");
  }
}

class IconFetch : public ::testing::Test {
 protected:
  tessary::test::AccountServer server{tessary::test::AccountServerOptions{.tls = false}};
  std::shared_ptr<const api::HttpClient> client = *make_icon_client("TessaryDesktop/9.9");

  IconOutcome fetch(tessary::test::Reply reply, std::string_view host = "example.com") {
    server.on("POST", "/icons", std::move(reply));
    return fetch_icon(client, server.base_url(), host);
  }
};

TEST_F(IconFetch, SendsThePlainHostAndNoCredentials) {
  auto got = fetch(answer(200, "image/png", "ab"));
  EXPECT_EQ(got, IconOutcome::icon("data:image/png;base64,YWI="));
  auto sent = server.requests_to("POST", "/icons");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(sent[0].body), (nlohmann::json{{"host", "example.com"}}));
  EXPECT_EQ(sent[0].header("Accept"), "image/*");
  EXPECT_EQ(sent[0].header("User-Agent"), "TessaryDesktop/9.9");
  EXPECT_FALSE(sent[0].has_header("Authorization"));
  EXPECT_FALSE(sent[0].has_header("X-Tenant-ID"));
  EXPECT_FALSE(sent[0].has_header("X-Tenant-Slug"));
}

TEST_F(IconFetch, TrailingSlashesOfTheBaseGiveOneSlash) {
  server.on("POST", "/icons", answer(200, std::nullopt, "x"));
  EXPECT_EQ(fetch_icon(client, server.base_url() + "//", "example.com").kind, Kind::Icon);
  ASSERT_EQ(server.request_count(), 1u);
  EXPECT_EQ(server.requests()[0].target, "/icons");
}

TEST_F(IconFetch, StatusesAndBodies) {
  struct Case {
    std::string name;
    tessary::test::Reply reply;
    IconOutcome expected;
  };
  const std::string max(kMaxIconBytes, 'i');
  std::string max_base64;
  for (std::size_t i = 0; i < kMaxIconBytes / 3; ++i) max_base64 += "aWlp";  // "iii"
  max_base64 += "aQ==";                                                      // the last "i"
  std::vector<Case> cases;
  cases.push_back({"400", tessary::test::Reply::empty(400), IconOutcome::no_icon()});
  cases.push_back({"404", tessary::test::Reply::text(404, "nada"), IconOutcome::no_icon()});
  cases.push_back({"500", tessary::test::Reply::empty(500), IconOutcome::failed()});
  cases.push_back({"403", tessary::test::Reply::empty(403), IconOutcome::failed()});
  cases.push_back({"302", answer(302, std::nullopt, ""), IconOutcome::failed()});
  cases.push_back({"dropped", tessary::test::Reply::dropped(), IconOutcome::failed()});
  cases.push_back({"empty 200", answer(200, "image/png", ""), IconOutcome::no_icon()});
  cases.push_back({"html", tessary::test::Reply::text(200, "<html>", "text/html"), IconOutcome::no_icon()});
  cases.push_back({"jpg", answer(200, "image/jpg; x=y", "abc"), IconOutcome::icon("data:image/jpeg;base64,YWJj")});
  cases.push_back({"no type", answer(200, std::nullopt, "abcd"), IconOutcome::icon("data:image/png;base64,YWJjZA==")});
  cases.push_back({"largest", answer(200, "image/png", max), IconOutcome::icon("data:image/png;base64," + max_base64)});
  cases.push_back({"one byte over", answer(200, "image/png", max + "i"), IconOutcome::no_icon()});
  tessary::test::Reply chunked = answer(200, "image/png", max + "i");
  chunked.chunked = true;
  cases.push_back({"one byte over, chunked", chunked, IconOutcome::no_icon()});
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = fetch(std::move(c.reply));
    EXPECT_EQ(got.kind, c.expected.kind);
    // (Compared apart: the largest address is too long to print.)
    EXPECT_TRUE(got.data_address == c.expected.data_address);
  }
}

TEST_F(IconFetch, RefusedAddressesAndHostsSendNothing) {
  server.on("POST", "/icons", answer(200, std::nullopt, "x"));
  EXPECT_EQ(fetch_icon(client, "http://example.com", "example.com"), IconOutcome::failed());
  EXPECT_EQ(fetch_icon(client, "", "example.com"), IconOutcome::failed());
  EXPECT_EQ(fetch_icon(client, "nem uma url", "example.com"), IconOutcome::failed());
  EXPECT_EQ(fetch_icon(client, server.base_url(), "192.168.0.1"), IconOutcome::no_icon());
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(IconFetch, BatchAnswersEveryHostOnce) {
  server.on("POST", "/icons", [](const tessary::test::RecordedRequest& r) {
    const std::string host = nlohmann::json::parse(r.body).at("host");
    if (host.starts_with("none")) return tessary::test::Reply::empty(404);
    return answer(200, "image/gif", host);
  });
  std::vector<std::string> hosts;
  for (int i = 0; i < 10; ++i) hosts.push_back("site" + std::to_string(i) + ".example");
  hosts.push_back("none.example");
  hosts.push_back("10.0.0.1");
  const auto results = fetch_icon_batch(server.base_url(), hosts, "TessaryDesktop/9.9");
  ASSERT_EQ(results.size(), hosts.size());
  std::set<std::string> seen;
  for (const auto& [host, outcome] : results) {
    seen.insert(host);
    if (host == "none.example" || host == "10.0.0.1") {
      EXPECT_EQ(outcome, IconOutcome::no_icon()) << host;
    } else {
      EXPECT_EQ(outcome.kind, Kind::Icon) << host;
      EXPECT_TRUE(outcome.data_address.starts_with("data:image/gif;base64,")) << host;
    }
  }
  EXPECT_EQ(seen.size(), hosts.size());
  // The IPv4 address never left the machine.
  EXPECT_EQ(server.requests_to("POST", "/icons").size(), hosts.size() - 1);
}

}  // namespace
}  // namespace tessary::clients::icon_tests
