/*
 * Sends and receives change notices through PostgreSQL's NOTIFY and LISTEN, and holds a
 * per-profile advisory lock. A sender builds a payload from its instance id, a fresh nonce and a
 * MAC; the listener drops its own payloads, parses the rest and hands them to the handler.
 * Listener::run repeats sessions and backs off after failures, while a session reconnects by
 * itself when its connection breaks. The lock belongs to a database session, so LanSyncLock owns
 * the whole connection for as long as it is held.
 */
#include "store/lan_notices.h"

#include <algorithm>
#include <thread>

#include "crypto/aes_hmac.h"
#include "crypto/base64.h"
#include "crypto/random.h"
#include "store/detail/store_access.h"
#include "store/log.h"
#include "store/pg_address.h"
#include "store/sql/pg_listener.h"

namespace tessary::store {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kConnectTimeout = 30s;
// Upper bound on one wait for notices, and so on how long a quiet listener takes to look at stop
// again.
constexpr std::chrono::milliseconds kReceiveSlice = 1s;
constexpr std::chrono::seconds kFirstDelay = 2s;
constexpr std::chrono::seconds kLongestDelay = 60s;
constexpr std::string_view kListenStatement = "LISTEN \"tessary_desktop\"";
// The CASE turns the boolean into a bigint, which try_lan_sync_lock reads as an int64 equal to 1.
// hashtext gives 32 bits, so two keys that hash alike share one lock.
constexpr std::string_view kLockQuery =
    "SELECT (CASE WHEN pg_try_advisory_lock(hashtext($1)) THEN 1 ELSE 0 END)::bigint";

std::shared_ptr<spdlog::logger> lan_log() { return named_logger("tessary_store::lan"); }

std::optional<std::array<std::uint8_t, 16>> decode_16(std::string_view text) {
  auto bytes = crypto::base64url_decode(text);
  if (!bytes || bytes->size() != 16) return std::nullopt;
  std::array<std::uint8_t, 16> out{};
  std::copy(bytes->begin(), bytes->end(), out.begin());
  return out;
}

// The text up to and including ':' must equal the Listener's own_prefix_, or a desktop would react
// to its own notices.
std::string build_payload(const Store& store, const std::string& profile_id,
                          const std::array<std::uint8_t, 16>& nonce) {
  return store.instance_id() + ":" + crypto::base64url_encode(nonce) + "." +
         crypto::base64url_encode(change_notice_mac(profile_id, nonce));
}

// Sleeps in slices of at most 100 ms so that stop is noticed early. The steady clock keeps the
// delay unaffected by changes to the system time.
void sleep_unless_stopped(std::chrono::seconds delay, const LanStop& stop) {
  const auto until = std::chrono::steady_clock::now() + delay;
  while (!stop() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(100ms, until - std::chrono::steady_clock::now()));
  }
}

// One listener task: its own connection, subscribed, handing notices over.
class Listener {
 public:
  Listener(const Store& store, const std::string& url, const LanNoticeHandler& handler, const LanStop& stop)
      : url_(url), handler_(handler), stop_(stop), own_prefix_(store.instance_id() + ":") {}

  // The whole task: connect, receive, and after a failure ask the handler,
  // wait and try again.
  void run(const LanRetryWait& wait) {
    auto delay = kFirstDelay;
    while (!stop_()) {
      // session takes delay by reference and puts it back to the first value once subscribed, so a
      // long healthy session that fails is followed by a 2 s wait.
      if (session(delay) == End::Now) return;
      if (stop_() || !handler_(std::nullopt)) return;
      wait(delay, stop_);
      // Doubled after the wait and capped: 32 s would become 64 s and is cut to 60 s.
      delay = std::min(delay * 2, kLongestDelay);
    }
  }

 private:
  // Now ends the whole task, on stop or a false answer from the handler; AfterFailure sends run
  // into its wait and another attempt.
  enum class End { Now, AfterFailure };

  // A connection that is subscribed, or none. Only a failed connect is logged.
  std::optional<sql::PgListener> subscribe(bool log_failure) {
    auto checked = check_postgres_url(url_);
    auto conn = checked ? sql::PgListener::open(url_, kConnectTimeout, stop_)
                        : StoreResult<sql::PgListener>(std::unexpected(checked.error()));
    if (!conn) {
      if (log_failure && !stop_()) {
        // The error detail may contain the address, so the password is removed before logging.
        lan_log()->debug("listener do PostgreSQL indisponível: {}",
                         redact_postgres_password(conn.error().detail, url_));
      }
      return std::nullopt;
    }
    if (!conn->execute(kListenStatement, kConnectTimeout, stop_)) return std::nullopt;
    return std::move(*conn);
  }

  End session(std::chrono::seconds& delay) {
    auto conn = subscribe(true);
    if (!conn) return stop_() ? End::Now : End::AfterFailure;
    delay = kFirstDelay;
    while (!stop_()) {
      auto got = conn->receive(kReceiveSlice);
      // Payloads are handled before the status, so those delivered together with a failure are not
      // lost.
      for (const auto& payload : got.payloads) {
        auto notice = read_change_notice(payload, own_prefix_);
        // An unreadable payload is skipped and the session goes on. stop is asked again before the
        // handler, so a batch is cut short once it answers true.
        if (notice && (stop_() || !handler_(notice))) return End::Now;
      }
      if (got.status == sql::ReceiveStatus::Failed) return End::AfterFailure;
      if (got.status == sql::ReceiveStatus::Broken) {
        // Closed before the new one opens; what was sent meanwhile is lost.
        conn.reset();
        // One immediate attempt without the backoff; if it fails too, run takes over with its
        // wait.
        conn = subscribe(false);
        if (!conn) return stop_() ? End::Now : End::AfterFailure;
      }
    }
    return End::Now;
  }

