#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace tessary::app {

// One built interface file, kept Brotli-compressed in the program.
struct EmbeddedAsset {
  std::string_view path;  // request path, e.g. "/index.html"
  std::span<const std::uint8_t> compressed;
  std::size_t served_size;  // size after decompression
};

// Content-security-policy hash sources that one page adds to its policy.
struct PageCspHashes {
  std::string_view page;
  std::span<const std::string_view> hashes;
};

// The embedded interface: its files and the hash sources ('sha256-…', quoted)
// added to the policy of every page (`global_hashes`) and of single pages.
struct AssetTable {
  std::span<const EmbeddedAsset> assets;
  std::span<const std::string_view> global_hashes;
  std::span<const PageCspHashes> page_hashes;
};

struct ServedAsset {
  std::string media_type;
  std::string bytes;
  bool is_page = false;  // an HTML page, which gets the content-security policy
};

enum class AssetError { not_found, corrupt };

// The media type a path's extension gives: text/html, text/css, text/javascript;
// application/octet-stream for anything else.
std::string_view media_type_for(std::string_view path);

// Decompresses the entry at `path` ("/" stands for "/index.html").
[[nodiscard]] std::expected<ServedAsset, AssetError> serve_asset(const AssetTable& table, std::string_view path);

// The policy served with an HTML page: `policy` with the table's global and
// page hash sources appended to its "default-src" directive.
std::string page_policy(std::string_view policy, const AssetTable& table, std::string_view path);

}  // namespace tessary::app
