#pragma once
// The row records of the vault database, one struct per table. Field order
// is column order. Optional fields are NULL columns.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/models/cipher_data.h"
#include "store/models/sync_records.h"  // OrganizationRecord, CollectionRecord
#include "store/sync_state.h"

namespace tessary::store {

// One vault profile (table `profiles`).
struct Profile {
  std::string id;  // UUID v4 text
  std::string email;
  std::optional<std::string> name;
  std::int64_t kdf_type = 0;  // 0 PBKDF2-HMAC-SHA256, 1 Argon2id
  std::int64_t kdf_iterations = 0;
  std::optional<std::int64_t> kdf_memory;
  std::optional<std::int64_t> kdf_parallelism;
  std::string encrypted_user_key;  // EncString under the stretched master key
  std::optional<std::string> public_key;
  std::optional<std::string> encrypted_private_key;
  std::string local_verifier;
  bool sync_enabled = false;  // account vault that syncs with the server
  std::optional<std::string> server_url;
  std::optional<std::string> tenant_slug;
  std::optional<std::string> tenant_id;
  std::optional<std::string> remote_user_id;
  std::optional<std::string> device_identifier;
  std::optional<std::string> encrypted_refresh_token;
  std::optional<std::string> last_sync_at;
  std::string created_at;  // kept by every later save
  std::string updated_at;  // set by the caller before saving
  std::optional<std::string> recovery_key_wrapped;

  bool operator==(const Profile&) const = default;
};

// The tenant value sent to the account server: `tenant_id` when set (even
// empty), else `tenant_slug` when set, else "".
[[nodiscard]] std::string profile_tenant(const Profile& profile);

// One folder (table `folders`).
struct FolderRecord {
  std::string profile_id;
  std::string id;
  std::string name;  // EncString
  std::string revision_date;
  SyncState sync_state = SyncState::local;
  std::optional<std::string> parent_id;
  std::optional<std::string> collection_id;

  bool operator==(const FolderRecord&) const = default;
};

// One item (table `ciphers`). The `cipher_type` column is written from
// `data.type` and never read back.
struct CipherRecord {
  std::string profile_id;
  std::string id;
  std::optional<std::string> organization_id;
  std::optional<std::string> folder_id;
  CipherData data;
  std::vector<std::string> collection_ids;
  std::optional<nlohmann::json> attachments;  // the server's attachment list, any shape
  std::string revision_date;
  std::optional<std::string> base_revision_date;
  std::optional<std::string> deleted_date;
  SyncState sync_state = SyncState::local;
  std::string created_at;  // kept by every later save
  std::string updated_at;  // set by the caller before saving

  bool operator==(const CipherRecord&) const = default;
};

// Both versions of an item in conflict (table `conflicts`), one per item.
struct ConflictRecord {
  std::string profile_id;
  std::string cipher_id;
  CipherData local_data;
  CipherData server_data;
  std::string detected_at;

  bool operator==(const ConflictRecord&) const = default;
};

// The organization key first seen by this vault (table `org_key_pins`).
struct OrgKeyPin {
  std::string organization_id;
  std::string pinned_key;  // type-2 EncString under the user key
  bool changed = false;    // a different key was seen and not accepted

  bool operator==(const OrgKeyPin&) const = default;
};

// The texts of `attachment_blobs.sync_state`; the store interprets only `local`.
namespace attachment_state {
inline constexpr const char* local = "local";
inline constexpr const char* pending_upload = "pending_upload";
inline constexpr const char* cached = "cached";
inline constexpr const char* pending_delete = "pending_delete";
inline constexpr const char* rejected = "rejected";
}  // namespace attachment_state

// One attachment row without its bytes (table `attachment_blobs`).
struct AttachmentBlob {
  std::string profile_id;
  std::string cipher_id;
  std::string attachment_id;
  std::string file_name;
  std::string attachment_key;  // EncString under the item key
  std::int64_t size = 0;
  std::string sync_state;  // an attachment_state text, copied unchecked
  std::optional<std::string> error;
  std::string updated_at;

  bool operator==(const AttachmentBlob&) const = default;
};

// What one pull writes, applied whole in one transaction by Store::apply_sync.
struct SyncPlan {
  std::vector<CipherRecord> ciphers;
  std::vector<std::string> deleted_cipher_ids;
  std::vector<FolderRecord> folders;
  std::vector<std::string> deleted_folder_ids;
  std::vector<ConflictRecord> conflicts;
  // When present, the complete new set; when absent, left as they are.
  std::optional<std::vector<OrganizationRecord>> organizations;
  std::optional<std::vector<CollectionRecord>> collections;
};

}  // namespace tessary::store
