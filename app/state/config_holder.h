#pragma once
// ConfigHolder: the configuration record, read as a copy and changed under
// its write lock, which also covers saving it to DATA_DIR/config.json so
// concurrent changes are written in order.

#include <filesystem>
#include <functional>
#include <optional>
#include <shared_mutex>
#include <string>

#include "app/config/app_config.h"
#include "app/error.h"

namespace tessary::app {

class ConfigHolder {
 public:
  ConfigHolder(std::filesystem::path data_dir, AppConfig config);

  [[nodiscard]] AppConfig current() const;
  // Applies `change` and saves the whole record while holding the write
  // lock; a failed save ("IO") keeps the change in memory.
  [[nodiscard]] AppResult<AppConfig> update(const std::function<void(AppConfig&)>& change);
  // `url` when present, else the configured accountServerUrl.
  [[nodiscard]] std::string server_url_or_default(const std::optional<std::string>& url) const;

 private:
  const std::filesystem::path data_dir_;
  mutable std::shared_mutex mutex_;
  AppConfig config_;
};

}  // namespace tessary::app
