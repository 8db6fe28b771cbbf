/*
 * Moves the stored attachments to another folder, or to none when the path is blank. The target is
 * checked and probed, the blobs are read into memory, the store is switched and each blob is
 * written again; then the configuration is saved, and the old files go last. A failed write or
 * save rolls the store back to the old folder. The order matters: until the configuration names
 * the new folder, the old files must stay.
 */
#include "app/commands/attachments/attachments_folder.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

#include "app/commands/files/path_checks.h"
#include "app/commands/status/app_status_answer.h"
#include "crypto/random.h"
#include "crypto/unicode.h"
#include "store/attachment_files.h"
#include "store/records.h"
#include "store/system_text.h"

namespace tessary::app::commands {

namespace {

namespace fs = std::filesystem;
using Folder = std::optional<fs::path>;
using KeptBlob = std::pair<store::AttachmentBlob, std::vector<std::uint8_t>>;

AppResult<fs::path> checked_folder(const std::string& trimmed) {
  auto local = check_local_path(trimmed, "uma pasta");
  if (!local) {
    return std::unexpected(AppError::make(
        "INVALID_INPUT",
        "Escolha uma pasta deste computador. Para um compartilhamento de rede, monte-o numa pasta do sistema "
        "(por exemplo, /mnt/rede) e escolha essa pasta"));
  }
  fs::path folder(*local);
  std::error_code ec;
  // The overload with an error code does not throw; a path that cannot be examined gives false and
  // the same answer as a missing folder.
  if (!fs::is_directory(folder, ec)) {
    return std::unexpected(
        AppError::make("INVALID_INPUT", "Pasta não encontrada. Confira se o compartilhamento está montado"));
  }
  return folder;
}

// Writes "ok" to a uniquely named file and removes it at once.
AppResult<void> write_test(const fs::path& folder) {
  auto id = crypto::random_uuid_v4();
  if (!id) return std::unexpected(AppError::from_crypto_error(id.error()));
  std::string hex = *id;
  std::erase(hex, '-');
  // A UUID of 36 characters becomes 32 hex digits here. The random name matters because the open
  // below truncates whatever file has it.
  const fs::path probe = folder / (".tessary-teste-" + hex);
  {
    std::ofstream out(probe, std::ios::binary | std::ios::trunc);
    if (out) out << "ok";
    // Without the flush the two bytes could sit in the stream's buffer, and a full or read-only
    // disk would go unnoticed until the close.
    if (out) out.flush();
    if (!out) {
      // Streams do not promise to set errno, so a zero is replaced to keep the message from
      // reporting success.
      const std::error_code cause(errno != 0 ? errno : EACCES, std::generic_category());
      std::error_code ignored;
      fs::remove(probe, ignored);
      return std::unexpected(
          AppError::make("FORBIDDEN", "Sem permissão de gravar nesta pasta: " + store::system_error_text(cause)));
    }
  }
  // The block above has closed the stream, which some systems require before a file can be
  // removed. A probe that cannot be removed does not refuse the folder.
  std::error_code ignored;
  fs::remove(probe, ignored);
  return {};
}

// Covers all profiles, since they share one folder. The contents are held in memory together, so
// the need grows with the total size of the attachments.
AppResult<std::vector<KeptBlob>> read_every_blob(const store::Store& store) {
  auto profiles = store.list_profiles();
  if (!profiles) return std::unexpected(AppError::from_store_error(profiles.error()));
  std::vector<KeptBlob> kept;
  for (const auto& profile : *profiles) {
    auto rows = store.list_attachment_blobs(profile.id, std::nullopt);
    if (!rows) return std::unexpected(AppError::from_store_error(rows.error()));
    for (const auto& row : *rows) {
      auto found = store.get_attachment_blob(profile.id, row.attachment_id);
      if (!found) return std::unexpected(AppError::from_store_error(found.error()));
      // A row that is gone by the time it is read is skipped, not treated as an error.
      if (*found) kept.push_back(std::move(**found));
    }
  }
  return kept;
}

// Two absent folders are the same, and an absent one differs from any path. Callers test this
// before removing files, because in an unchanged folder the old and the new files are the same
// ones.
bool same_folder(const Folder& a, const Folder& b) { return a.has_value() == b.has_value() && (!a || *a == *b); }

// Rebuilds the path of each file from its row, so the layout must match the store's own. Ids that
// fail the check are skipped, as they become parts of a path to be deleted.
void remove_files(const Folder& folder, const std::vector<KeptBlob>& blobs, std::size_t count,
                  const OldFileRemover& remove) {
  if (!folder) return;
  for (std::size_t i = 0; i < count && i < blobs.size(); ++i) {
    const auto& blob = blobs[i].first;
    if (!store::check_file_id(blob.profile_id) || !store::check_file_id(blob.attachment_id)) continue;
    remove(*folder / blob.profile_id / (blob.attachment_id + ".tsa"));
  }
}

// Puts the store back on the old folder with the first `written` blobs
// written under it again, and drops their copies in the new folder. The old
// files were never touched, so a blob read from there is whole again.
void roll_back(const store::Store& store, const Folder& old_folder, const Folder& new_folder,
               const std::vector<KeptBlob>& blobs, std::size_t written, const OldFileRemover& remove) {
  // Has to come first, because the puts below write to whatever folder the store is set to. If the
  // fourth of five blobs failed, `written` is 3 and blobs 0 to 2 are put back.
  store.set_attachments_folder(old_folder);
  for (std::size_t i = 0; i < written; ++i) (void)store.put_attachment_blob(blobs[i].first, blobs[i].second);
  if (!same_folder(old_folder, new_folder)) remove_files(new_folder, blobs, written, remove);
}

void remove_quietly(const fs::path& file) {
  std::error_code ignored;
  fs::remove(file, ignored);
}

}  // namespace

AppResult<AppStatus> run_attachments_folder_set(AppState& state, const std::optional<std::string>& path,
                                                const OldFileRemover& remove_old) {
  auto store = state.store_slot().require();
  if (!store) return std::unexpected(store.error());
  const std::string_view trimmed = path ? crypto::trim_white_space(*path) : std::string_view{};
  Folder new_folder;
  if (!trimmed.empty()) {
    auto folder = checked_folder(std::string(trimmed));
    if (!folder) return std::unexpected(folder.error());
    if (auto tested = write_test(*folder); !tested) return std::unexpected(tested.error());
    new_folder = std::move(*folder);
  }
  // The conditional gives a temporary, and binding it to this reference keeps it alive to the end
  // of the function.
  const OldFileRemover& remove = remove_old ? remove_old : OldFileRemover(remove_quietly);

  const Folder old_folder = store->attachments_folder();
  std::vector<KeptBlob> blobs;
  // Blobs cannot be read from a folder that is not available, so only the setting changes. The
  // list stays empty, and neither a rollback nor the removal below touches a file.
  if (!store->attachments_available()) {
    store->set_attachments_folder(new_folder);
  } else {
    // Read before the switch: afterwards the store would look for the files in the new folder.
    auto read = read_every_blob(*store);
    if (!read) return std::unexpected(read.error());
    blobs = std::move(*read);
    store->set_attachments_folder(new_folder);
    for (std::size_t i = 0; i < blobs.size(); ++i) {
      if (auto put = store->put_attachment_blob(blobs[i].first, blobs[i].second); !put) {
        // The index of the failed blob equals the number written before it.
        roll_back(*store, old_folder, new_folder, blobs, i, remove);
        return std::unexpected(AppError::from_store_error(put.error()));
      }
    }
  }

  // Copied before the update, so that the old value can be put back if saving fails.
  const std::optional<std::string> previous = state.config().current().attachments_folder;
  auto saved = state.config().update([&](AppConfig& c) {
    c.attachments_folder = new_folder ? std::optional<std::string>(new_folder->string()) : std::nullopt;
  });
  if (!saved) {
    // The file still names the old folder: so do the store and the memory.
    (void)state.config().update([&](AppConfig& c) { c.attachments_folder = previous; });
    roll_back(*store, old_folder, new_folder, blobs, blobs.size(), remove);
    return std::unexpected(saved.error());
  }
  // Only now that the configuration names the new folder do the old files go.
  if (!same_folder(old_folder, new_folder)) remove_files(old_folder, blobs, blobs.size(), remove);

  state.notify_lan_peers();
  return build_app_status(state);
}

CommandAnswer attachments_folder_set(AppState* state, CommandArgs& args) {
  auto path = args.opt_text("path");
  if (!path) return reject(std::move(path.error()));
  auto status = run_attachments_folder_set(*state, *path);
  if (!status) return reject(status.error());
  return status->to_json();
}

}  // namespace tessary::app::commands
