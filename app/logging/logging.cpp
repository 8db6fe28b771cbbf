#include "app/logging/logging.h"

#include <cstdlib>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <vector>

#include <spdlog/sinks/ansicolor_sink.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/sink.h>
#include <spdlog/spdlog.h>

#include "app/app_identity.h"
#include "app/logging/log_format.h"
#include "app/platform/user_dirs.h"
#include "store/atomic_file.h"

namespace tessary::app {
namespace {

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// Applies the filter per record by its target, so loggers that other layers
// clone from the default logger obey the same directives as ours.
class FilteringSink final : public spdlog::sinks::sink {
 public:
  FilteringSink(spdlog::sink_ptr inner, LogFilter filter) : inner_(std::move(inner)), filter_(std::move(filter)) {}
  void log(const spdlog::details::log_msg& msg) override {
    if (msg.level >= filter_.level_for(std::string_view(msg.logger_name.data(), msg.logger_name.size()))) {
      inner_->log(msg);
    }
  }
  void flush() override { inner_->flush(); }
  void set_pattern(const std::string& pattern) override { inner_->set_pattern(pattern); }
  void set_formatter(std::unique_ptr<spdlog::formatter> f) override { inner_->set_formatter(std::move(f)); }

 private:
  spdlog::sink_ptr inner_;
  LogFilter filter_;
};

// One dist sink behind every logger, so loggers made before installation
// start writing as soon as the real sink is added.
class Destination {
 public:
  static Destination& instance() {
    static Destination d;
    return d;
  }

  std::expected<void, std::string> install(spdlog::sink_ptr sink, LogFilter filter) {
    std::scoped_lock lock(mutex_);
    if (installed_) return std::unexpected(std::string("the log destination is already installed"));
    sink->set_formatter(std::make_unique<LogLineFormatter>());
    fanout_->add_sink(std::make_shared<FilteringSink>(std::move(sink), filter));
    filter_ = std::move(filter);
    for (auto& [target, logger] : loggers_) logger->set_level(filter_.level_for(target));
    installed_ = true;
    // Other layers clone the default logger for their own targets; it must let
    // through whatever any directive allows, the sink then decides per target.
    auto fallback = std::make_shared<spdlog::logger>(std::string(kLogTarget), fanout_);
    fallback->set_level(filter_.most_verbose());
    fallback->flush_on(spdlog::level::trace);
    spdlog::set_default_logger(std::move(fallback));
    return {};
  }

  std::shared_ptr<spdlog::logger> logger(std::string_view target) {
    std::scoped_lock lock(mutex_);
    return logger_locked(std::string(target));
  }

 private:
  Destination() : fanout_(std::make_shared<spdlog::sinks::dist_sink_mt>()), filter_(LogFilter::default_filter()) {}

  std::shared_ptr<spdlog::logger> logger_locked(const std::string& target) {
    if (auto it = loggers_.find(target); it != loggers_.end()) return it->second;
    auto logger = std::make_shared<spdlog::logger>(target, fanout_);
    logger->set_level(filter_.level_for(target));
    logger->flush_on(spdlog::level::trace);
    loggers_.emplace(target, logger);
    return logger;
  }

  std::mutex mutex_;
  std::shared_ptr<spdlog::sinks::dist_sink_mt> fanout_;
  LogFilter filter_;
  std::unordered_map<std::string, std::shared_ptr<spdlog::logger>> loggers_;
  bool installed_ = false;
};

spdlog::sink_ptr console_sink(std::FILE* console, bool no_color) {
  using spdlog::color_mode;
  return std::make_shared<spdlog::sinks::ansicolor_sink<spdlog::details::console_mutex>>(
      console, no_color ? color_mode::never : color_mode::always);
}

}  // namespace

LogEnvironment LogEnvironment::from_process() {
  LogEnvironment env;
  env.base_folder = platform::user_data_base();
  env.filter = env_text(kLogFilterVariable);
  const auto no_color = env_text("NO_COLOR");
  env.no_color = no_color.has_value() && !no_color->empty();
  return env;
}

std::optional<std::filesystem::path> log_folder(const LogEnvironment& env) {
  if (env.data_dir_override) return *env.data_dir_override / "logs";
  if (env.base_folder) return *env.base_folder / kAppIdentifier / "logs";
  return std::nullopt;
}

void rotate_log_if_large(const std::filesystem::path& current) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(current, ec);
  if (ec || size <= kLogRotateBytes) return;
  // A failed rename leaves the large file in use; that is acceptable.
  std::filesystem::rename(current, current.parent_path() / kOldLogFileName, ec);
}

LogSink open_log_sink(const LogEnvironment& env, std::FILE* console) {
  if (const auto folder = log_folder(env)) {
    // The log names the user's files and accounts: its folder is the user's alone.
    if (!store::make_folders(*folder, std::filesystem::perms::owner_all)) {
      const auto current = *folder / kLogFileName;
      rotate_log_if_large(current);
      try {
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(current.string(), false);
        return LogSink{std::move(sink), current};
      } catch (const spdlog::spdlog_ex&) {
        // Falls through to the console.
      }
    }
  }
  return LogSink{console_sink(console, env.no_color), std::nullopt};
}

std::expected<void, std::string> install_log_destination(spdlog::sink_ptr sink, LogFilter filter) {
  return Destination::instance().install(std::move(sink), std::move(filter));
}

std::shared_ptr<spdlog::logger> log_target(std::string_view target) { return Destination::instance().logger(target); }

}  // namespace tessary::app
