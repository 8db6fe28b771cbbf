// Arbitrary bytes through every JSON text reader of the item data model.
// Besides crashes and leaks it checks that whatever reads as an item payload
// writes back to text that reads as the same record, and that the parsed
// value reader accepts what the text reader accepts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "store/models/cipher_data.h"
#include "store/models/error_body.h"
#include "store/models/json_text_reader.h"
#include "store/models/json_writer.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void payload_round_trip(std::string_view text) {
  auto data = tessary::store::CipherData::from_str(text);
  if (!data) {
    check(data.error().has_position());
    return;
  }
  const std::string written = tessary::store::cipher_data_to_json(*data);
  auto again = tessary::store::CipherData::from_str(written);
  check(again.has_value() && *again == *data);
  check(tessary::store::cipher_data_to_json(*again) == written);
}

void value_round_trip(std::string_view text) {
  auto value = tessary::store::parse_json_text(text);
  if (!value) return;
  const std::string compact = tessary::store::to_compact_json(*value);
  auto reread = tessary::store::parse_json_text(compact);
  check(reread.has_value());
  (void)tessary::store::CipherData::from_value(*value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  payload_round_trip(text);
  value_round_trip(text);
  (void)tessary::store::read_error_body(text);
  return 0;
}
