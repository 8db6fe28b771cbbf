#pragma once
// LAN change notices: how the desktops sharing one PostgreSQL workspace tell
// each other that a profile's vault changed, and the per-profile sync lock
// among them. A notice carries no vault content, only a nonce and a MAC
// keyed with the profile id.

#include <array>
#include <chrono>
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

// Put in front of the nonce when the MAC is computed. Fixed for good: every
// desktop of a workspace must use the same text, or none accepts another's
// notices.
inline constexpr std::string_view kLanChangeLabel = "tessary-lan-change-mac1";
static_assert(kLanChangeLabel.size() == 23);

struct LanChangeNotice {
  std::array<std::uint8_t, 16> nonce;
  std::array<std::uint8_t, 16> mac;
  bool operator==(const LanChangeNotice&) const = default;
};

// First 16 bytes of HMAC-SHA256(key = profile id, label || nonce).
[[nodiscard]] std::array<std::uint8_t, 16> change_notice_mac(std::string_view profile_id,
                                                             std::span<const std::uint8_t> nonce);

// Sends one notice for the profile on the workspace's channel, outside any
// transaction, as "instance id:nonce.mac" (both in unpadded URL-safe Base64,
// 22 characters each); nothing on SQLite. A failure is logged at debug level
// under "tessary_store::lan" and swallowed. Blocking.
void notify_lan_peers(const Store& store, const std::string& profile_id);

// Reads a payload "instance:nonce.mac"; nothing for the receiver's own
// notices (`own_prefix` = its instance id and ':') and for malformed ones
// (a missing ':' or '.', padding, foreign characters, non-zero unused bits,
// parts that are not 16 bytes). The MAC is not checked here.
[[nodiscard]] std::optional<LanChangeNotice> read_change_notice(std::string_view payload, std::string_view own_prefix);

// Listens for the other desktops' notices over a connection of its own (not
// the pool; `url` is the store's address, which must pass the store's own
// checks; connecting may take 30 s) and hands each readable one to `handler`.
// A connection that breaks (aborted, broken pipe, timed out, ended) is opened
// again at once; after any other failure it calls `handler` without a notice,
// waits (2, 4, 8, 16, 32, 60, 60 ... s; back to 2 s after each subscription)
// and tries again. Ends when `handler` answers false, at once on SQLite, and
// silently within about a second of `stop` answering true. Only failed
// connection attempts are logged (debug, "tessary_store::lan"), without the
// address's password. Blocking: run it on a thread of its own.
using LanNoticeHandler = std::function<bool(const std::optional<LanChangeNotice>&)>;
using LanStop = std::function<bool()>;
void listen_lan_changes(const Store& store, const std::string& url, const LanNoticeHandler& handler,
                        const LanStop& stop);

// How the listener waits between attempts: `delay`, ending early once `stop`
// answers true. The default sleeps; tests record the delays instead.
using LanRetryWait = std::function<void(std::chrono::seconds delay, const LanStop& stop)>;
void listen_lan_changes(const Store& store, const std::string& url, const LanNoticeHandler& handler,
                        const LanStop& stop, const LanRetryWait& wait);

// The workspace-wide sync lock of one profile: a session advisory lock on a
// connection detached from the pool (it no longer counts against the pool,
// and Store::close does not wait for it). Releasing it unlocks and closes
// that connection, so it never serves another caller and the server ends the
// session with any lock left on it.
class LanSyncLock {
 public:
  LanSyncLock(LanSyncLock&&) noexcept;
  LanSyncLock& operator=(LanSyncLock&&) noexcept;
  ~LanSyncLock();

  // Runs "SELECT pg_advisory_unlock_all()" (its outcome is ignored) and
  // closes the connection. Idempotent; the destructor does the same.
  void release();

 private:
  friend StoreResult<std::optional<LanSyncLock>> try_lan_sync_lock(const Store&, const std::string&);
  struct Held;
  explicit LanSyncLock(std::unique_ptr<Held> held);
  std::unique_ptr<Held> held_;
};

// Tries the lock keyed "tessary-sync:" + profile id without waiting:
// nothing when another session holds it (that connection is closed too).
// Db when no connection can be had or the query fails. An SQLite store has
// no peers to exclude: it gives Config
// "o bloqueio de sincronização da rede local exige um banco PostgreSQL".
[[nodiscard]] StoreResult<std::optional<LanSyncLock>> try_lan_sync_lock(const Store& store,
                                                                        const std::string& profile_id);

}  // namespace tessary::store
