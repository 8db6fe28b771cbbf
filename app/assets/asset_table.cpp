/*
 * Finds embedded files by request path, unpacks them with Brotli, and builds the content-security
 * policy for a page. Serving and policy building put the path through the same normalisation, so
 * "/" and "/index.html" get the same bytes and the same hashes. The table is only read, and each
 * call unpacks the file again.
 */
#include "app/assets/asset_table.h"

#include <vector>

#include <brotli/decode.h>

namespace tessary::app {
namespace {

std::string_view normalise(std::string_view path) { return path == "/" || path.empty() ? "/index.html" : path; }

// Global hashes come first, then those of each entry whose page equals the path exactly. The views
// point into the table's data, which must outlive the result.
std::vector<std::string_view> hashes_for(const AssetTable& table, std::string_view path) {
  std::vector<std::string_view> out(table.global_hashes.begin(), table.global_hashes.end());
  for (const auto& page : table.page_hashes) {
    if (page.page == path) out.insert(out.end(), page.hashes.begin(), page.hashes.end());
  }
  return out;
}

}  // namespace

std::string_view media_type_for(std::string_view path) {
  if (path.ends_with(".html")) return "text/html";
  if (path.ends_with(".css")) return "text/css";
  if (path.ends_with(".js")) return "text/javascript";
  return "application/octet-stream";
}

std::expected<ServedAsset, AssetError> serve_asset(const AssetTable& table, std::string_view path) {
  path = normalise(path);
  for (const auto& asset : table.assets) {
    if (asset.path != path) continue;
    std::string bytes(asset.served_size, '\0');
    // Goes in as the buffer's capacity and comes out as the number of bytes written. Data longer
    // than served_size fails to decode, and shorter data fails the comparison below; both count as
    // corrupt.
    std::size_t decoded = bytes.size();
    const auto result = BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &decoded,
                                                reinterpret_cast<std::uint8_t*>(bytes.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.served_size) {
      return std::unexpected(AssetError::corrupt);
    }
    const auto type = media_type_for(path);
    return ServedAsset{std::string(type), std::move(bytes), type == "text/html"};
  }
  return std::unexpected(AssetError::not_found);
}

std::string page_policy(std::string_view policy, const AssetTable& table, std::string_view path) {
  const auto hashes = hashes_for(table, normalise(path));
  std::string out;
  bool done = false;
  while (!policy.empty()) {
    // Directives are split only at a semicolon followed by a space. At the last one, find gives
    // npos, so substr takes the rest and the loop ends.
    const auto end = policy.find("; ");
    std::string_view directive = policy.substr(0, end);
    policy = end == std::string_view::npos ? std::string_view{} : policy.substr(end + 2);
    if (!out.empty()) out += "; ";
    out += directive;
    // Only the first default-src gets the hashes: "default-src 'self'; img-src 'self'" with hash H
    // becomes "default-src 'self' H; img-src 'self'". A policy without that directive comes back
    // without hashes.
    if (!done && directive.starts_with("default-src")) {
      for (auto h : hashes) (out += ' ') += h;
      done = true;
    }
  }
  return out;
}

}  // namespace tessary::app
