#pragma once
// Imported items written back by the export writer, so the import targets
// can read what the export files make of them.

#include <set>
#include <string>
#include <vector>

#include "vault/transfer/export.h"
#include "vault/transfer/import.h"

namespace tessary::fuzz {

// A folder's name serves as its id.
inline vault::ExportedFile exported(const std::vector<vault::ImportedItem>& items, vault::ExportFormat format) {
  std::vector<vault::FolderView> folders;
  std::set<std::string> seen;
  for (const auto& item : items) {
    if (item.folder && seen.insert(*item.folder).second) {
      folders.push_back({*item.folder, *item.folder, std::nullopt, std::nullopt, store::SyncState::local});
    }
  }
  vault::ExportWriter writer(format, folders);
  for (const auto& item : items) writer.add(item.data, vault::ExportPlace{"", std::nullopt, item.folder});
  return writer.finish();
}

}  // namespace tessary::fuzz
