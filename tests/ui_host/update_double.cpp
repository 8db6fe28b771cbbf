/*
 * Serves one signed release from a local feed and points an AppState at it, so that a test can
 * follow an update through to the installer. offer() sets up the feed, then the saved address,
 * then the key, CA file and installer in the state's services; record() reads back what was
 * installed. The installer is shared with those services, so its mutex guards the list.
 */
#include "tests/ui_host/update_double.h"

#include <fstream>
#include <iterator>
#include <span>

#include "crypto/base64.h"

namespace tessary::test_host {

using nlohmann::json;

namespace {

constexpr const char* kFeedPath = "/api/v1/desktop/releases/latest";
constexpr const char* kPackagePath = "/pacotes/tessary.deb";

std::string base64_text(std::string_view text) {
  return crypto::base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string platform_key() {
#if defined(__aarch64__)
  return "linux-aarch64";
#else
  return "linux-x86_64";
#endif
}

}  // namespace

class RecordingInstaller final : public app::platform::PackageInstaller {
 public:
  std::expected<void, std::string> install(const app::platform::OfferedPackage& offered) override {
    std::ifstream in(offered.file, std::ios::binary);
    std::scoped_lock lock(mutex);
    // The whole file is read during the call, so the record does not depend on the package file
    // staying in place.
    installed.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return {};
  }
  mutable std::mutex mutex;
  std::vector<std::string> installed;
};

UpdateDouble::UpdateDouble() : installer_(std::make_shared<RecordingInstaller>()) {}
UpdateDouble::~UpdateDouble() = default;

// Gives nullopt on success and a message on failure. A missing version or package is refused
// before the feed or the state is touched.
std::optional<std::string> UpdateDouble::offer(app::AppState& state, const json& args) {
  const auto version = args.value("version", std::string());
  const auto package = args.value("package", std::string());
  if (version.empty() || package.empty()) return "version e package são obrigatórios";
  // Signing another text leaves the served package unchanged, so its signature does not fit it.
  const auto signed_text = args.value("signedText", package);
  json release = {
      {"version", version},
      {"notes", args.value("notes", std::string())},
      {"mandatory", args.value("mandatory", false)},
      {"platforms",
       {{platform_key(),
         {{"url", feed_.base_url() + kPackagePath}, {"signature", base64_text(signer_.sign(signed_text))}}}}}};
  // A feed that fails answers this status instead of the release.
  const auto feed_status = args.value("feedStatus", 0);
  feed_.on("GET", kFeedPath, feed_status != 0 ? test::Reply::empty(feed_status) : test::Reply::json(200, release));
  feed_.on("GET", kPackagePath, test::Reply::text(200, package, "application/octet-stream"));
  // If the address cannot be saved, the services keep their former update settings, though the
  // feed already has its new answers.
  auto saved = state.config().update([&](app::AppConfig& c) { c.release_server_url = feed_.base_url(); });
  if (!saved) return saved.error().message;
  state.services().lock()->update = {
      .public_key = base64_text(signer_.public_key_text()), .ca_file = feed_.ca_file(), .installer = installer_};
  return std::nullopt;
}

json UpdateDouble::record(int restarts, int quits) const {
  // Held while the list is copied into the JSON, as an install may be appending to it.
  std::scoped_lock lock(installer_->mutex);
  return {{"installed", installer_->installed}, {"restarts", restarts}, {"quits", quits}};
}

}  // namespace tessary::test_host
