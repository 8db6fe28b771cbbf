/*
 * Walks a profile's attachment rows and moves them along by state: a waiting upload becomes cached
 * or rejected, and a waiting deletion disappears once the server no longer has the file. The row
 * helpers return an error only for what must end the whole pass; a refusal of one row goes into
 * the report instead. The clean-up compares cached rows with the locally stored items, so it is
 * only as current as the last refresh of those items.
 */
#include "sync/attachment_pass.h"

#include <utility>

#include "api/attachments.h"
#include "store/records.h"

namespace tessary::sync {
namespace {

using store::AttachmentBlob;
namespace state = store::attachment_state;

// “...” as the report shows file names.
std::string quoted(const std::string& name) { return "\u201c" + name + "\u201d"; }

// Success here means that the pass may go on, not that the file was sent: skipped and refused rows
// return it too.
SyncResult<void> upload_row(const SyncContext& ctx, const std::string& pid, const AttachmentBlob& row,
                            store::SyncReport& report) {
  auto item = ctx.store.get_cipher(pid, row.cipher_id);
  if (!item) return std::unexpected(SyncError::store(item.error()));
  // The item must exist on the server first; tried again next sync.
  if (!*item || (*item)->sync_state == store::SyncState::pending_create) return {};
  auto stored = ctx.store.get_attachment_blob(pid, row.attachment_id);
  if (!stored) return std::unexpected(SyncError::store(stored.error()));
  // A row that is no longer stored has nothing to send and counts as done.
  if (!*stored) return {};
  const auto& [blob, data] = **stored;

  api::AttachmentUpload upload{blob.cipher_id, blob.file_name, blob.attachment_key,
                               std::string(data.begin(), data.end())};
  auto server_id = api::upload_attachment(ctx.api, ctx.access_token, ctx.tenant, std::move(upload));
  if (server_id) {
    // The update is addressed by the local id and also carries the id the server gave the
    // attachment.
    auto done = ctx.store.set_attachment_blob_state(pid, blob.attachment_id, state::cached, std::nullopt, *server_id);
    if (!done) return std::unexpected(SyncError::store(done.error()));
    ++report.pushed;
    return {};
  }
  // Returns before any state is written, so the row stays "pending_upload" and the next sync sends
  // it again.
  if (api::stops_attachment_pass(server_id.error())) {
    return std::unexpected(SyncError::api(server_id.error()));
  }
  const std::string text = server_id.error().message();
  // Leaving "pending_upload" keeps later passes from sending the refused file again. The state is
  // stored before the report line is added, so a failed write reports no refusal.
  auto done = ctx.store.set_attachment_blob_state(pid, blob.attachment_id, state::rejected, text, std::nullopt);
  if (!done) return std::unexpected(SyncError::store(done.error()));
  report.rejected.push_back("Anexo " + quoted(blob.file_name) + ": " + text);
  return {};
}

// Unlike a refused upload, a refused deletion writes no state, so it is tried and reported again
// by the next sync.
SyncResult<void> delete_row(const SyncContext& ctx, const std::string& pid, const AttachmentBlob& row,
                            store::SyncReport& report) {
  auto deleted = api::delete_remote_attachment(ctx.api, ctx.access_token, ctx.tenant, row.cipher_id, row.attachment_id);
  // A 404 means the goal is already reached, for example when an earlier deletion worked but its
  // answer was lost. The row is then dropped and counted like a normal deletion.
  const bool gone =
      deleted || (deleted.error().is(api::ApiError::Kind::Status) && deleted.error().http_status() == 404);
  if (gone) {
    if (auto done = ctx.store.delete_attachment_blob(pid, row.attachment_id); !done) {
      return std::unexpected(SyncError::store(done.error()));
    }
    ++report.pushed;
    return {};
  }
  if (api::stops_attachment_pass(deleted.error())) {
    return std::unexpected(SyncError::api(deleted.error()));
  }
  report.rejected.push_back("Excluir o anexo " + quoted(row.file_name) + ": " + deleted.error().message());
  return {};
}

// The item still lists the attachment: an element with a text "Id" equal to it.
bool item_lists(const store::CipherRecord& item, const std::string& attachment_id) {
  // Without an array the item lists nothing, so the clean-up removes its cached rows.
  if (!item.attachments || !item.attachments->is_array()) return false;
  for (const auto& element : *item.attachments) {
    if (!element.is_object()) continue;
    const auto id = element.find("Id");
    // The type test must come before get_ref, which throws when the value is not a string.
    if (id != element.end() && id->is_string() && id->get_ref<const std::string&>() == attachment_id) {
      return true;
    }
  }
  return false;
}

}  // namespace

SyncResult<void> sync_attachments(const SyncContext& ctx, const std::string& profile_id, store::SyncReport& report) {
  if (!ctx.store.attachments_available()) return {};
  auto rows = ctx.store.list_attachment_blobs(profile_id, std::nullopt);
  if (!rows) return std::unexpected(SyncError::store(rows.error()));
  for (const auto& row : *rows) {
    // Starts out as success, so rows in other states pass through untouched.
    SyncResult<void> done;
    if (row.sync_state == state::pending_upload) {
      done = upload_row(ctx, profile_id, row, report);
    } else if (row.sync_state == state::pending_delete) {
      done = delete_row(ctx, profile_id, row, report);
    }
    if (!done) return done;
  }
  return {};
}

SyncResult<void> prune_cached_blobs(const SyncContext& ctx, const std::string& profile_id) {
  if (!ctx.store.attachments_available()) return {};
  auto rows = ctx.store.list_attachment_blobs(profile_id, std::nullopt);
  if (!rows) return std::unexpected(SyncError::store(rows.error()));
  for (const auto& row : *rows) {
    // A waiting upload is not listed by the server yet; without this test the clean-up would
    // delete the file before it was sent.
    if (row.sync_state != state::cached) continue;
    auto item = ctx.store.get_cipher(profile_id, row.cipher_id);
    if (!item) return std::unexpected(SyncError::store(item.error()));
    // A cached row whose item is gone locally fails this test too, and is deleted.
    if (*item && item_lists(**item, row.attachment_id)) continue;
    if (auto done = ctx.store.delete_attachment_blob(profile_id, row.attachment_id); !done) {
      return std::unexpected(SyncError::store(done.error()));
    }
  }
  return {};
}

}  // namespace tessary::sync
