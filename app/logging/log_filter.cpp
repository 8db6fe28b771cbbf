/*
 * Parses log directives into a fallback level plus a list of target levels, then answers which
 * level applies to a given target. Parsing is all or nothing: one malformed directive discards the
 * whole text, and from_env_value then uses the default filter. Lookups scan the list in the order
 * the directives were written, and that order settles ties.
 */
#include "app/logging/log_filter.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace tessary::app {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::optional<spdlog::level::level_enum> parse_level(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, spdlog::level::level_enum>, 6> kLevels{{
      {"trace", spdlog::level::trace},
      {"debug", spdlog::level::debug},
      {"info", spdlog::level::info},
      {"warn", spdlog::level::warn},
      {"error", spdlog::level::err},
      {"off", spdlog::level::off},
  }};
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [name, level] : kLevels) {
    if (lower == name) return level;
  }
  return std::nullopt;
}

bool valid_target(std::string_view target) {
  return !target.empty() && std::ranges::all_of(target, [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == ':' || c == '-' || c == '.';
  });
}

// A prefix counts only when it ends at a "::" boundary: "a" covers "a" and "a::b", but not "ab".
bool covers(std::string_view directive, std::string_view target) {
  if (!target.starts_with(directive)) return false;
  return target.size() == directive.size() || target.substr(directive.size()).starts_with("::");
}

}  // namespace

LogFilter LogFilter::default_filter() { return LogFilter(spdlog::level::info); }

std::optional<LogFilter> LogFilter::parse(std::string_view text) {
  if (trim(text).empty()) return std::nullopt;
  // Starting from off is what silences unnamed targets when the text holds only "target=level"
  // directives.
  LogFilter filter(spdlog::level::off);
  bool has_default = false;
  while (!text.empty()) {
    const auto comma = text.find(',');
    const std::string_view part = trim(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    // Empty parts are tolerated, so "info,,a=debug" and a trailing comma still parse.
    if (part.empty()) continue;
    // Only the first '=' splits the part; in "a=b=info" the level text is "b=info", which is
    // rejected.
    const auto eq = part.find('=');
    if (eq == std::string_view::npos) {
      const auto level = parse_level(part);
      if (!level) return std::nullopt;
      filter.fallback_ = *level;
      has_default = true;
      continue;
    }
    const std::string_view target = trim(part.substr(0, eq));
    const auto level = parse_level(trim(part.substr(eq + 1)));
    if (!valid_target(target) || !level) return std::nullopt;
    filter.targets_.emplace_back(std::string(target), *level);
  }
  // Text such as "," is not blank but yields no directive; without this check it would switch all
  // logging off.
  if (!has_default && filter.targets_.empty()) return std::nullopt;
  return filter;
}

LogFilter LogFilter::from_env_value(const std::optional<std::string>& text) {
  if (!text) return default_filter();
  auto parsed = parse(*text);
  return parsed ? std::move(*parsed) : default_filter();
}

spdlog::level::level_enum LogFilter::level_for(std::string_view target) const {
  // With "info,a=debug,a::b=warn", target "a::b::c" matches both names and ends at warn, "a::x"
  // gets debug, and "c" keeps the info fallback.
  std::size_t best = 0;
  auto level = fallback_;
  bool matched = false;
  for (const auto& [name, directive_level] : targets_) {
    // A later directive for the same target replaces an earlier one.
    if (covers(name, target) && (!matched || name.size() >= best)) {
      best = name.size();
      level = directive_level;
      matched = true;
    }
  }
  return level;
}

spdlog::level::level_enum LogFilter::most_verbose() const {
  auto level = fallback_;
  // spdlog numbers its levels upward from trace to off, so the smallest value is the most verbose.
  for (const auto& [name, directive_level] : targets_) level = std::min(level, directive_level);
  return level;
}

}  // namespace tessary::app
