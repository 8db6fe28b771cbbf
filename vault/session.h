#pragma once
// VaultSession: the unlocked vault. It holds the user key, the organization
// keys that could be opened, the organizations whose key changed, the pins
// made in this session, a copy of the profile row and a pending private-key
// migration. It is shared by reference counting (std::shared_ptr); when the
// last holder drops it every key it holds is wiped (the key types wipe
// themselves).
//
// Every operation may be called from any thread and blocks only on the
// session's own locks, which are never held across I/O. Lock order, for the
// organization key operations that hold more than one: org_key_pins, then
// org_keys, then changed_org_keys.

#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/master_key.h"
#include "crypto/secure_buffer.h"
#include "crypto/symmetric_key.h"
#include "store/records.h"
#include "vault/vault_error.h"

namespace tessary::vault {

inline constexpr std::string_view kUndecryptable = "[não foi possível decifrar]";

// A private key still stored in the legacy plain form, sealed again in memory.
struct PendingKeyMigration {
  std::string stored_private_key;    // the profile's text exactly as stored
  std::string migrated_private_key;  // the same PKCS#8 key as a type-2 EncString under the user key
  std::optional<crypto::SecureBuffer> master_password_hash;  // of the last unlock, for the upload

  [[nodiscard]] PendingKeyMigration clone() const;
};

// The result of installing organization keys (see org_keys.h).
struct OrgKeyInstall {
  std::vector<store::OrgKeyPin> pins_to_save;
  std::vector<std::string> changed_org_ids;
};

class VaultSession {
 public:
  // A session over a fresh user key (vault creation); empty maps, no migration.
  [[nodiscard]] static std::shared_ptr<VaultSession> create(store::Profile profile, crypto::SymmetricKey user_key);

  // Unlocks with the master key: opens the user key (a MAC or padding failure
  // is WrongPassword, any other failure Crypto), then checks the private key:
  // a legacy plain key is re-sealed in memory as a pending migration; a sealed
  // key must open with the user key (else Crypto).
  [[nodiscard]] static std::expected<std::shared_ptr<VaultSession>, VaultError> open(
      store::Profile profile, const crypto::MasterKey& master_key);

  // The local unlock of a stored profile: the verifier proves the password
  // (else WrongPassword) before the keys open, and the master password hash
  // is kept so that a pending private-key migration can prove the password
  // to the server. A full key derivation: run on the blocking pool.
  [[nodiscard]] static std::expected<std::shared_ptr<VaultSession>, VaultError> unlock(const store::Profile& profile,
                                                                                       std::string_view password);

  VaultSession(const VaultSession&) = delete;
  VaultSession& operator=(const VaultSession&) = delete;

  // --- profile -------------------------------------------------------------
  [[nodiscard]] store::Profile profile() const;
  void set_profile(store::Profile profile);
  [[nodiscard]] std::string profile_id() const;
  [[nodiscard]] bool sync_enabled() const;

  // --- keys ----------------------------------------------------------------
  // Read-only access for the operations that seal under the user key itself.
  [[nodiscard]] const crypto::SymmetricKey& user_key() const noexcept { return user_key_; }
  [[nodiscard]] bool has_org_key(const std::string& org_id) const;
  [[nodiscard]] bool org_key_changed(const std::string& org_id) const;
  // A copy of the organization key: OrgKeyChanged first, then MissingOrgKey.
  [[nodiscard]] std::expected<crypto::SymmetricKey, VaultError> org_key(const std::string& org_id) const;
  [[nodiscard]] std::expected<void, VaultError> ensure_org_key(const std::string& org_id) const;

  // --- private key and its migration ---------------------------------------
  // The encrypted private key to use or send: the migrated text while a
  // migration is pending for the profile's current text, else the profile's.
  [[nodiscard]] std::optional<std::string> stored_private_key() const;
  [[nodiscard]] std::optional<PendingKeyMigration> pending_key_migration() const;
  void clear_pending_key_migration();
  // Kept only while a migration is pending; otherwise dropped (and wiped).
  void set_master_password_hash(crypto::SecureBuffer hash);
  // The fingerprint phrase of the session's key pair; nothing without a private key.
  [[nodiscard]] std::expected<std::optional<std::string>, VaultError> fingerprint(const std::string& user_id) const;

  // --- sealing and opening --------------------------------------------------
  // Type-2 text under the organization's key (its OrgKeyChanged or
  // MissingOrgKey is the result) or, without an id, the user key.
  [[nodiscard]] std::expected<std::string, VaultError> encrypt_text(const std::optional<std::string>& org_id,
                                                                    std::string_view text) const;
  // Opens with the organization's key when loaded, falling back to the user
  // key; only a failure with the user key is an error (Crypto).
  [[nodiscard]] std::expected<crypto::SecureBuffer, VaultError> decrypt_text(const std::optional<std::string>& org_id,
                                                                             std::string_view text) const;
  // Folder names: the user key, then every organization key, else the placeholder.
  [[nodiscard]] std::string decrypt_or_placeholder(std::string_view text) const;
  // A collection name: its organization's key when loaded, else the user key;
  // a text that is not an EncString is kept; a failure gives the placeholder.
  [[nodiscard]] std::string decrypt_collection_name(const std::string& org_id, std::string_view text) const;

  // --- organization keys and pins (org_keys.cpp) -----------------------------
  // Fills the organization keys from the rows and the stored pins (trust on
  // first use). Never fails: every problem is logged and handled.
  [[nodiscard]] OrgKeyInstall install_org_keys(const std::vector<store::OrganizationRecord>& organizations,
                                               const std::vector<store::OrgKeyPin>& stored_pins);
  // Trusts the organization's current key; the caller stores the pin.
  [[nodiscard]] std::expected<store::OrgKeyPin, VaultError> accept_org_key(const store::OrganizationRecord& org);

 private:
  VaultSession(store::Profile profile, crypto::SymmetricKey user_key);

  // Declaration order is release order.
  mutable std::shared_mutex profile_mutex_;
  store::Profile profile_;
  const crypto::SymmetricKey user_key_;
  mutable std::shared_mutex org_keys_mutex_;
  std::map<std::string, crypto::SymmetricKey> org_keys_;
  mutable std::shared_mutex changed_mutex_;
  std::set<std::string> changed_org_keys_;
  mutable std::shared_mutex pins_mutex_;
  std::map<std::string, std::string> org_key_pins_;
  mutable std::mutex migration_mutex_;
  std::optional<PendingKeyMigration> pending_key_migration_;
};

using SessionPtr = std::shared_ptr<VaultSession>;

}  // namespace tessary::vault
