/*
 * Runs the site_icons command over a real data directory, with one server as the unlocked vault's
 * and one as the configured account server. make_state builds a state for a locked, local or
 * account vault; call sends a list of hosts and gives back the object of host to icon or null. The
 * tests then read the servers' request logs and the cache files to see which hosts were asked and
 * what was remembered. Cache files outlive a state, so a rebuilt state in the same test finds
 * them.
 */
#include "app/commands/items/site_icons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/platform/protect_key.h"
#include "app/platform/protected_data.h"
#include "app/tests/app_state_fixture.h"
#include "clients/site_icons.h"
#include "tests/support/account_server.h"
#include "tests/support/manual_clock.h"
#include "tests/support/temp_dir.h"

namespace tessary::app::icon_command_tests {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tessary::test::AccountServer;
using tessary::test::AccountServerOptions;
using tessary::test::RecordedRequest;
using tessary::test::Reply;

constexpr std::string_view kIcon = "data:image/png;base64,aWNvbg==";  // "icon"

// Answers an icon for every host, except 404 for hosts starting "none"
// and the status NNN for hosts starting "sNNN".
Reply icon_service(const RecordedRequest& request) {
  const std::string host = json::parse(request.body).at("host");
  Reply reply;
  if (host.starts_with("none")) {
    reply.status = 404;
  } else if (host.size() > 4 && host[0] == 's' && std::isdigit(static_cast<unsigned char>(host[1]))) {
    // "s404.example" gives "404" and so status 404. The size check above makes sure that three
    // characters follow the s.
    reply.status = static_cast<unsigned>(std::stoi(host.substr(1, 3)));
  } else {
    reply.headers.emplace_back("Content-Type", "image/png");
    reply.body = "icon";
  }
  return reply;
}

// Locked installs no session, Local one with sync off, Account one with sync on.
enum class Vault { Locked, Local, Account };

// A state over its own data directory whose icon requests may reach two
// servers: `profile_server` (the unlocked vault's) and `config_server`
// (the configured account server).
class SiteIconsCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // The key source and machine id are settings of the whole process, so TearDown resets them
    // after the state is gone.
    platform::set_protect_key_source(platform::key_file_source(keys.path() / "chave-protecao.bin"));
    platform::set_protect_machine_id(std::string("maquina-de-teste"));
    for (auto* server : {&profile_server, &config_server}) server->on("POST", "/icons", icon_service);
  }
  void TearDown() override {
    drop_state();
    platform::set_protect_key_source(nullptr);
    platform::set_protect_machine_id(std::nullopt);
  }

  void drop_state() {
    // The runtime is stopped first so that no job still runs while the state goes. The state was
    // built on *runtime and must be destroyed before it.
    if (runtime) runtime->shutdown();
    state.reset();
    runtime.reset();
  }

  AppState& make_state(Vault vault, bool show_icons = true) {
    drop_state();
    runtime = std::make_unique<Runtime>(1, 1);
    AppConfig config;
    config.show_icons = show_icons;
    config.account_server_url = config_server.base_url();
    state =
        std::make_unique<AppState>(dir.path(), std::move(config), *runtime, host, system_monotonic_clock(), wall_clock);
    if (vault != Vault::Locked) {
      store::Profile profile;
      profile.id = "p1";
      profile.email = "p1@exemplo.com";
      profile.sync_enabled = vault == Vault::Account;
      // The slash at the end makes the command cope with a base address that has one; the server
      // only knows /icons.
      profile.server_url = profile_server.base_url() + "/";
      state->install_session(vault::VaultSession::create(std::move(profile), *crypto::SymmetricKey::generate()));
    }
    return *state;
  }

  // A failed call is recorded as a test failure and gives null, on which a caller's at() then
  // throws.
  json call(const json& hosts) {
    commands::CommandArgs args("site_icons", json{{"hosts", hosts}});
    auto answer = ::tessary::app::commands::site_icons(state.get(), args);
    EXPECT_TRUE(answer) << (answer ? "" : answer.error().dump());
    return answer ? json::parse(*answer) : json();
  }

  fs::path icons() const { return dir.path() / "icones"; }
  std::size_t cache_entries() const {
    if (!fs::exists(icons())) return 0;
    // Entries end in .txt; the key file in the same folder doesn't and isn't counted.
    return static_cast<std::size_t>(std::ranges::count_if(
        fs::directory_iterator(icons()), [](const fs::directory_entry& e) { return e.path().extension() == ".txt"; }));
  }
  std::size_t asked(const AccountServer& server) const { return server.requests_to("POST", "/icons").size(); }

  // Members are destroyed in reverse order, so the directories and servers outlive the state that
  // uses them.
  tessary::test::TempDir keys, dir;
  AccountServer profile_server{AccountServerOptions{.tls = false}};
  AccountServer config_server{AccountServerOptions{.tls = false}};
  test::FakeHost host;
  std::unique_ptr<Runtime> runtime;
  std::shared_ptr<tessary::test::ManualClock> wall_clock = std::make_shared<tessary::test::ManualClock>();
  std::unique_ptr<AppState> state;
};

