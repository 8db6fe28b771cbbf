#pragma once
// Reading import files: the plain and password-protected JSON exports and
// CSV files of password managers and browsers.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/models/cipher_data.h"
#include "vault/vault_error.h"

namespace tessary::vault {

// One item of an import file, every text in clear, with the name of its folder.
struct ImportedItem {
  store::OpenedCipherData data;
  std::optional<std::string> folder;
};

// Reads the text of an import file. JSON when the first visible character
// (after byte-order marks and white space) is "{", CSV otherwise. The
// password opens a protected export; its key derivation is slow, so callers
// run this on the blocking pool. Items that cannot be read, that have no name
// or whose type is not 1 to 5 are left out without a message.
[[nodiscard]] std::expected<std::vector<ImportedItem>, VaultError> import_file(
    std::string_view text, std::optional<std::string_view> password);

// The members of a password-protected export that are checked before its
// (slow) key derivation.
struct ProtectedFile {
  std::string salt;        // its bytes are the PBKDF2 salt
  std::string data;        // the sealed document
  std::string validation;  // the sealed text that checks the password
  std::uint32_t iterations = 0;
};

// Reads the envelope of a parsed protected export file: InvalidInput
// "Arquivo protegido incompleto" when a text member is missing, "Formato de
// arquivo protegido não suportado" for another key derivation, an iteration
// count outside 100,000..2,000,000 or a sealed text that is not of type 2.
[[nodiscard]] std::expected<ProtectedFile, VaultError> read_protected_file(const nlohmann::json& file);

// The CSV part of import_file: rows of a recognised header to items.
[[nodiscard]] std::expected<std::vector<ImportedItem>, VaultError> import_csv(std::string_view text);

}  // namespace tessary::vault
