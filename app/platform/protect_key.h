#pragma once
// Where the per-user key of protect_for_user lives.
//
// The program's choice (system_key_source): the desktop's Secret Service
// when one already runs on the session bus, else an owner-only key file in
// the per-user data folder. A key is looked up in the Secret Service first,
// then in the file; a new one goes to the Secret Service when its default
// collection is unlocked, else to the file. Nothing here starts a service,
// opens a prompt or unlocks a keyring: a locked key is an error, not a
// reason to make another one (which would orphan what the first sealed).

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "crypto/secure_buffer.h"

namespace tessary::app::platform {

using ProtectKey = crypto::SecureArray<32>;

class ProtectKeySource {
 public:
  virtual ~ProtectKeySource() = default;
  // The stored key; nothing when none is stored yet; a Portuguese reason
  // when the store cannot be read (or holds something that is not a key).
  [[nodiscard]] virtual std::expected<std::optional<ProtectKey>, std::string> find() = 0;
  // A new key from the system random source, stored before it is returned.
  [[nodiscard]] virtual std::expected<ProtectKey, std::string> create() = 0;
};

// The 32 raw key bytes in `file`: created 0600 in a 0700 folder, and read
// only while it is a regular file of this user that nobody else may read.
[[nodiscard]] std::unique_ptr<ProtectKeySource> key_file_source(std::filesystem::path file);

// The key as an item of schema "app.tessary.desktop.ProtectKey" in the
// Secret Service; nullptr when no service already answers on the session bus
// (DBUS_SESSION_BUS_ADDRESS unset, bus unreachable, name without owner).
[[nodiscard]] std::unique_ptr<ProtectKeySource> secret_service_source();

// Looks up in `service` (when there is one) and then in `file`; creates in
// `service` and falls back to `file` when the service cannot store.
[[nodiscard]] std::unique_ptr<ProtectKeySource> combined_key_source(std::unique_ptr<ProtectKeySource> service,
                                                                    std::filesystem::path file);

// The program's source: combined_key_source(secret_service_source(),
// DATA/app.tessary.desktop/chave-protecao.bin); every call fails when the
// per-user data folder is unknown.
[[nodiscard]] std::unique_ptr<ProtectKeySource> system_key_source();

// Test seams. The program never calls these. Each one forgets the key the
// process had loaded; nullptr / nullopt go back to the system's own.
void set_protect_key_source(std::shared_ptr<ProtectKeySource> source);
void set_protect_machine_id(std::optional<std::string> machine_id);

}  // namespace tessary::app::platform
