/*
 * Reads attachment metadata out of the loosely typed JSON a row carries and words byte counts for
 * display. Bad JSON is no error: an unusable entry is skipped and an unusable member gets a
 * default. The lookup by id goes through the same parser, so it finds just what the list shows.
 */
#include <charconv>

#include "vault/item_attachments.h"

namespace tessary::vault {
namespace {

// Takes a JSON integer or decimal text; the rest counts as 0. The whole text must parse: "2048"
// gives 2048, "20x" gives 0.
std::int64_t size_of(const nlohmann::json& entry) {
  const auto it = entry.find("Size");
  if (it == entry.end()) return 0;
  if (it->is_number_integer()) {
    // A larger unsigned value would turn negative in the conversion to int64_t.
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return 0;
    return it->get<std::int64_t>();
  }
  if (!it->is_string()) return 0;
  std::string_view text = it->get_ref<const std::string&>();
  // from_chars takes no plus sign, so one is stripped: "+5" reads as 5, "++5" as 0.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return 0;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return 0;
  return value;
}

}  // namespace

std::vector<AttachmentMeta> parse_item_attachments(const store::CipherRecord& row) {
  std::vector<AttachmentMeta> list;
  if (!row.attachments || !row.attachments->is_array()) return list;
  for (const auto& entry : *row.attachments) {
    if (!entry.is_object()) continue;
    const auto id = entry.find("Id");
    // Without a string id an attachment could not be looked up, so the entry is dropped.
    if (id == entry.end() || !id->is_string()) continue;
    AttachmentMeta meta;
    meta.id = id->get<std::string>();
    const auto name = entry.find("FileName");
    meta.file_name = name != entry.end() && name->is_string() ? name->get<std::string>() : "arquivo";
    meta.size = size_of(entry);
    if (const auto key = entry.find("Key"); key != entry.end() && key->is_string()) meta.key = key->get<std::string>();
    list.push_back(std::move(meta));
  }
  return list;
}

bool item_has_attachment(const store::CipherRecord& row, const std::string& attachment_id) {
  for (const auto& meta : parse_item_attachments(row)) {
    if (meta.id == attachment_id) return true;
  }
  return false;
}

std::string format_size(std::int64_t bytes) {
  constexpr std::int64_t kKiB = 1024;
  constexpr std::int64_t kMiB = 1024 * 1024;
  if (bytes < kKiB) return std::to_string(bytes) + " Bytes";
  const bool kilo = bytes < kMiB;
  // 1536 is below 1 MiB, so 1536 / 1024 gives "1.50 KB"; 5 GiB stays in MB as "5120.00 MB".
  const double value = static_cast<double>(bytes) / static_cast<double>(kilo ? kKiB : kMiB);
  // to_chars is locale independent: always a decimal point.
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2).ptr;
  return std::string(text, end) + (kilo ? " KB" : " MB");
}

}  // namespace tessary::vault