TEST_F(SiteIconsCommand, HostsAreNormalisedMergedAndCappedAtAHundred) {
  make_state(Vault::Account);
  EXPECT_EQ(call(json::array()), json::object());

  const json merged = call({" Example.COM ", "example.com", "exa_mple.com", "192.168.0.1"});
  // The two spellings of example.com share one trimmed, lower-case key. The underscore name and
  // the IP address get null without a request.
  EXPECT_EQ(merged, (json{{"192.168.0.1", nullptr}, {"exa_mple.com", nullptr}, {"example.com", kIcon}}));
  // Only the plausible host was asked, once.
  EXPECT_EQ(asked(profile_server), 1u);

  std::vector<std::string> many;
  for (int i = 0; i < 150; ++i) many.push_back("none" + std::to_string(i) + ".example");
  std::vector<std::string> first = many;
  std::ranges::sort(first);
  // The cap keeps the first hundred in text order, where none10 comes before none2; the other
  // fifty are missing from the answer rather than null.
  first.resize(100);
  const json capped = call(many);
  ASSERT_EQ(capped.size(), 100u);
  for (const auto& h : first) EXPECT_TRUE(capped.contains(h)) << h;
  // One request from the first call plus a hundred from this one.
  EXPECT_EQ(asked(profile_server), 101u);
}

TEST_F(SiteIconsCommand, IconsOffTouchesNeitherCacheNorNetwork) {
  make_state(Vault::Account, false);
  // The hosts still come back, each with null.
  EXPECT_EQ(call({"example.com", "b.example"}), (json{{"b.example", nullptr}, {"example.com", nullptr}}));
  EXPECT_FALSE(fs::exists(icons()));
  EXPECT_EQ(asked(profile_server) + asked(config_server), 0u);
}

TEST_F(SiteIconsCommand, OnlyAnAccountVaultAsksAndOnlyItsOwnServer) {
  struct Case {
    Vault vault;
    std::size_t profile_requests;
  };
  for (const Case c : {Case{Vault::Locked, 0}, Case{Vault::Local, 0}, Case{Vault::Account, 2}}) {
    SCOPED_TRACE(static_cast<int>(c.vault));
    // The servers last through all cases, so the count must start anew.
    profile_server.clear_requests();
    // Entries go, the key stays: the process keeps the key it loaded.
    if (fs::exists(icons())) {
      for (const auto& e : fs::directory_iterator(icons())) {
        if (e.path().extension() == ".txt") fs::remove(e.path());
      }
    }
    make_state(c.vault);
    // A current entry answers whoever is unlocked.
    if (auto key = platform::load_local_key_file(icons())) {
      clients::write_icon_cache(icons(), key->span(), "cached.example", kIcon);
    }
    // cached.example comes from the cache even for a locked vault, so an account vault sends two
    // requests. It then has three entries, the absence of none.example among them; the others keep
    // just the one written above.
    const json got = call({"cached.example", "example.com", "none.example"});
    EXPECT_EQ(got.at("cached.example"), kIcon);
    EXPECT_EQ(got.at("example.com"), c.profile_requests ? json(kIcon) : json());
    EXPECT_EQ(got.at("none.example"), nullptr);
    EXPECT_EQ(asked(profile_server), c.profile_requests);
    EXPECT_EQ(asked(config_server), 0u);
    // Without a request nothing new is recorded.
    EXPECT_EQ(cache_entries(), c.profile_requests ? 3u : 1u);
  }
}

