#pragma once

#include <expected>
#include <string_view>

#include "api/api_error.h"
#include "store/models/json_struct_reader.h"
#include "store/models/json_text_reader.h"

namespace tessary::api {

// Reads one answer record from the whole body text (only white space may
// follow it); any reading failure is Decode with the reader's message.
template <class Record, class ReadField>
[[nodiscard]] std::expected<Record, ApiError> decode_answer(std::string_view text, const store::StructLayout& layout,
                                                            ReadField&& read_field) {
  store::JsonTextReader reader(text);
  auto record = store::read_struct<Record>(store::TextSlot{reader}, layout, read_field);
  if (!record) return std::unexpected(ApiError::decode(record.error().message()));
  if (auto end = reader.finish(); !end) return std::unexpected(ApiError::decode(end.error().message()));
  return std::move(*record);
}

}  // namespace tessary::api
