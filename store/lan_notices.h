#pragma once
// LAN change notices: how the desktops sharing one PostgreSQL workspace tell
// each other that a profile's vault changed, and the per-profile sync lock
// among them. A notice carries no vault content, only a nonce and a MAC
// keyed with the profile id.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "store/store.h"

namespace tessary::store {

inline constexpr std::string_view kLanChannel = "tessary_desktop";

struct LanChangeNotice {
  std::array<std::uint8_t, 16> nonce;
  std::array<std::uint8_t, 16> mac;
  bool operator==(const LanChangeNotice&) const = default;
};

// First 16 bytes of HMAC-SHA256(key = profile id, label || nonce).
[[nodiscard]] std::array<std::uint8_t, 16> change_notice_mac(std::string_view profile_id,
                                                             std::span<const std::uint8_t> nonce);

// Sends one notice for the profile on the workspace's channel; nothing on
// SQLite. A failure is logged at debug level and swallowed. Blocking.
void notify_lan_peers(const Store& store, const std::string& profile_id);

// Reads a payload "instance:nonce.mac"; nothing for the receiver's own
// notices (`own_prefix` = its instance id and ':') and for malformed ones.
[[nodiscard]] std::optional<LanChangeNotice> read_change_notice(std::string_view payload, std::string_view own_prefix);

// Listens for the other desktops' notices over a connection of its own and
// hands each readable one to `handler`; after a lost connection or a failed
// attempt it calls `handler` without a notice, waits (2 s doubling to 60 s)
// and reconnects. Ends when `handler` answers false, or within about a
// second of `stop` answering true. Blocking: run it on a thread of its own.
using LanNoticeHandler = std::function<bool(const std::optional<LanChangeNotice>&)>;
void listen_lan_changes(const Store& store, const std::string& url, const LanNoticeHandler& handler,
                        const std::function<bool()>& stop);

// The workspace-wide sync lock of one profile: a session advisory lock on a
// connection taken out of the pool for the lock's lifetime. Releasing it
// unlocks and closes that connection (it never goes back to the pool).
class LanSyncLock {
 public:
  LanSyncLock(LanSyncLock&&) noexcept;
  LanSyncLock& operator=(LanSyncLock&&) noexcept;
  ~LanSyncLock();

 private:
  friend StoreResult<std::optional<LanSyncLock>> try_lan_sync_lock(const Store&, const std::string&);
  struct Held;
  explicit LanSyncLock(std::unique_ptr<Held> held);
  std::unique_ptr<Held> held_;
};

// Tries the lock keyed "tessary-sync:" + profile id without waiting:
// nothing when another session holds it. Only for a PostgreSQL store.
[[nodiscard]] StoreResult<std::optional<LanSyncLock>> try_lan_sync_lock(const Store& store,
                                                                        const std::string& profile_id);

}  // namespace tessary::store
