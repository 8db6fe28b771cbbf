#pragma once

#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <spdlog/logger.h>

#include "app/logging/log_filter.h"

namespace tessary::app {

inline constexpr std::uintmax_t kLogRotateBytes = 5'242'880;
inline constexpr std::string_view kLogFileName = "tessary.log";
inline constexpr std::string_view kOldLogFileName = "tessary.old.log";
// Name of the environment variable that holds the log filter directives.
inline constexpr const char* kLogFilterVariable = "TESSARY_LOG";

// What start-up reads from the environment before anything else exists.
struct LogEnvironment {
  std::optional<std::filesystem::path> base_folder;  // per-user data folder
  std::optional<std::filesystem::path>
      data_dir_override;              // a data directory given directly (tests); never from the environment
  std::optional<std::string> filter;  // TESSARY_LOG
  bool no_color = false;              // NO_COLOR set and non-empty

  static LogEnvironment from_process();
};

// The log folder: "logs" under the data directory override when it is set, else under the
// base folder and the application identifier; nullopt when there is neither.
std::optional<std::filesystem::path> log_folder(const LogEnvironment& env);

// Moves a log file larger than kLogRotateBytes to "tessary.old.log" beside it,
// replacing that file. A file that cannot be measured or renamed stays where it is.
void rotate_log_if_large(const std::filesystem::path& current);

// The sink chosen by start-up: the log file when its folder can be made and
// the file opened (after rotation), else `console` with colour codes unless
// NO_COLOR is set. `file` names the open log file, if any.
struct LogSink {
  spdlog::sink_ptr sink;
  std::optional<std::filesystem::path> file;
};
LogSink open_log_sink(const LogEnvironment& env, std::FILE* console = stdout);

// Installs the sink and filter as the one destination of every log record in
// the process. Succeeds once; a second call fails and changes nothing.
[[nodiscard]] std::expected<void, std::string> install_log_destination(spdlog::sink_ptr sink, LogFilter filter);

// The logger of a target (a module path such as "tessary_desktop_lib::background").
// Loggers fetched before the destination is installed start writing once it is.
std::shared_ptr<spdlog::logger> log_target(std::string_view target);

}  // namespace tessary::app
