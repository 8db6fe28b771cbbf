// Plain and password-protected import files. Whatever reads as items, written
// as the plain export file and imported again, writes the same file.
// A protected file whose envelope reads is not opened: its key derivation
// (100,000 rounds at the least) would take most of the run.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "crypto/unicode.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/import_document.h"

using tessary::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  std::string_view body = text;
  while (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  const auto file = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
  std::optional<std::string_view> password = "fuzz file password";
  if (!file.is_discarded()) {
    if (const auto envelope = tessary::vault::read_protected_file(file)) {
      check(envelope->iterations >= 100000 && envelope->iterations <= 2000000);
      password.reset();
    }
  }
  const auto items = tessary::vault::import_file(text, password);
  if (!items) return 0;
  for (const auto& item : *items) {
    check(!tessary::crypto::trim_white_space(item.data.name).empty());
    check(item.data.type >= 1 && item.data.type <= 5);
    check(item.data.password_history.empty());
  }
  const auto written = tessary::fuzz::exported(*items, tessary::vault::ExportFormat::json);
  const auto again = tessary::vault::import_file(written.text.view(), std::nullopt);
  check(again && again->size() == items->size());
  check(tessary::fuzz::exported(*again, tessary::vault::ExportFormat::json).text == written.text.view());
  return 0;
}
