#pragma once
// The stored form of a storage choice and its way back to a location.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/config/app_config.h"
#include "store/store.h"

namespace tessary::app {

// A workspace address sealed for this user (Base64 "protectedUrl") with its
// display form; the error carries the sealing error's text.
[[nodiscard]] std::expected<StorageConfig, std::string> postgres_storage_config(std::string_view url);

// The location a storage configuration names; a workspace address is
// decoded (strict standard Base64), unsealed and read as UTF-8. The error
// texts are those the user sees under "STORAGE_CONFIG".
[[nodiscard]] std::expected<store::StoreLocation, std::string> reveal_protected_url(const StorageConfig& config);

// The configuration with its display form made anew from the address
// `location` reveals, when the stored one differs from it (an earlier build
// could leave the password in it); none when nothing needs rewriting.
[[nodiscard]] std::optional<StorageConfig> mended_display(const StorageConfig& config,
                                                          const store::StoreLocation& location);

// ("sqlite", path) or ("postgres", display); never touches the sealed address.
[[nodiscard]] std::pair<std::string, std::string> storage_summary(const StorageConfig& config);

}  // namespace tessary::app
