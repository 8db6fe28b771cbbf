#include "app/state/config_holder.h"

#include <mutex>
#include <utility>

#include "app/config/config_file.h"
#include "app/logging/logging.h"

namespace tessary::app {
namespace {

// What the user reads when the settings cannot be saved: what blocks the
// save and where, with the system's own text kept for the log.
AppError config_save_failure(const std::filesystem::path& data_dir, const std::error_code& error) {
  log_target(kConfigLogTarget)->warn("config.json não foi salvo: {}", error.message());
  if (auto blocker = config_save_blocker(data_dir)) {
    return AppError::make("IO", "Não foi possível salvar as configurações: " + *blocker);
  }
  return AppError::make("IO", "Não foi possível salvar as configurações em “" + (data_dir / kConfigFileName).string() +
                                  "”: " + AppError::from_io_error(error).message);
}

}  // namespace

ConfigHolder::ConfigHolder(std::filesystem::path data_dir, AppConfig config)
    : data_dir_(std::move(data_dir)), config_(std::move(config)) {}

AppConfig ConfigHolder::current() const {
  std::shared_lock lock(mutex_);
  return config_;
}

AppResult<AppConfig> ConfigHolder::update(const std::function<void(AppConfig&)>& change) {
  std::unique_lock lock(mutex_);
  change(config_);
  // Saving under the write lock keeps concurrent changes in order, each
  // writing a record that holds all earlier ones.
  if (auto saved = config_.save(data_dir_); !saved)
    return std::unexpected(config_save_failure(data_dir_, saved.error()));
  return config_;
}

std::string ConfigHolder::server_url_or_default(const std::optional<std::string>& url) const {
  if (url) return *url;
  return current().account_server_url;
}

}  // namespace tessary::app
