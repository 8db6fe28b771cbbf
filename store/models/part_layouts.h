#pragma once
// The key layouts of the item payload's records, for readers that take only
// some members of a record (the vault list's summary reader).

#include "store/models/json_struct_reader.h"

namespace tessary::store {

[[nodiscard]] const StructLayout& cipher_data_layout();
[[nodiscard]] const StructLayout& login_data_layout();
[[nodiscard]] const StructLayout& uri_data_layout();
[[nodiscard]] const StructLayout& card_data_layout();
[[nodiscard]] const StructLayout& identity_data_layout();
[[nodiscard]] const StructLayout& authenticator_data_layout();

}  // namespace tessary::store
