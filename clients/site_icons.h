#pragma once
// Website icons for the item list: asked of the account server's icon
// endpoint host by host and cached on disk. Cache entries are named by a
// keyed hash of the host, so the cache folder never shows which sites the
// user has; an entry holds the icon's data address, or nothing for a host
// the server has no icon for.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/api_error.h"
#include "api/http_client.h"

namespace tessary::clients {

// Most hosts looked at in one call; the rest are dropped.
inline constexpr std::size_t kMaxIconHosts = 100;
// Largest icon body accepted.
inline constexpr std::size_t kMaxIconBytes = 262'144;
// Icon requests in progress at once within a batch.
inline constexpr std::size_t kIconFetchesInFlight = 6;
inline constexpr std::chrono::seconds kIconRequestTimeout{8};
// How long an entry answers without asking the server again.
inline constexpr std::chrono::seconds kIconEntryLifetime{604'800};
inline constexpr std::chrono::seconds kNoIconEntryLifetime{86'400};

// Each host with white space trimmed and ASCII letters lower-cased, sorted
// by bytes, repeats removed, the first kMaxIconHosts kept.
[[nodiscard]] std::vector<std::string> normalize_icon_hosts(std::span<const std::string> hosts);

// A name that may be sent to the icon endpoint: at most 253 bytes of a-z,
// 0-9, "-" and "."; at least one "."; no "." first or last; at least one
// letter or "-" (so no IPv4 address).
[[nodiscard]] bool is_valid_icon_host(std::string_view host);

// FOLDER / <64 lower-case hex digits of HMAC-SHA256(key, host)>.txt (empty
// when the HMAC cannot be computed).
[[nodiscard]] std::filesystem::path icon_cache_path(const std::filesystem::path& folder,
                                                    std::span<const std::uint8_t> key, std::string_view host);

// Writes the host's entry (empty for "no icon"), creating the folder when
// needed; file-system errors are ignored.
void write_icon_cache(const std::filesystem::path& folder, std::span<const std::uint8_t> key, std::string_view host,
                      std::string_view content);

// What a current entry answers: the data address, or none for a recorded
// absence. Nothing when the entry is missing, unreadable, not UTF-8 or
// stale at `now`. An icon is current for kIconEntryLifetime after its last
// write, an absence for kNoIconEntryLifetime; a write time in the future
// counts as current, one exactly as old as the limit as stale.
[[nodiscard]] std::optional<std::optional<std::string>> read_icon_cache(const std::filesystem::path& folder,
                                                                        std::span<const std::uint8_t> key,
                                                                        std::string_view host,
                                                                        std::chrono::system_clock::time_point now);

struct IconOutcome {
  // Icon: `data_address` holds "data:<type>;base64,<body>". NoIcon: the
  // server has no usable icon (remembered). Failed: no answer to judge
  // (not remembered, asked again next time).
  enum class Kind : std::uint8_t { Icon, NoIcon, Failed };
  Kind kind = Kind::Failed;
  std::string data_address;

  [[nodiscard]] static IconOutcome icon(std::string data_address) { return {Kind::Icon, std::move(data_address)}; }
  [[nodiscard]] static IconOutcome no_icon() { return {Kind::NoIcon, {}}; }
  [[nodiscard]] static IconOutcome failed() { return {Kind::Failed, {}}; }
  bool operator==(const IconOutcome&) const = default;
};

// The media type of the data address for a Content-Type value (none when
// the header is missing): missing or not visible ASCII give "image/png";
// otherwise the part before ";", trimmed and lower-cased, mapped through
// the accepted image types. Nothing for any other type.
[[nodiscard]] std::optional<std::string_view> icon_media_type(const std::optional<std::string>& content_type);

// The client of one batch: `user_agent`, kIconRequestTimeout for the whole
// request, at most kMaxIconBytes read.
[[nodiscard]] std::expected<std::shared_ptr<api::HttpClient>, api::ApiError> make_icon_client(std::string user_agent);

// POST BASE/icons (trailing "/" of BASE removed) with {"host": HOST} and
// Accept "image/*", no credentials; https only, or plain http to loopback.
[[nodiscard]] IconOutcome fetch_icon(const std::shared_ptr<const api::HttpClient>& client, std::string_view base,
                                     std::string_view host);

// fetch_icon for every host over one client, at most kIconFetchesInFlight
// at once, started in list order; the pairs come in the order the fetches
// finished. Every host Failed when the client cannot be built. Blocks.
[[nodiscard]] std::vector<std::pair<std::string, IconOutcome>> fetch_icon_batch(std::string_view base,
                                                                                std::span<const std::string> hosts,
                                                                                std::string user_agent);

}  // namespace tessary::clients
