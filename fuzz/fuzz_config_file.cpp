// The settings files are the user's to edit and the administrator's to lay:
// "config.json" and the machine-wide deployment file read from any text. A
// record read from "config.json" is written and read back as the same record.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/config/config_file.h"
#include "app/config/deploy_config.h"
#include "fuzz/fuzz_check.h"

using tessary::fuzz::check;
namespace app = tessary::app;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto config = app::parse_app_config(text)) {
    if (auto written = app::format_app_config(*config)) {
      const auto again = app::parse_app_config(*written);
      check(again.has_value() && *again == *config);
      check(app::format_app_config(*again) == written);
    }
  }
  (void)app::parse_deploy_config(text);
  return 0;
}
