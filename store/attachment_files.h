#pragma once
// The attachments folder: FOLDER/profile_id/attachment_id.tsa, written
// through FOLDER/profile_id/attachment_id.tmp and a rename.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include "store/store_error.h"

namespace tessary::store {

// The id when it is 1 to 100 characters of A-Z, a-z, 0-9, '-' and '_';
// else Corrupt "identificador inválido para arquivo: {id}".
[[nodiscard]] StoreResult<std::string> check_file_id(const std::string& id);

// None when no folder is set (the ids are then not checked); else the file
// of the attachment, after checking both ids (profile id first).
[[nodiscard]] StoreResult<std::optional<std::filesystem::path>> attachment_file_path(
    const std::optional<std::filesystem::path>& folder, const std::string& profile_id,
    const std::string& attachment_id);

// Creates the parent folders, writes the bytes to the ".tmp" sibling, flushes
// them to disk, renames it onto `path` and flushes the folder. A reader of
// `path` sees the old file or the new one, never a part.
[[nodiscard]] std::optional<std::error_code> write_file_atomically(const std::filesystem::path& path,
                                                                   std::span<const std::uint8_t> bytes);

// Deletes the attachment's file when a folder is set; every failure (missing
// file, refusal, invalid id) is ignored.
void remove_attachment_file(const std::optional<std::filesystem::path>& folder, const std::string& profile_id,
                            const std::string& attachment_id);

// Config "não foi possível gravar o anexo na pasta: {}" for an error.
[[nodiscard]] std::optional<StoreError> attachment_write_error(const std::optional<std::error_code>& ec);
// Config "não foi possível renomear o anexo na pasta: {}" for an error.
[[nodiscard]] std::optional<StoreError> attachment_rename_error(const std::optional<std::error_code>& ec);

}  // namespace tessary::store
