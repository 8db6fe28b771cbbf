// Organization keys: trust on first use. The first key seen for an
// organization is pinned under the user key; a later copy that differs, or
// cannot be opened while a pin exists, is not adopted until accepted.

#include "crypto/org_keys.h"
#include "vault/log.h"
#include "vault/org_keys.h"
#include "vault/session.h"

namespace tessary::vault {
namespace {

// A pin as find_pin saw it, copied out so that later writes to the session's pins do not affect
// it. `changed` tells whether the stored pin is already flagged.
struct PinSeen {
  std::string text;
  bool changed = false;
};

// A stored pin wins over the session's. The session map covers pins that are not among the stored
// ones, for example when saving them failed; it keeps no flag, so they come back as unchanged.
std::optional<PinSeen> find_pin(const std::map<std::string, const store::OrgKeyPin*>& stored,
                                const std::map<std::string, std::string>& session_pins, const std::string& org_id) {
  if (!stored.empty()) {
    if (const auto it = stored.find(org_id); it != stored.end()) {
      return PinSeen{it->second->pinned_key, it->second->changed};
    }
  }
  if (const auto it = session_pins.find(org_id); it != session_pins.end()) return PinSeen{it->second, false};
  return std::nullopt;
}

}  // namespace

// Rebuilds the whole key map, so an organization missing from `organizations` loses its key.
// pins_mutex_ is held throughout, which keeps two concurrent runs from each pinning a different
// first key. Nothing is written to the store here; the caller must save pins_to_save.
OrgKeyInstall VaultSession::install_org_keys(const std::vector<store::OrganizationRecord>& organizations,
                                             const std::vector<store::OrgKeyPin>& stored_pins) {
  const std::optional<std::string> private_key = stored_private_key();
  std::map<std::string, const store::OrgKeyPin*> stored;
  // The map points into `stored_pins`, which outlives it.
  for (const auto& pin : stored_pins) stored.emplace(pin.organization_id, &pin);

  std::unique_lock pins_lock(pins_mutex_);
  std::map<std::string, crypto::SymmetricKey> keys;
  std::set<std::string> changed;
  OrgKeyInstall result;
  const auto log = session_log();

  for (const auto& org : organizations) {
    auto server_key = crypto::decrypt_org_key(org.encrypted_key, user_key_, private_key);
    std::optional<PinSeen> pin = find_pin(stored, org_key_pins_, org.id);
    std::optional<crypto::SymmetricKey> pinned_key;
    if (pin) {
      // Pins are wrapped under the user key, so no private key is passed.
      auto opened = crypto::decrypt_org_key(pin->text, user_key_, std::nullopt);
      if (opened) {
        pinned_key = std::move(*opened);
      } else {
        log->warn("chave fixada da organização {} ilegível: {}", org.id, opened.error().message());
      }
    }
    if (server_key && !pinned_key) {
      auto pin_text = crypto::wrap_key_b64(*server_key, user_key_);
      if (!pin_text) {
        log->warn("chave da organização {} ilegível: {}", org.id, pin_text.error().message());
        continue;
      }
      org_key_pins_[org.id] = *pin_text;
      result.pins_to_save.push_back(store::OrgKeyPin{org.id, std::move(*pin_text), false});
      keys.insert_or_assign(org.id, std::move(*server_key));
      continue;
    }
    // A server key that reaches this point has an opened pin beside it, because the branch above
    // took the other case. If the pin was flagged and the server is back to the pinned key, the
    // flag is cleared.
    if (server_key && *server_key == *pinned_key) {
      if (pin->changed) result.pins_to_save.push_back(store::OrgKeyPin{org.id, pin->text, false});
      keys.insert_or_assign(org.id, std::move(*server_key));
      continue;
    }
    if (!server_key && !pinned_key) {
      log->warn("chave da organização {} ilegível: {}", org.id, server_key.error().message());
      continue;
    }
    // Only cases with an opened pin remain. With A pinned and B on the server, A stays in use and
    // the organization is listed as changed.
    if (server_key) {
      log->warn("a chave da organização {} mudou no servidor; troca recusada até a confirmação", org.id);
    } else {
      log->warn("chave da organização {} no servidor ilegível: {}", org.id, server_key.error().message());
    }
    // The flag is saved once, but the organization is reported on every run until the keys agree
    // or the new one is accepted.
    if (!pin->changed) result.pins_to_save.push_back(store::OrgKeyPin{org.id, pin->text, true});
    changed.insert(org.id);
    result.changed_org_ids.push_back(org.id);
    keys.insert_or_assign(org.id, std::move(*pinned_key));
  }

  {
    // Swapping keeps the lock short, and readers see either the old map or the complete new one.
    // The old keys are destroyed on return, after this lock is released.
    std::unique_lock keys_lock(org_keys_mutex_);
    org_keys_.swap(keys);
  }
  {
    std::unique_lock changed_lock(changed_mutex_);
    changed_org_keys_.swap(changed);
  }
  return result;
}

// Opens and wraps the key before taking any lock, so a failure changes nothing. The caller must
// save the returned pin: stored pins win in find_pin, so an old one left there would report the
// change again at the next install.
std::expected<store::OrgKeyPin, VaultError> VaultSession::accept_org_key(const store::OrganizationRecord& org) {
  auto key = crypto::decrypt_org_key(org.encrypted_key, user_key_, stored_private_key());
  if (!key) return std::unexpected(VaultError::crypto(key.error()));
  auto pin_text = crypto::wrap_key_b64(*key, user_key_);
  if (!pin_text) return std::unexpected(VaultError::crypto(pin_text.error()));
  {
    std::unique_lock lock(pins_mutex_);
    org_key_pins_[org.id] = *pin_text;
  }
  {
    std::unique_lock lock(org_keys_mutex_);
    org_keys_.insert_or_assign(org.id, std::move(*key));
  }
  {
    std::unique_lock lock(changed_mutex_);
    changed_org_keys_.erase(org.id);
  }
  return store::OrgKeyPin{org.id, std::move(*pin_text), false};
}

// The session takes the new keys before the pins are saved, so a store error here does not undo
// the install. A later run offers the unsaved pins again.
std::expected<std::vector<std::string>, VaultError> refresh_org_keys(const store::Store& store, VaultSession& session) {
  const std::string profile_id = session.profile_id();
  auto organizations = store.list_organizations(profile_id);
  if (!organizations) return std::unexpected(VaultError::store(organizations.error()));
  auto pins = store.list_org_key_pins(profile_id);
  if (!pins) return std::unexpected(VaultError::store(pins.error()));
  OrgKeyInstall install = session.install_org_keys(*organizations, *pins);
  for (const auto& pin : install.pins_to_save) {
    if (auto saved = store.save_org_key_pin(profile_id, pin); !saved) {
      return std::unexpected(VaultError::store(saved.error()));
    }
  }
  return std::move(install.changed_org_ids);
}

}  // namespace tessary::vault
