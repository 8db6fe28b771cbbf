/*
 * Turns the text of an import file into a list of items. import_file prepares the text and passes
 * it to import_json or import_csv. A plain JSON export goes straight to read_document; a protected
 * one first goes through open_envelope, which checks the envelope, derives the key, tests it and
 * decrypts the inner document for the same read_document. A fault in the file as a whole returns
 * an error, while a single unusable item is dropped and the rest are kept.
 */
#include "vault/transfer/import.h"

#include <map>

#include "crypto/kdf_primitives.h"
#include "crypto/symmetric.h"
#include "crypto/unicode.h"
#include "store/models/item_text.h"
#include "store/models/json_text_reader.h"
#include "store/models/secret_body.h"
#include "vault/transfer/export.h"

namespace tessary::vault {
namespace {

using nlohmann::json;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::int64_t kMinFileIterations = 100000;
constexpr std::int64_t kMaxFileIterations = 2000000;

VaultError refused(std::string text) { return VaultError::invalid_input(std::move(text)); }

// Looks for an object, not for JSON in general: a text that starts with "[" goes to the CSV
// reader.
bool starts_json(std::string_view text) {
  const std::string_view visible = crypto::trim_white_space(text);
  return !visible.empty() && visible.front() == '{';
}

// Strict about the type: the string "true" or the number 1 counts as false, so a file with such an
// "encrypted" member is read as a plain export.
bool is_true(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

// The pointer refers into the JSON value, so it is good while that value lives unchanged. Null
// stands for both a missing member and one of another type.
const std::string* text_member(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

// Gives 0 for a missing member, for a fraction such as 600000.0 and for an unsigned value above
// INT64_MAX, which a plain cast would make negative. Since 0 lies below kMinFileIterations,
// read_protected_file refuses these cases through its range check.
std::int64_t integer_or_zero(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return 0;
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    return value > static_cast<std::uint64_t>(INT64_MAX) ? 0 : static_cast<std::int64_t>(value);
  }
  return it->get<std::int64_t>();
}

bool is_supported_sealed(const std::string& text) { return text.size() >= 2 && text.starts_with("2."); }

// A document holding plain item texts, read by the reader that wipes its
// scratch; a text that is not one document reads as discarded.
json read_document_text(std::string_view text) {
  auto parsed = store::parse_json_text(text);
  if (!parsed) return json(json::value_t::discarded);
  return std::move(*parsed);
}

std::expected<json, VaultError> open_envelope(const json& file, std::string_view password) {
  auto envelope = read_protected_file(file);
  if (!envelope) return std::unexpected(envelope.error());
  auto derived = derive_export_key(password, crypto::as_bytes(envelope->salt), envelope->iterations);
  if (!derived) return std::unexpected(derived.error());
  const crypto::SymmetricKey key = std::move(*derived);
  // The validation text is opened before the data because a MAC mismatch here is what tells a
  // wrong password from a damaged file. Once it has passed, the key is known to fit, so a failure
  // on the data is reported as a crypto error.
  if (auto checked = crypto::decrypt_to_text_lenient(envelope->validation, key); !checked) {
    if (checked.error().kind() == crypto::CryptoErrorKind::InvalidMac) {
      return std::unexpected(VaultError::wrong_password());
    }
    return std::unexpected(VaultError::crypto(checked.error()));
  }
  auto opened = crypto::decrypt_to_text_lenient(envelope->data, key);
  if (!opened) return std::unexpected(VaultError::crypto(opened.error()));
  json document = read_document_text(opened->view());
  if (document.is_discarded()) return std::unexpected(refused("Conteúdo do arquivo inválido"));
  return document;
}

// Folder id to name, for names that are texts; the last entry of an id wins.
std::map<std::string, json> folder_map(const json& folders) {
  std::map<std::string, json> names;
  for (const auto& folder : folders) {
    if (!folder.is_object()) continue;
    const std::string* id = text_member(folder, "id");
    if (id == nullptr) continue;
    const auto name = folder.find("name");
    // A name that is missing or not a text is stored too, so it replaces an earlier one: id "a"
    // named "Work", then "a" without a name, leaves "a" without a usable name.
    names[*id] = name == folder.end() ? json() : *name;
  }
  return names;
}

// A folder that can't be resolved does not cost the item: with an unknown id, no folder list or a
// name that is not a text, the item is imported without a folder.
std::optional<std::string> folder_of(const json& element, const std::optional<std::map<std::string, json>>& folders) {
  const std::string* id = text_member(element, "folderId");
  if (id == nullptr || !folders) return std::nullopt;
  const auto it = folders->find(*id);
  if (it == folders->end() || !it->second.is_string()) return std::nullopt;
  return it->second.get<std::string>();
}

std::expected<std::vector<ImportedItem>, VaultError> read_document(const json& document) {
  std::optional<std::map<std::string, json>> folders;
  if (const auto it = document.find("folders"); it != document.end() && it->is_array()) folders = folder_map(*it);
  const auto items = document.find("items");
  if (items == document.end() || !items->is_array()) return std::unexpected(refused("Arquivo sem itens"));
  std::vector<ImportedItem> out;
  out.reserve(items->size());
  for (const auto& element : *items) {
    auto data = store::OpenedCipherData::from_value(element);
    if (!data) continue;
    // A name of white space alone counts as no name.
    if (crypto::trim_white_space(data->name).empty() || data->type < 1 || data->type > 5) continue;
    // Old passwords in the file are not carried over to the imported item.
    data->password_history.clear();
    ImportedItem item{std::move(*data), element.is_object() ? folder_of(element, folders) : std::nullopt};
    out.push_back(std::move(item));
  }
  return out;
}

std::expected<std::vector<ImportedItem>, VaultError> import_json(std::string_view text,
                                                                 std::optional<std::string_view> password) {
  const store::SecretBody file_texts(read_document_text(text));
  // file refers into file_texts, which has to stay alive until the items have been read.
  const json& file = *file_texts.value;
  if (file.is_discarded() || !file.is_object()) return std::unexpected(refused("Arquivo JSON inválido"));
  if (!is_true(file, "encrypted")) return read_document(file);
  if (!is_true(file, "passwordProtected")) {
    return std::unexpected(
        refused("Exportação cifrada com a chave de outra conta não pode ser importada; exporte protegida por senha"));
  }
  if (!password) return std::unexpected(refused("Este arquivo é protegido por senha"));
  auto document = open_envelope(file, *password);
  if (!document) return std::unexpected(document.error());
  const store::SecretBody document_texts(std::move(*document));
  if (!document_texts.value->is_object()) return std::unexpected(refused("Arquivo sem itens"));
  return read_document(*document_texts.value);
}

}  // namespace

std::expected<ProtectedFile, VaultError> read_protected_file(const nlohmann::json& file) {
  const std::string* salt = text_member(file, "salt");
  const std::string* data = text_member(file, "data");
  const std::string* validation = text_member(file, "encKeyValidation_DO_NOT_EDIT");
  if (salt == nullptr || data == nullptr || validation == nullptr) {
    return std::unexpected(refused("Arquivo protegido incompleto"));
  }
  const std::int64_t iterations = integer_or_zero(file, "kdfIterations");
  const auto kdf_type = file.find("kdfType");
  // The integer test is needed because JSON 0.0 also compares equal to 0; with it, a kdfType of
  // 0.0 is refused.
  const bool pbkdf2 = kdf_type != file.end() && kdf_type->is_number_integer() && *kdf_type == 0;
  // The range check comes before the cast to 32 bits below, so the cast can't change the value.
  // The upper limit also bounds how long a file can keep the key derivation running.
  if (!pbkdf2 || iterations < kMinFileIterations || iterations > kMaxFileIterations || !is_supported_sealed(*data) ||
      !is_supported_sealed(*validation)) {
    return std::unexpected(refused("Formato de arquivo protegido não suportado"));
  }
  return ProtectedFile{*salt, *data, *validation, static_cast<std::uint32_t>(iterations)};
}

std::expected<std::vector<ImportedItem>, VaultError> import_file(std::string_view text,
                                                                 std::optional<std::string_view> password) {
  while (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  // Checked before either reader sees the text. A Latin-1 file fails here as soon as an accented
  // letter is followed by a plain one: in "é" as byte E9, the lead byte lacks its continuation
  // bytes.
  if (!crypto::is_valid_utf8(text)) {
    return std::unexpected(refused("O arquivo não está em UTF-8: salve-o como texto UTF-8 e importe de novo"));
  }
  if (starts_json(text)) return import_json(text, password);
  return import_csv(text);
}

}  // namespace tessary::vault