TEST_F(SiteIconsCommand, AbsencesAreRememberedFailuresAskedAgain) {
  make_state(Vault::Account);
  struct Case {
    std::string host;
    json answer;
    bool remembered;
  };
  // 400 and 404 count as an absence to remember. 500 and 403 give null too but leave nothing
  // behind, so round 1 asks for them again.
  const std::vector<Case> cases = {
      {"example.com", kIcon, true},    {"none.example", nullptr, true},  {"s400.example", nullptr, true},
      {"s404.example", nullptr, true}, {"s500.example", nullptr, false}, {"s403.example", nullptr, false},
  };
  json hosts = json::array();
  for (const auto& c : cases) hosts.push_back(c.host);
  for (int round = 0; round < 2; ++round) {
    profile_server.clear_requests();
    const json got = call(hosts);
    std::vector<std::string> sent;
    // All requests share one path, so the host is taken from the body.
    for (const auto& r : profile_server.requests_to("POST", "/icons")) sent.push_back(json::parse(r.body).at("host"));
    for (const auto& c : cases) {
      SCOPED_TRACE(c.host + " round " + std::to_string(round));
      EXPECT_EQ(got.at(c.host), c.answer);
      const bool was_sent = std::ranges::find(sent, c.host) != sent.end();
      EXPECT_EQ(was_sent, round == 0 || !c.remembered);
    }
  }
}

TEST_F(SiteIconsCommand, EntryAgesFollowTheStateClock) {
  make_state(Vault::Account);
  call({"example.com", "none.example"});
  // Date both entries by the state's clock, not the computer's.
  auto key = platform::load_local_key_file(icons());
  ASSERT_TRUE(key);
  const auto date = [&](std::string_view host, std::chrono::hours age) {
    fs::last_write_time(clients::icon_cache_path(icons(), key->span(), host),
                        std::chrono::file_clock::from_sys(wall_clock->now() - age));
  };
  struct Case {
    std::chrono::hours icon_age, absence_age;
    std::size_t requests;
  };
  // An icon is still used at 6 days and not at 8, an absence at 23 hours and not at 25. One
  // request means that only the outdated entry was asked again.
  for (const Case c : {Case{std::chrono::hours(6 * 24), std::chrono::hours(23), 0},
                       Case{std::chrono::hours(8 * 24), std::chrono::hours(23), 1},
                       Case{std::chrono::hours(6 * 24), std::chrono::hours(25), 1}}) {
    // Both are dated anew each time, since a renewed entry gets a new file time.
    date("example.com", c.icon_age);
    date("none.example", c.absence_age);
    profile_server.clear_requests();
    EXPECT_EQ(call({"example.com", "none.example"}), (json{{"example.com", kIcon}, {"none.example", nullptr}}));
    EXPECT_EQ(asked(profile_server), c.requests) << c.icon_age.count() << " " << c.absence_age.count();
  }
}

TEST_F(SiteIconsCommand, CacheNamesKeepTheHostsHidden) {
  make_state(Vault::Account);
  call({"example.com", "none.example"});
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(icons())) names.push_back(e.path().filename().string());
  ASSERT_EQ(names.size(), 3u);
  EXPECT_TRUE(std::ranges::find(names, "chave.bin") != names.end());
  auto key = platform::load_local_key_file(icons());
  ASSERT_TRUE(key);
  for (const std::string host : {"example.com", "none.example"}) {
    const auto name = clients::icon_cache_path(icons(), key->span(), host).filename().string();
    EXPECT_TRUE(std::ranges::find(names, name) != names.end()) << host;
    // 64 characters and .txt for both hosts, though they differ in length.
    EXPECT_EQ(name.size(), 68u);
  }
  for (const auto& n : names) {
    EXPECT_EQ(n.find("example"), std::string::npos) << n;
    // The key file is checked by name only.
    if (n != "chave.bin") {
      std::ifstream in(icons() / n);
      const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      EXPECT_EQ(content.find("example"), std::string::npos) << n;
    }
  }
}

}  // namespace
}  // namespace tessary::app::icon_command_tests
