#pragma once
// Export files: the plain JSON file, the password-protected envelope and
// CSV, written one item at a time. Nothing here touches the disk; the caller
// writes the result.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "crypto/random.h"
#include "crypto/secret_text.h"
#include "crypto/symmetric_key.h"
#include "store/models/cipher_data.h"
#include "store/models/json_writer.h"
#include "vault/session_lists.h"
#include "vault/vault_error.h"

namespace tessary::vault {

inline constexpr std::uint32_t kExportKdfIterations = 600000;

enum class ExportFormat {
  // The plain file: {"encrypted": false, "folders": [...], "items": [...]},
  // indented by two spaces, the members of each object in byte order of
  // their keys, every text in clear.
  json,
  // The same document without white space: what the protected file seals.
  compact_json,
  // Logins and secure notes under the fixed header, one row each.
  csv,
};

// Where an exported item sits.
struct ExportPlace {
  std::string_view id;
  std::optional<std::string_view> organization_id;
  // Written only when the folder is one of the exported folders.
  std::optional<std::string_view> folder_id;
};

struct ExportedFile {
  crypto::SecretText text;
  std::size_t items = 0;    // the items given
  std::size_t skipped = 0;  // of those, the ones the format has no place for (a card is not a CSV row)
};

// Writes an export file as its items are given, so no document of the whole
// vault is held: each item is written straight into the file's wiping text,
// and a CSV cell built of several texts into a wiping cell buffer first. As
// they grow, the blocks they leave are wiped before they go back to the heap.
class ExportWriter {
 public:
  ExportWriter(ExportFormat format, std::span<const FolderView> folders);
  ExportWriter(const ExportWriter&) = delete;
  ExportWriter& operator=(const ExportWriter&) = delete;
  ~ExportWriter();

  // An item's opened texts, as views of its payload (the vault's export) or
  // held in wiping texts (CipherDataView or OpenedCipherData).
  template <class Text>
  void add(const store::BasicCipherData<Text>& data, const ExportPlace& place);
  // The whole file; the writer is done.
  [[nodiscard]] ExportedFile finish();

 private:
  template <class Text>
  void add_json(const store::BasicCipherData<Text>& data, const ExportPlace& place);
  template <class Text>
  void add_csv(const store::BasicCipherData<Text>& data, const ExportPlace& place);
  [[nodiscard]] std::optional<std::string_view> exported_folder(const std::optional<std::string_view>& id) const;
  void begin_csv();

  ExportFormat format_;
  std::map<std::string, std::string, std::less<>> folders_;  // id to name; of a repeated id the last
  crypto::SecretText file_;
  crypto::SecretText cell_;
  store::SecretJsonWriter writer_;
  std::size_t items_ = 0;
  std::size_t skipped_ = 0;
};

// The file key: PBKDF2-HMAC-SHA256 of the password's UTF-8 bytes over `salt`
// (one 32-byte block), HKDF-SHA256 extract with a zero salt, then expansions
// "enc" and "mac" of 32 bytes each. The intermediate keys are wiped.
// Fails only when the library cannot run (Crypto Internal).
[[nodiscard]] std::expected<crypto::SymmetricKey, VaultError> derive_export_key(std::string_view password,
                                                                                std::span<const std::uint8_t> salt,
                                                                                std::uint32_t iterations);

// Seals the compact plain document (ExportFormat::compact_json) under a key
// derived from the file password: a random 16-byte salt (its Base64 text is
// the PBKDF2 salt), a sealed random UUID to check the password, and the
// document. Fails with InvalidInput when the password has fewer than 8
// characters, or Crypto when the random source fails. Slow (600,000 PBKDF2
// rounds): run it on the blocking pool.
[[nodiscard]] std::expected<nlohmann::json, VaultError> export_protected_json(
    std::string_view document, std::string_view password, crypto::RandomSource& random = crypto::system_random());

// The envelope as the indented JSON text of the export files, or the JSON
// writer's message when it cannot write it.
[[nodiscard]] std::expected<std::string, std::string> export_json_text(const nlohmann::json& document);

}  // namespace tessary::vault
