#pragma once
// Attachment metadata of an item row, as the server item JSON lists it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/records.h"

namespace tessary::vault {

struct AttachmentMeta {
  std::string id;
  std::string file_name;
  std::int64_t size = 0;
  std::optional<std::string> key;
};
[[nodiscard]] std::vector<AttachmentMeta> parse_item_attachments(const store::CipherRecord& row);
[[nodiscard]] bool item_has_attachment(const store::CipherRecord& row, const std::string& attachment_id);

// "1023 Bytes", "1.50 KB", "2.00 MB".
[[nodiscard]] std::string format_size(std::int64_t bytes);

}  // namespace tessary::vault
