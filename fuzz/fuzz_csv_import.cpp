// CSV import of arbitrary bytes. Whatever reads as items, written by the CSV
// export and imported again, gives the same items.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "crypto/unicode.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/import_document.h"

using tessary::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  const auto items = tessary::vault::import_csv(text);
  if (!items) return 0;
  for (const auto& item : *items) {
    check(!tessary::crypto::trim_white_space(item.data.name).empty());
    check(item.data.type == 1 ? item.data.login.has_value() : item.data.secure_note.has_value());
  }
  const auto written = tessary::fuzz::exported(*items, tessary::vault::ExportFormat::csv);
  check(written.skipped == 0);
  const auto again = tessary::vault::import_csv(written.text.view());
  check(again && again->size() == items->size());
  for (std::size_t i = 0; i < items->size(); ++i) {
    check((*again)[i].data == (*items)[i].data);
    check((*again)[i].folder == (*items)[i].folder);
  }
  return 0;
}
