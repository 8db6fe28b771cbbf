/*
 * Converts a storage choice to its stored form and back. A PostgreSQL address is sealed and then
 * Base64-encoded, and reveal_postgres undoes this in reverse order; a SQLite path passes through
 * as it is. The display text is derived while the plain address is at hand, so storage_summary
 * needs no unsealing, and mended_display can renew it once reveal_protected_url has produced the
 * location.
 */
#include "app/config/storage_config.h"

#include "app/platform/protected_data.h"
#include "crypto/base64.h"
#include "crypto/kdf_primitives.h"
#include "crypto/unicode.h"
#include "store/pg_address.h"

namespace tessary::app {
namespace {

// The first failing step ends the chain with its own text; only an unsealing failure gets the
// "dispositivo: " prefix.
std::expected<store::StoreLocation, std::string> reveal_postgres(const PostgresStorage& config) {
  auto blob = crypto::base64_decode_canonical(config.protected_url);
  if (!blob) return std::unexpected(blob.error().message());
  auto plain = platform::unprotect_for_user(*blob);
  if (!plain) return std::unexpected("dispositivo: " + plain.error());
  if (auto fault = crypto::find_utf8_fault(plain->span())) return std::unexpected(fault->message());
  return store::PostgresLocation{std::string(plain->view())};
}

}  // namespace

std::expected<StorageConfig, std::string> postgres_storage_config(std::string_view url) {
  auto sealed = platform::protect_for_user(crypto::as_bytes(url));
  if (!sealed) return std::unexpected(sealed.error());
  return PostgresStorage{crypto::base64_encode(*sealed), store::postgres_display_address(url)};
}

std::expected<store::StoreLocation, std::string> reveal_protected_url(const StorageConfig& config) {
  if (const auto* sqlite = std::get_if<SqliteStorage>(&config)) return store::SqliteLocation{sqlite->path};
  return reveal_postgres(std::get<PostgresStorage>(config));
}

std::optional<StorageConfig> mended_display(const StorageConfig& config, const store::StoreLocation& location) {
  const auto* pg = std::get_if<PostgresStorage>(&config);
  const auto* address = std::get_if<store::PostgresLocation>(&location);
  // Both sides must be PostgreSQL, as a SQLite choice has no display text to compare.
  if (pg == nullptr || address == nullptr) return std::nullopt;
  std::string shown = store::postgres_display_address(address->url);
  if (shown == pg->display) return std::nullopt;
  // The sealed text is carried over unchanged, so mending never seals again and cannot fail on
  // that step.
  return PostgresStorage{pg->protected_url, std::move(shown)};
}

std::pair<std::string, std::string> storage_summary(const StorageConfig& config) {
  if (const auto* sqlite = std::get_if<SqliteStorage>(&config)) return {"sqlite", sqlite->path};
  return {"postgres", std::get<PostgresStorage>(config).display};
}

}  // namespace tessary::app
