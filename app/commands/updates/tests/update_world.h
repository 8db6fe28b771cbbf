/*
 * Runs update commands against a local server and a recording installer instead of the real feed
 * and the system's package tools. UpdateWorld points the app state at the server, the signer's key
 * and the installer; a test then sets the feed's answer with offer or offer_signed, calls run, and
 * reads what the installer recorded. The package is served from the start, but the feed has no
 * answer until one is offered.
 */
#pragma once
// The updater's test world: an HTTPS release feed and package server, a
// minisign key the program trusts, and an installer that records what it is
// handed (and whether the vault was locked then).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/updates/update_commands.h"
#include "app/platform/package_installer.h"
#include "app/tests/app_state_fixture.h"
#include "crypto/base64.h"
#include "tests/support/account_server.h"
#include "tests/support/minisign_signer.h"

namespace tessary::app::update_test {

using nlohmann::json;
using tessary::test::MinisignSigner;
using tessary::test::Reply;

inline constexpr const char* kFeedPath = "/api/v1/desktop/releases/latest";
inline constexpr const char* kPackagePath = "/pacotes/tessary-1.0.5.deb";
inline constexpr char kPackageBytes[] = "!<arch>\ndebian-binary\x00\x01\xff pacote";
// The length is passed because the bytes contain a zero, at which a plain C string would end. The
// minus one drops the literal's own terminator.
inline const std::string kPackage(kPackageBytes, sizeof kPackageBytes - 1);

// Records what it was asked to install, and whether the vault was locked then.
class RecordingInstaller final : public platform::PackageInstaller {
 public:
  explicit RecordingInstaller(AppState& state) : state_(state) {}
  std::expected<void, std::string> install(const platform::OfferedPackage& offered) override {
    std::scoped_lock lock(mutex_);
    // Read during the call, because the updater deletes the file as soon as install returns.
    std::ifstream in(offered.file, std::ios::binary);
    installed.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    unlocked_during_install = state_.sessions().current() != nullptr;
    // Comes after the recording, so a test of a refused install can still see which bytes arrived.
    if (failure) return std::unexpected(*failure);
    return {};
  }
  std::vector<std::string> installed;
  bool unlocked_during_install = false;
  std::optional<std::string> failure;

 private:
  AppState& state_;
  std::mutex mutex_;
};

inline std::string base64_text(std::string_view text) {
  return crypto::base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

struct UpdateWorld {
  tessary::test::AccountServer server;
  MinisignSigner signer;
  app::test::AppWorld w;
  // Must stay declared after w: members are initialised in declaration order, and this one takes
  // w.state.
  std::shared_ptr<RecordingInstaller> installer = std::make_shared<RecordingInstaller>(w.state);

  UpdateWorld() {
    // The trailing slash makes the stripping in release_feed_address part of each run.
    EXPECT_TRUE(w.state.config().update([&](AppConfig& c) { c.release_server_url = server.base_url() + "/"; }));
    w.state.services().lock()->update = {
        .public_key = base64_text(signer.public_key_text()), .ca_file = server.ca_file(), .installer = installer};
    server.on("GET", kPackagePath, Reply::text(200, kPackage, "application/octet-stream"));
  }

  // A feed answer offering `version` whose package entry carries `signature`.
  json release(std::string version, const std::string& signature) const {
    // Both architectures get the same entry, so the tests find a package on either build. There is
    // no "mandatory" key, so a status made from this answer has it false.
    return {{"version", std::move(version)},
            {"notes", "Correções"},
            {"pub_date", "2026-12-01T00:00:00Z"},
            {"platforms",
             {{"linux-x86_64", {{"url", server.base_url() + kPackagePath}, {"signature", base64_text(signature)}}},
              {"linux-aarch64", {{"url", server.base_url() + kPackagePath}, {"signature", base64_text(signature)}}}}}};
  }
  void offer(json answer) { server.on("GET", kFeedPath, Reply::json(200, answer)); }
  // Signs exactly the bytes the server hands out; the options let a test vary the signature while
  // the package stays the same.
  void offer_signed(const MinisignSigner::Options& options = {}) {
    offer(release("1.0.5", signer.sign(kPackage, options)));
  }

  // Calls the command function directly, with an empty argument object.
  commands::CommandAnswer run(commands::CommandFunction f, std::string_view name) {
    commands::CommandArgs args(name, json::object());
    return f(&w.state, args);
  }
};

}  // namespace tessary::app::update_test
