#include <map>

#include "vault/transfer/csv.h"
#include "vault/transfer/export.h"

namespace tessary::vault {
namespace {

using nlohmann::json;

std::string text_member(const json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

std::optional<std::int64_t> integer_member(const json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_number_integer() && !it->is_number_unsigned()) return it->get<std::int64_t>();
  if (it->is_number_unsigned() && it->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
    return static_cast<std::int64_t>(it->get<std::uint64_t>());
  }
  return std::nullopt;
}

const json& member_or_null(const json& object, const char* key) {
  static const json kNull;
  if (!object.is_object()) return kNull;
  const auto it = object.find(key);
  return it == object.end() ? kNull : *it;
}

std::map<std::string, std::string> folder_names(const json& document) {
  std::map<std::string, std::string> names;
  const json& folders = member_or_null(document, "folders");
  if (!folders.is_array()) return names;
  for (const auto& folder : folders) names[text_member(folder, "id")] = text_member(folder, "name");
  return names;
}

std::string fields_cell(const json& item) {
  std::string cell;
  const json& fields = member_or_null(item, "fields");
  if (!fields.is_array()) return cell;
  bool first = true;
  for (const auto& field : fields) {
    if (!first) cell += '\n';
    first = false;
    cell += text_member(field, "name") + ": " + text_member(field, "value");
  }
  return cell;
}

std::string uris_cell(const json& login) {
  std::string cell;
  const json& uris = member_or_null(login, "uris");
  if (!uris.is_array()) return cell;
  bool first = true;
  for (const auto& uri : uris) {
    if (!first) cell += ',';
    first = false;
    cell += text_member(uri, "uri");
  }
  return cell;
}

CsvRow item_row(const json& item, std::int64_t type, const std::map<std::string, std::string>& folders) {
  std::string folder;
  if (const json& id = member_or_null(item, "folderId"); id.is_string()) {
    if (const auto it = folders.find(id.get<std::string>()); it != folders.end()) folder = it->second;
  }
  const json& favorite = member_or_null(item, "favorite");
  const json& login = member_or_null(item, "login");
  return {"",
          folder,
          favorite.is_boolean() && favorite.get<bool>() ? "1" : "",
          type == 1 ? "login" : "note",
          text_member(item, "name"),
          text_member(item, "notes"),
          fields_cell(item),
          std::to_string(integer_member(item, "reprompt").value_or(0)),
          uris_cell(login),
          text_member(login, "username"),
          text_member(login, "password"),
          text_member(login, "totp")};
}

}  // namespace

CsvExport export_csv(const nlohmann::json& document) {
  const auto folders = folder_names(document);
  std::vector<CsvRow> rows = {{"collections", "folder", "favorite", "type", "name", "notes", "fields", "reprompt",
                               "login_uri", "login_username", "login_password", "login_totp"}};
  std::size_t skipped = 0;
  const json& items = member_or_null(document, "items");
  if (items.is_array()) {
    for (const auto& item : items) {
      const std::int64_t type = integer_member(item, "type").value_or(0);
      if (type != 1 && type != 2) {
        ++skipped;
        continue;
      }
      rows.push_back(item_row(item, type, folders));
    }
  }
  return CsvExport{write_csv(rows), skipped};
}

}  // namespace tessary::vault
