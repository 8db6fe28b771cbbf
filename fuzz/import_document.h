#pragma once
// Imported items written back as the plain export document, so the import
// targets can read what the export writers make of them.

#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vault/transfer/export.h"
#include "vault/transfer/import.h"

namespace tessary::fuzz {

// A folder's name serves as its id.
inline nlohmann::json document_of(const std::vector<vault::ImportedItem>& items) {
  nlohmann::json folders = nlohmann::json::array();
  nlohmann::json list = nlohmann::json::array();
  std::set<std::string> seen;
  for (const auto& item : items) {
    nlohmann::json object = vault::payload_to_export_json(item.data);
    if (item.folder) {
      object["folderId"] = *item.folder;
      if (seen.insert(*item.folder).second) folders.push_back({{"id", *item.folder}, {"name", *item.folder}});
    }
    list.push_back(std::move(object));
  }
  return {{"encrypted", false}, {"folders", std::move(folders)}, {"items", std::move(list)}};
}

}  // namespace tessary::fuzz
