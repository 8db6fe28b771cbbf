#include "app/commands/items/site_icons.h"
#include "api/product_version.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "app/platform/protected_data.h"
#include "clients/site_icons.h"
#include "crypto/secure_buffer.h"
#include "store/models/json_writer.h"

namespace tessary::app::commands {
namespace {

namespace fs = std::filesystem;

using CacheKey = std::shared_ptr<const std::optional<crypto::SecureBuffer>>;

// The cache key of each cache folder, set up by the first call that needs it
// and kept for the life of the process: a folder whose key could not be
// loaded or made stays without a cache until the program restarts.
CacheKey icon_cache_key(const fs::path& folder) {
  static std::mutex mutex;
  static std::map<fs::path, CacheKey> keys;
  std::scoped_lock lock(mutex);
  auto& key = keys[folder];
  if (!key) key = std::make_shared<const std::optional<crypto::SecureBuffer>>(platform::load_local_key_file(folder));
  return key;
}

// The server that may be told the user's sites: only an unlocked account
// vault's own. A local or LAN vault never sends its list anywhere.
std::optional<std::string> icon_server(const AppState& state) {
  const vault::SessionPtr session = state.sessions().current();
  if (!session) return std::nullopt;
  store::Profile profile = session->profile();
  if (!profile.sync_enabled || !profile.server_url || profile.server_url->empty()) return std::nullopt;
  return std::move(profile.server_url);
}

}  // namespace

std::map<std::string, std::optional<std::string>> fetch_site_icons(AppState& state,
                                                                   std::span<const std::string> hosts) {
  const AppConfig config = state.config().current();
  const std::vector<std::string> kept = clients::normalize_icon_hosts(hosts);
  std::map<std::string, std::optional<std::string>> icons;
  for (const auto& host : kept) icons.emplace(host, std::nullopt);
  if (!config.show_icons) return icons;

  const fs::path folder = state.data_dir() / "icones";
  const CacheKey key = icon_cache_key(folder);
  const auto now = state.wall_clock()->now();
  std::vector<std::string> to_fetch;
  for (const auto& host : kept) {
    if (!clients::is_valid_icon_host(host)) continue;
    if (*key) {
      if (auto cached = clients::read_icon_cache(folder, (*key)->span(), host, now)) {
        icons[host] = std::move(*cached);
        continue;
      }
    }
    to_fetch.push_back(host);
  }
  if (to_fetch.empty()) return icons;

  const auto server = icon_server(state);
  if (!server) return icons;
  auto outcomes = clients::fetch_icon_batch(*server, to_fetch, api::default_user_agent());
  for (auto& [host, outcome] : outcomes) {
    if (outcome.kind == clients::IconOutcome::Kind::Failed) continue;
    const bool found = outcome.kind == clients::IconOutcome::Kind::Icon;
    if (*key)
      clients::write_icon_cache(folder, (*key)->span(), host, found ? outcome.data_address : std::string_view());
    if (found) icons[host] = std::move(outcome.data_address);
  }
  return icons;
}

CommandAnswer site_icons(AppState* state, CommandArgs& args) {
  auto hosts = args.texts("hosts");
  if (!hosts) return reject(std::move(hosts.error()));
  const auto icons = fetch_site_icons(*state, *hosts);
  std::string out;
  store::JsonWriter writer(out);
  writer.begin_object();
  for (const auto& [host, icon] : icons) {
    writer.key(host);
    if (icon) {
      writer.string(*icon);
    } else {
      writer.null();
    }
  }
  writer.end_object();
  return out;
}

}  // namespace tessary::app::commands
