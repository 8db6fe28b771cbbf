#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <spdlog/common.h>

namespace tessary::app {

// A level filter read from comma-separated directives, each either a level
// ("debug") that sets the default or "target=level" for a target and every
// target below it ("a=debug" covers "a::b"). The longest matching target wins.
// Levels: trace, debug, info, warn, error, off (any letter case). When
// directives name targets but no default, other targets are off.
class LogFilter {
 public:
  // The filter used when none is configured: info for every target.
  static LogFilter default_filter();
  // Parses directives; nullopt when any directive is malformed or the text is blank.
  [[nodiscard]] static std::optional<LogFilter> parse(std::string_view text);
  // Parses the text when present and valid, else the default filter.
  static LogFilter from_env_value(const std::optional<std::string>& text);

  spdlog::level::level_enum level_for(std::string_view target) const;
  // The most verbose level any target may log at.
  spdlog::level::level_enum most_verbose() const;

 private:
  explicit LogFilter(spdlog::level::level_enum fallback) : fallback_(fallback) {}

  spdlog::level::level_enum fallback_;
  std::vector<std::pair<std::string, spdlog::level::level_enum>> targets_;
};

}  // namespace tessary::app