  // References to the caller's arguments: they must outlive run, which holds because the Listener
  // is a temporary inside the blocking call.
  const std::string& url_;
  const LanNoticeHandler& handler_;
  const LanStop& stop_;
  const std::string own_prefix_;
};

}  // namespace

// The profile id is the key and does not travel in the notice; a receiver that knows the id can
// compute the same MAC from the nonce.
std::array<std::uint8_t, 16> change_notice_mac(std::string_view profile_id, std::span<const std::uint8_t> nonce) {
  const auto key = std::span(reinterpret_cast<const std::uint8_t*>(profile_id.data()), profile_id.size());
  const auto label = std::span(reinterpret_cast<const std::uint8_t*>(kLanChangeLabel.data()), kLanChangeLabel.size());
  std::array<std::uint8_t, 16> out{};
  // HMAC fails only when OpenSSL itself cannot run; the zero MAC then
  // matches nothing a working sender makes.
  if (auto mac = crypto::hmac_sha256(key, {label, nonce})) std::copy_n(mac->begin(), out.size(), out.begin());
  return out;
}

void notify_lan_peers(const Store& store, const std::string& profile_id) {
  if (!store.is_postgres()) return;
  // A new nonce for each call makes two notices for the same profile differ.
  std::array<std::uint8_t, 16> nonce{};
  if (!crypto::system_random().fill(nonce)) {
    lan_log()->debug("pg_notify falhou: {}", "o gerador aleatório do sistema falhou");
    return;
  }
  auto conn = detail::pool(store).acquire();
  if (!conn) {
    lan_log()->debug("pg_notify falhou: {}", conn.error().detail);
    return;
  }
  auto sent = conn->execute("SELECT pg_notify($1, $2)",
                            {sql::text(std::string(kLanChannel)), sql::text(build_payload(store, profile_id, nonce))});
  if (!sent) lan_log()->debug("pg_notify falhou: {}", sent.error().detail);
}

// For "a:N.M" with own prefix "b:", N and M are decoded; with own prefix "a:" the result is empty.
// URL-safe Base64 uses neither ':' nor '.', so the separators cannot occur inside the two parts.
std::optional<LanChangeNotice> read_change_notice(std::string_view payload, std::string_view own_prefix) {
  if (payload.starts_with(own_prefix)) return std::nullopt;
  const auto colon = payload.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto rest = payload.substr(colon + 1);
  const auto dot = rest.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  auto nonce = decode_16(rest.substr(0, dot));
  auto mac = decode_16(rest.substr(dot + 1));
  if (!nonce || !mac) return std::nullopt;
  return LanChangeNotice{*nonce, *mac};
}

void listen_lan_changes(const Store& store, const std::string& url, const LanNoticeHandler& handler,
                        const LanStop& stop) {
  listen_lan_changes(store, url, handler, stop, sleep_unless_stopped);
}

void listen_lan_changes(const Store& store, const std::string& url, const LanNoticeHandler& handler,
                        const LanStop& stop, const LanRetryWait& wait) {
  if (!store.is_postgres()) return;
  Listener(store, url, handler, stop).run(wait);
}

// --- the sync lock ------------------------------------------------------------

struct LanSyncLock::Held {
  std::unique_ptr<sql::Connection> conn;
};

LanSyncLock::LanSyncLock(std::unique_ptr<Held> held) : held_(std::move(held)) {}
LanSyncLock::LanSyncLock(LanSyncLock&&) noexcept = default;

LanSyncLock& LanSyncLock::operator=(LanSyncLock&& other) noexcept {
  if (this != &other) {
    // Frees the lock held so far before taking over the other. Without the self-check above,
    // moving an object onto itself would release its own lock.
    release();
    held_ = std::move(other.held_);
  }
  return *this;
}

LanSyncLock::~LanSyncLock() { release(); }

void LanSyncLock::release() {
  // Empty after a move or an earlier release, which makes a second call and the destructor
  // harmless.
  if (!held_) return;
  // Closing the connection ends the server session and its locks anyway;
  // the explicit unlock only frees them sooner when closing takes long.
  (void)held_->conn->execute("SELECT pg_advisory_unlock_all()");
  held_.reset();
}

StoreResult<std::optional<LanSyncLock>> try_lan_sync_lock(const Store& store, const std::string& profile_id) {
  if (!store.is_postgres()) {
    return std::unexpected(StoreError::config("o bloqueio de sincronização da rede local exige um banco PostgreSQL"));
  }
  auto pooled = detail::pool(store).acquire();
  if (!pooled) return std::unexpected(pooled.error());
  // Out of the pool from here on: whatever the answer, this session never
  // serves another caller, and it is closed when `conn` goes.
  std::unique_ptr<sql::Connection> conn = pooled->detach();
  auto row = conn->fetch_optional(kLockQuery, {sql::text("tessary-sync:" + profile_id)});
  if (!row) return std::unexpected(row.error());
  const auto* value = *row && !(*row)->columns.empty() ? std::get_if<std::int64_t>(&(*row)->columns[0]) : nullptr;
  // 0 means another session holds the lock. Returning here destroys conn, so a failed try leaves
  // no session behind.
  if (value == nullptr || *value != 1) return std::optional<LanSyncLock>();
  // The connection moves into the lock object, since the server drops a session lock when its
  // connection closes.
  return std::optional<LanSyncLock>(
      LanSyncLock(std::make_unique<LanSyncLock::Held>(LanSyncLock::Held{std::move(conn)})));
}

}  // namespace tessary::store
