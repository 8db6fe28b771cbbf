#pragma once
// Export files: the plain JSON document, the password-protected envelope and
// CSV. Nothing here touches the disk; the caller writes the result.

#include <cstdint>
#include <expected>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "crypto/random.h"
#include "crypto/symmetric_key.h"
#include "store/records.h"
#include "vault/session.h"
#include "vault/session_lists.h"
#include "vault/summaries.h"
#include "vault/vault_error.h"

namespace tessary::vault {

inline constexpr std::uint32_t kExportKdfIterations = 600000;

// The plain export document: {"encrypted": false, "folders": [...], "items":
// [...]} with every text in clear. Items in the trash or pending deletion are
// left out; the rest keep the order of `rows`. Never fails: a text that does
// not open is exported as the placeholder.
[[nodiscard]] nlohmann::json export_json(const VaultSession& session, const std::vector<store::CipherRecord>& rows,
                                         const std::vector<FolderView>& folders);

// The members of one item object of the plain document that come from its
// payload: "type", "reprompt", "name", "notes", "favorite", "collectionIds",
// "fields" and the part of its type (a login, a note, ...).
[[nodiscard]] nlohmann::json payload_to_export_json(const store::OpenedCipherData& data);

// One item object of the plain document; "folderId" only when the folder is exported.
[[nodiscard]] nlohmann::json item_to_export_json(const VaultSession& session, const std::set<std::string>& folder_ids,
                                                 const store::CipherRecord& row);
// The same through a listing's opener, for many items in a row.
[[nodiscard]] nlohmann::json item_to_export_json(ListingOpener& opener, const std::set<std::string>& folder_ids,
                                                 const store::CipherRecord& row);

// The file key: PBKDF2-HMAC-SHA256 of the password's UTF-8 bytes over `salt`
// (one 32-byte block), HKDF-SHA256 extract with a zero salt, then expansions
// "enc" and "mac" of 32 bytes each. The intermediate keys are wiped.
// Fails only when the library cannot run (Crypto Internal).
[[nodiscard]] std::expected<crypto::SymmetricKey, VaultError> derive_export_key(std::string_view password,
                                                                                std::span<const std::uint8_t> salt,
                                                                                std::uint32_t iterations);

// Seals the plain document under a key derived from the file password: a
// random 16-byte salt (its Base64 text is the PBKDF2 salt), a sealed random
// UUID to check the password, and the compact document. Fails with
// InvalidInput when the password has fewer than 8 characters, or Crypto when
// the random source fails. Slow (600,000 PBKDF2 rounds): run it on the
// blocking pool.
[[nodiscard]] std::expected<nlohmann::json, VaultError> export_protected_json(
    nlohmann::json document, std::string_view password, crypto::RandomSource& random = crypto::system_random());

struct CsvExport {
  std::string text;
  std::size_t skipped = 0;  // items that have no CSV row (cards, identities, authenticators)
};

// Logins and secure notes of the plain document as CSV under the fixed header.
[[nodiscard]] CsvExport export_csv(const nlohmann::json& document);

// The document as the indented JSON text of the export files, or the JSON
// writer's message when it cannot write it.
[[nodiscard]] std::expected<std::string, std::string> export_json_text(const nlohmann::json& document);

}  // namespace tessary::vault
