// Filter directives come from the environment: parse anything, and a parsed
// filter must answer a level for any target.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/logging/log_filter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto split = text.find('\n');
  const auto directives = text.substr(0, split);
  const auto target =
      split == std::string_view::npos ? std::string_view("tessary_desktop_lib") : text.substr(split + 1);
  if (auto filter = tessary::app::LogFilter::parse(directives)) {
    (void)filter->level_for(target);
    (void)filter->most_verbose();
  }
  return 0;
}
