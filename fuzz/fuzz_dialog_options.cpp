// Dialog options of the page bridge, read from any JSON value. Open and save
// read them alike, a refusal names its command, and the open answer follows
// the options read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/dialog_options.h"
#include "fuzz/fuzz_check.h"

using tessary::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  // With exceptions turned off, malformed text comes back as a discarded value instead of
  // throwing, so the run ends early on it.
  const auto args = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (args.is_discarded()) return 0;
  const auto open = tessary::app::parse_dialog_options(args, "plugin:dialog|open");
  const auto save = tessary::app::parse_dialog_options(args, "plugin:dialog|save");
  check(open.has_value() == save.has_value());
  if (!open) {
    check(open.error().find("plugin:dialog|open") != std::string::npos);
    check(save.error().find("plugin:dialog|save") != std::string::npos);
    return 0;
  }
  check(open->multiple == save->multiple && open->directory == save->directory);
  check(open->default_path == save->default_path && open->filters.size() == save->filters.size());
  // Each level is tested before it is indexed, because operator[] on a const json needs the key to
  // exist. A missing or non-array "filters" is compared as an empty array, so the options must
  // then hold no filters.
  const auto& filters = args.is_object() && args.contains("options") && args["options"].is_object() &&
                                args["options"].contains("filters") && args["options"]["filters"].is_array()
                            ? args["options"]["filters"]
                            : nlohmann::json::array();
  check(open->filters.size() == filters.size());
  // An empty selection answers null whether or not "multiple" is set.
  check(tessary::app::open_dialog_answer(*open, {}).is_null());
  const auto answer = tessary::app::open_dialog_answer(*open, {"/a", "/b"});
  // With two chosen paths, "multiple" gives both, otherwise the answer is just the first, "/a".
  check(open->multiple ? answer.size() == 2 : answer == "/a");
  return 0;
}
