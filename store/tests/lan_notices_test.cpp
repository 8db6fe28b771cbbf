// Change notices between desktops of one workspace: the MAC, the payload and
// its strict reading, the listener over a real PostgreSQL connection (round
// trip, own notices, ending, reconnects and the waits between failures), and
// the per-profile sync lock on a connection that leaves the pool.
#include "store/lan_notices.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include <spdlog/sinks/ringbuffer_sink.h>

#include "crypto/base64.h"
#include "store/detail/store_access.h"
#include "store/log.h"
#include "store/sql/connection.h"
#include "store/sql/pg_listener.h"
#include "tests/support/test_db.h"

namespace tessary::store::testing {
namespace {

using namespace std::chrono_literals;
using Bytes16 = std::array<std::uint8_t, 16>;

// Written out here, not taken from the header: changing it cuts a desktop
// off from every other desktop of its workspace.
constexpr std::string_view kLabel = "tessary-lan-change-mac1";

// Recomputes the MAC on its own, so a change in the library code cannot also change the expected
// value. The profile id is the HMAC key. The message is the 23 label bytes followed directly by
// the 16 nonce bytes, 39 bytes with no separator or length, and only the first 16 of the 32 digest
// bytes are kept.
Bytes16 reference_mac(std::string_view key, std::span<const std::uint8_t> nonce) {
  std::vector<std::uint8_t> message(kLabel.begin(), kLabel.end());
  message.insert(message.end(), nonce.begin(), nonce.end());
  std::array<std::uint8_t, 32> full{};
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), message.data(), message.size(), full.data(), &len);
  EXPECT_EQ(len, 32u);
  Bytes16 out{};
  std::copy_n(full.begin(), 16, out.begin());
  return out;
}

// Gives 16 bytes that all differ, so swapped or shifted bytes show up in a comparison. The cast
// wraps at 256: filled(200) starts 200, 217, 234, 251, 12.
Bytes16 filled(std::uint8_t first) {
  Bytes16 b{};
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(first + i * 17);
  return b;
}

std::string b64(std::span<const std::uint8_t> bytes) { return crypto::base64url_encode(bytes); }

// A notice does not carry the profile id in clear, so the reader recomputes the MAC from the
// notice's nonce for a profile it knows and compares. A mismatch only means the notice is about
// some other profile.
bool verifies(const LanChangeNotice& n, const std::string& profile_id) {
  return change_notice_mac(profile_id, n.nonce) == n.mac;
}

// Captures what a logger writes, at debug level, for the test's lifetime.
class LogCapture {
 public:
  // The old level is read before the body changes it, which relies on logger_ being declared ahead
  // of level_. spdlog does not synchronise changes to a logger's sink list, so create and destroy
  // a capture while no other thread writes to that logger.
  explicit LogCapture(const char* target) : logger_(named_logger(target)), level_(logger_->level()) {
    logger_->sinks().push_back(sink_);
    logger_->set_level(spdlog::level::debug);
  }
  ~LogCapture() {
    // Removes whichever sink is last, so captures on the same logger must end in the reverse order
    // of their creation.
    logger_->sinks().pop_back();
    logger_->set_level(level_);
  }
  // Lines come back fully formatted, level name included, which is why tests can search them for
  // "debug". The ring keeps the newest 64 lines and drops older ones.
  [[nodiscard]] std::vector<std::string> lines() const { return sink_->last_formatted(); }

 private:
  std::shared_ptr<spdlog::logger> logger_;
  spdlog::level::level_enum level_;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
};

// --- MAC and payload reading ------------------------------------------------

TEST(ChangeNoticeMac, IsTheFirstHalfOfHmacSha256OverLabelAndNonce) {
  // The ids differ in length and one holds multi-byte UTF-8, because the key is the id's raw bytes
  // and its size is counted in bytes, not characters.
  const std::string_view ids[] = {"11111111-1111-4111-8111-111111111111", "", "perfil-çã-😀", "a"};
  for (auto id : ids) {
    for (std::uint8_t seed : {0, 1, 200}) {
      const auto nonce = filled(seed);
      EXPECT_EQ(change_notice_mac(id, nonce), reference_mac(id, nonce)) << id;
    }
  }
  // Both inputs must matter: the same nonce under two ids, and one id with two nonces, have to
  // give different MACs.
  EXPECT_NE(change_notice_mac("a", filled(1)), change_notice_mac("b", filled(1)));
  EXPECT_NE(change_notice_mac("a", filled(1)), change_notice_mac("a", filled(2)));
  EXPECT_EQ(kLanChangeLabel, kLabel);
}

TEST(ReadChangeNotice, AcceptsOnlyTheExactForm) {
  // The own prefix includes the ':' so that it matches a whole instance id and not merely the
  // start of a longer one.
  const std::string own = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa:";
  const std::string other = "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb:";
  const auto nonce = filled(3);
  const auto mac = filled(90);
  // 16 bytes encode to 22 unpadded characters, so the part after the ':' is 22 + 1 + 22 = 45
  // characters long.
  const std::string good = b64(nonce) + "." + b64(mac);
  // These encode to 20 and 23 characters of valid Base64url, so the two lengths test the size
  // check and not the alphabet check.
  const std::vector<std::uint8_t> fifteen(15, 7), seventeen(17, 7);
  struct Case {
    std::string payload;
    bool accepted;
    const char* why;
  };
  // Each rejected case breaks one rule of the form. For the unused bits: 21 characters carry 126
  // of the nonce's 128 bits, so the 22nd has 2 data bits and 4 spare ones. 'B' is 000001 and sets
  // a spare bit, which would otherwise let two texts decode to one nonce.
  const std::vector<Case> cases = {
      {other + good, true, "another desktop's notice"},
      {"x:" + good, true, "the text before ':' is not checked"},
      {own + good, false, "own notice"},
      {own + "garbage", false, "own prefix wins before any reading"},
      {other + b64(nonce) + b64(mac), false, "no '.'"},
      {b64(nonce) + "." + b64(mac), false, "no ':'"},
      {other + b64(nonce) + "==." + b64(mac), false, "padded nonce"},
      {other + b64(nonce) + "." + b64(mac) + "==", false, "padded mac"},
      {other + crypto::base64_encode(nonce) + "." + b64(mac), false, "standard padded Base64"},
      {other + b64(fifteen) + "." + b64(mac), false, "15-byte nonce"},
      {other + b64(seventeen) + "." + b64(mac), false, "17-byte nonce"},
      {other + b64(nonce) + "." + b64(fifteen), false, "15-byte mac"},
      {other + b64(nonce) + "." + b64(seventeen), false, "17-byte mac"},
      {other + std::string(22, '!') + "." + b64(mac), false, "characters outside the alphabet"},
      {other + b64(nonce).substr(0, 21) + "B." + b64(mac), false, "non-zero unused bits"},
      {other + b64(nonce) + ".." + b64(mac), false, "a second '.' inside the mac"},
      {other + "." + b64(mac), false, "empty nonce"},
      {other + b64(nonce) + ".", false, "empty mac"},
      {other + b64(nonce) + "." + b64(mac) + "\n", false, "trailing line break"},
      {"", false, "empty payload"},
  };
  for (const auto& c : cases) {
    auto notice = read_change_notice(c.payload, own);
    EXPECT_EQ(notice.has_value(), c.accepted) << c.why << ": " << c.payload;
    if (notice) {
      // Accepted cases differ only in the text before the ':', so they must all give the same
      // nonce and MAC.
      EXPECT_EQ(*notice, (LanChangeNotice{nonce, mac})) << c.why;
    }
  }
}

// --- SQLite: no peers ---------------------------------------------------------

TEST(LanOnSqlite, NotifyListenAndLockDoNothing) {
  TempDir dir;
  auto store = Store::open(SqliteLocation{dir.path() / "vault.db"}).value();
  LogCapture lan("tessary_store::lan");
  notify_lan_peers(store, "p");
  // Should the listener run by mistake, the third handler call answers false, so the test fails on
  // the count instead of looping without end.
  int calls = 0;
  listen_lan_changes(
      store, "postgres://u:p@127.0.0.1:1/db?sslmode=verify-full", [&](const auto&) { return ++calls < 3; },
      [] { return false; }, [](auto, const auto&) {});
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(lan.lines().empty());
  auto lock = try_lan_sync_lock(store, "p");
  ASSERT_FALSE(lock);
  // With SQLite the lock is an error of kind Config. That is distinct from a lock held elsewhere,
  // which is a successful result holding nothing.
  EXPECT_EQ(lock.error().kind, StoreErrorKind::Config);
  store.close();
}

// --- the listener without a server -------------------------------------------

TEST(LanListener, FailedAttemptsAskTheHandlerAndWaitLongerEachTime) {
  // Nothing listens on port 1 of the loopback: every connect fails at once.
  const std::string secret = "s3gr3d0-n%C3%A3o";
  // The password is percent-encoded; decoded it reads "s3gr3d0-não". The log checks below search
  // for a piece of each form, so a leak is caught whether the URL or the decoded password is
  // printed.
  const std::string urls[] = {
      "postgres://ana:" + secret + "@127.0.0.1:1/db?sslmode=verify-full",
      "postgres://ana:" + secret + "@127.0.0.1:1/db",  // refused before connecting: no TLS check
  };
  auto env = pg_env();
  if (!env) GTEST_SKIP() << "sem cluster PostgreSQL de teste";
  PgSchema schema(*env);
  // The store has to be a PostgreSQL one, since the listener does nothing for SQLite. The
  // connection under test uses the separate url argument, so a working store can be paired with an
  // address that fails.
  auto store = Store::open(PostgresLocation{schema.url_for(env->admin_url)}).value();
  for (const auto& url : urls) {
    LogCapture lan("tessary_store::lan");
    std::vector<std::chrono::seconds> waits;
    int empty_calls = 0;
    // Each failed attempt calls the handler with no notice and then waits, unless the handler
    // answers false. The ninth call does so, which gives 9 calls but only 8 waits. The injected
    // wait just records the time and returns, so nothing really sleeps.
    listen_lan_changes(
        store, url,
        [&](const std::optional<LanChangeNotice>& n) {
          EXPECT_FALSE(n);
          return ++empty_calls < 9;
        },
        [] { return false; }, [&](std::chrono::seconds d, const auto&) { waits.push_back(d); });
    EXPECT_EQ(empty_calls, 9) << url;
    // The wait doubles from 2 s and is capped: after 32 s the next would be 64 s, which becomes 60
    // s and stays there.
    const std::vector<std::chrono::seconds> expected = {2s, 4s, 8s, 16s, 32s, 60s, 60s, 60s};
    EXPECT_EQ(waits, expected) << url;
    auto lines = lan.lines();
    // One line for each failed attempt, including the last one that is not followed by a wait.
    ASSERT_EQ(lines.size(), 9u) << url;
    for (const auto& line : lines) {
      EXPECT_NE(line.find("listener do PostgreSQL indisponível: "), std::string::npos) << line;
      EXPECT_NE(line.find("debug"), std::string::npos) << line;
      EXPECT_EQ(line.find("s3gr3d0"), std::string::npos) << line;
      // This looks for the decoded part of the password, but it also fails if the error text
      // itself contains the word "não".
      EXPECT_EQ(line.find("não"), std::string::npos) << line;
    }
  }
  store.close();
}

TEST(LanListener, StopEndsTheWaitBetweenAttempts) {
  auto env = pg_env();
  if (!env) GTEST_SKIP() << "sem cluster PostgreSQL de teste";
  PgSchema schema(*env);
  auto store = Store::open(PostgresLocation{schema.url_for(env->admin_url)}).value();
  std::atomic<bool> stop{false};
  int calls = 0;
  std::thread listener([&] {
    // The real wait: 2 s, then 4 s ... unless stopped.
    listen_lan_changes(
        store, "postgres://u@127.0.0.1:1/db?sslmode=verify-full",
        [&](const auto&) {
          // A plain int is enough: only the listener thread changes it, and the test reads it
          // after join().
          ++calls;
          return true;
        },
        [&] { return stop.load(); });
  });
  std::this_thread::sleep_for(2500ms);  // inside the second wait (4 s)
  stop = true;
  listener.join();
  // The first attempt fails at about 0 s and the second at about 2 s. The stop at 2.5 s falls
  // before the third, due at about 6 s.
  EXPECT_EQ(calls, 2);
  store.close();
}

// --- against the test cluster ---------------------------------------------------

class LanPg : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = pg_env();
    // GTEST_SKIP only returns from this function. A derived SetUp that calls this one goes on
    // running and must check IsSkipped() itself.
    if (!env_) GTEST_SKIP() << "TESSARY_TEST_PG_* não definidas: sem cluster PostgreSQL de teste";
    schema_.emplace(*env_);
    url_ = schema_->url_for(env_->admin_url);
  }
  void TearDown() override {
    // The stores are closed before the schema object goes, so no pool outlives the schema it was
    // opened on. GoogleTest runs TearDown after a skipped SetUp too, when there is nothing here to
    // close.
    for (auto& s : stores_) s.close();
    stores_.clear();
    schema_.reset();
  }

  // Another program on the same workspace (its own instance id and pool).
  Store& open_store(const std::string& url) {
    auto opened = Store::open(PostgresLocation{url});
    EXPECT_TRUE(opened) << opened.error().message();
    return stores_.emplace_back(std::move(*opened));
  }
  Store& open_store() { return open_store(url_); }

  // Runs a query as the cluster's superuser and gives the first column of
  // the first row as a number (0 when there is none).
  std::int64_t super_number(const std::string& sql, const std::vector<std::string>& params = {}) {
    // Opens a connection of its own for each call, apart from any store's pool, so it neither uses
    // up nor changes the sessions under test.
    auto conn = sql::open_postgres(env_->super_url);
    EXPECT_TRUE(conn) << conn.error().message();
    sql::Params bound;
    for (const auto& p : params) bound.push_back(sql::text(p));
    auto row = (*conn)->fetch_optional(sql, bound);
    EXPECT_TRUE(row) << sql << ": " << row.error().message();
    if (!row || !*row) return 0;
    // std::get throws if the column holds another type, so queries cast their result to bigint.
    return std::get<std::int64_t>((*row)->columns.at(0));
  }
  // A failed ASSERT only leaves this helper; the calling test continues with the failure recorded.
  void super_exec(const std::string& sql) {
    auto conn = sql::open_postgres(env_->super_url);
    ASSERT_TRUE(conn) << conn.error().message();
    ASSERT_TRUE((*conn)->execute(sql)) << sql;
  }
  // Waits until the number of server sessions named `app` is `n`.
  bool sessions_become(const std::string& app, std::int64_t n, const char* extra = "") {
    // Sessions appear and vanish on the server a little after the client acts, so the count is
    // polled: 100 tries 50 ms apart, at least 5 s in all.
    for (int i = 0; i < 100; ++i) {
      auto got = super_number(
          std::string("SELECT count(*)::bigint FROM pg_stat_activity WHERE application_name = $1") + extra, {app});
      if (got == n) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  std::optional<PgEnv> env_;
  std::optional<PgSchema> schema_;
  std::string url_;
  // A deque, because open_store hands out references and emplace_back on a vector could move the
  // stores those references point to.
  std::deque<Store> stores_;
};

// Every payload sent on the channel while the object lives.
class RawListener {
 public:
  explicit RawListener(const std::string& url) : conn_(sql::PgListener::open(url, 10s, [] { return false; }).value()) {
    // PostgreSQL delivers only notifications sent after LISTEN took effect, so build this object
    // before sending what it should see.
    EXPECT_TRUE(conn_.execute("LISTEN \"tessary_desktop\"", 10s, [] { return false; }));
  }
  // The first payload that starts with `prefix`, within a few seconds.
  std::optional<std::string> next_from(const std::string& prefix) {
    // Up to 50 receives of 100 ms each, about 5 s. Leftovers of the previous call are read first,
    // since one receive can return several payloads.
    for (int i = 0; i < 50; ++i) {
      while (!pending_.empty()) {
        auto p = std::move(pending_.front());
        pending_.pop_front();
        // Payloads with another prefix are dropped for good, so looking for one sender discards
        // what other senders sent earlier. A notification channel belongs to the whole database,
        // not to a schema, so such payloads can come from other tests.
        if (p.starts_with(prefix)) return p;
      }
      auto got = conn_.receive(100ms);
      EXPECT_EQ(got.status, sql::ReceiveStatus::Ok) << got.error;
      pending_.insert(pending_.end(), got.payloads.begin(), got.payloads.end());
    }
    return std::nullopt;
  }

 private:
  sql::PgListener conn_;
  std::deque<std::string> pending_;
};

TEST_F(LanPg, ANoticeHasTheDocumentedFormAndEachOneIsNew) {
  Store& a = open_store();
  RawListener raw(url_);
  const std::string profile = "p-" + random_hex(12);
  notify_lan_peers(a, profile);
  notify_lan_peers(a, profile);
  auto first = raw.next_from(a.instance_id() + ":");
  auto second = raw.next_from(a.instance_id() + ":");
  ASSERT_TRUE(first && second);
  std::vector<LanChangeNotice> notices;
  for (const auto& p : {*first, *second}) {
    // 36 characters of instance id, ':', 22 of nonce, '.', 22 of MAC: 36 + 1 + 22 + 1 + 22 = 82.
    EXPECT_EQ(p.size(), 82u) << p;
    EXPECT_EQ(std::count(p.begin(), p.end(), ':'), 1) << p;
    EXPECT_EQ(std::count(p.begin(), p.end(), '.'), 1) << p;
    EXPECT_EQ(p.find(':'), 36u);
    EXPECT_EQ(p.find('.'), 36u + 1 + 22);
    // Passing some other prefix as the own one keeps the notice from being turned away as the
    // reader's own.
    auto n = read_change_notice(p, "someone-else:");
    ASSERT_TRUE(n) << p;
    // Encoding the decoded values again must give the same text, which starts at 37, just after
    // the ':'.
    EXPECT_EQ(b64(n->nonce) + "." + b64(n->mac), p.substr(37));
    EXPECT_TRUE(verifies(*n, profile));
    EXPECT_FALSE(verifies(*n, profile + "x"));
    notices.push_back(*n);
  }
  // A fresh nonce for each notice also changes the MAC, so two notices for one profile do not look
  // alike on the channel.
  EXPECT_NE(notices[0].nonce, notices[1].nonce);
  EXPECT_NE(notices[0].mac, notices[1].mac);
}

TEST_F(LanPg, AFailedNotifyIsLoggedAtDebugAndSwallowed) {
  Store a = Store::open(PostgresLocation{url_}).value();
  // Closing the pool makes pg_notify fail without disturbing the server. The call must still
  // return normally, leaving one debug line as its trace.
  a.close();
  LogCapture lan("tessary_store::lan");
  notify_lan_peers(a, "p");
  auto lines = lan.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("pg_notify falhou: o pool de conexões foi fechado"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("debug"), std::string::npos) << lines[0];
}

// Runs a listener on its own thread and keeps what its handler saw.
class ListenerThread {
 public:
  ListenerThread(
      const Store& store, std::string url, std::function<bool(const LanChangeNotice&)> on_notice,
      LanRetryWait wait = [](auto, const auto&) { ADD_FAILURE() << "unexpected wait"; })
      : on_notice_(std::move(on_notice)) {
    // The thread keeps a reference to the store, so the store must outlive this object. It starts
    // in the constructor body, once the mutex, flags and lists it uses are initialised.
    thread_ = std::thread([this, &store, url = std::move(url), wait = std::move(wait)] {
      listen_lan_changes(
          store, url,
          [this](const std::optional<LanChangeNotice>& n) {
            // The lock stays held while on_notice_ runs, so a callback must not call
            // count_verifying or empty_calls on the same object: the mutex is not recursive and
            // the thread would block itself.
            std::lock_guard lock(mutex_);
            if (ended_) ADD_FAILURE() << "handler called after it answered false";
            if (!n) {
              // A call without a notice reports a failed attempt, not a broken session that
              // reopened at once. Tests count these calls to tell the two apart.
              ++empty_calls_;
              return empty_answer_.load();
            }
            notices_.push_back(*n);
            bool go_on = on_notice_(*n);
            ended_ = !go_on;
            return go_on;
          },
          [this] { return stop_.load(); }, wait);
      done_ = true;
    });
  }
  ~ListenerThread() {
    // Joining here keeps the thread from using this object after it is gone; destroying a joinable
    // std::thread would also end the program.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool wait_done(std::chrono::milliseconds limit) {
    // Only watches for the listener's return: it neither asks it to stop nor joins the thread.
    auto until = std::chrono::steady_clock::now() + limit;
    while (!done_ && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
    return done_;
  }
  std::size_t count_verifying(const std::string& profile) {
    std::lock_guard lock(mutex_);
    // Counts by MAC and not by arrival, so notices from other tests on the shared channel do not
    // disturb the numbers as long as profile ids are random.
    return std::count_if(notices_.begin(), notices_.end(), [&](const auto& n) { return verifies(n, profile); });
  }
  int empty_calls() {
    std::lock_guard lock(mutex_);
    return empty_calls_;
  }
  void stop() { stop_ = true; }
  void join() { thread_.join(); }
  std::atomic<bool> empty_answer_{true};

 private:
  std::function<bool(const LanChangeNotice&)> on_notice_;
  std::mutex mutex_;
  std::vector<LanChangeNotice> notices_;
  int empty_calls_ = 0;
  bool ended_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Sends from `senders` until `until` holds (bounded); true when it did.
bool notify_until(const std::vector<std::pair<Store*, std::string>>& senders, const std::function<bool()>& until) {
  // A notice sent before the listener has subscribed is lost, so sending is repeated, up to 100
  // rounds of 100 ms. Callers cannot know how many get through and should test for a minimum, not
  // an exact count.
  for (int i = 0; i < 100; ++i) {
    for (const auto& [store, profile] : senders) notify_lan_peers(*store, profile);
    std::this_thread::sleep_for(100ms);
    if (until()) return true;
  }
  return false;
}

TEST_F(LanPg, NoticesReachTheOtherDesktopsButNeverTheirSender) {
  Store& a = open_store();
  Store& b = open_store();
  Store& c = open_store();
  const std::string pa = "pa-" + random_hex(12), pc = "pc-" + random_hex(12);
  ListenerThread on_a(a, url_, [](const auto&) { return true; });
  ListenerThread on_b(b, url_, [](const auto&) { return true; });
  // Once a's listener has seen c's notice it is subscribed, so a's notices
  // sent from then on would have reached it.
  ASSERT_TRUE(notify_until({{&a, pa}, {&c, pc}}, [&] { return on_a.count_verifying(pc) > 0; }));
  // At least one more notice from a is sent here, now that its own listener is known to be
  // subscribed; b receiving them shows they were really delivered.
  ASSERT_TRUE(notify_until({{&a, pa}}, [&] { return on_b.count_verifying(pa) >= 3; }));
  EXPECT_EQ(on_a.count_verifying(pa), 0u);
  EXPECT_EQ(on_a.empty_calls(), 0);
  EXPECT_EQ(on_b.empty_calls(), 0);
  // Each listener still runs until stopped, within about a second.
  auto start = std::chrono::steady_clock::now();
  // Both are told to stop before either is awaited, so their delays overlap and the 5 s limit
  // covers the pair.
  on_a.stop();
  on_b.stop();
  EXPECT_TRUE(on_a.wait_done(5s));
  EXPECT_TRUE(on_b.wait_done(5s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST_F(LanPg, AHandlerAnsweringFalseEndsTheListenerAtOnce) {
  Store& a = open_store();
  Store& b = open_store();
  const std::string profile = "p-" + random_hex(12);
  // Notices that do not verify for this profile answer true, so a stray one from another test does
  // not end the listener early.
  ListenerThread on_b(b, url_, [&](const LanChangeNotice& n) { return !verifies(n, profile); });
  ASSERT_TRUE(notify_until({{&a, profile}}, [&] { return on_b.count_verifying(profile) > 0; }));
  EXPECT_TRUE(on_b.wait_done(5s));
  // Further notices are not received by anyone: the handler checks that.
  notify_lan_peers(a, profile);
  // Leaves time for a late notice to arrive if the listener were still subscribed; without it the
  // count could be read too soon.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(on_b.count_verifying(profile), 1u);
  EXPECT_EQ(on_b.empty_calls(), 0);
}

// A login role of its own, so the test can refuse its logins and end its
// sessions without touching any other test.
class LanPgRole : public LanPg {
 protected:
  void SetUp() override {
    LanPg::SetUp();
    // The base SetUp may have skipped, leaving env_ empty; going on would read from it.
    if (IsSkipped()) return;
    role_ = "tsd_lan_" + random_hex(10);
    const std::string password = random_hex(24);
    // The role starts without the right to log in, so a listener using role_url_ fails until
    // set_login(true).
    super_exec("CREATE ROLE " + role_ + " NOLOGIN IN ROLE tsd_users PASSWORD '" + password + "'");
    app_ = "lan-" + random_hex(10);
    role_url_ = "postgres://" + role_ + ":" + password + "@" + env_->host + ":" + env_->port +
                "/tessary_test?sslmode=verify-full&sslrootcert=" + env_->ca + "&application_name=" + app_;
  }
  void TearDown() override {
    // An empty name means SetUp stopped before creating the role, so there is nothing to remove.
    if (!role_.empty()) {
      // Logins are barred before the sessions are ended; in the other order a client could
      // reconnect in between. NOLOGIN does not touch open sessions, so they must be ended
      // separately.
      super_exec("ALTER ROLE " + role_ + " NOLOGIN");
      terminate_sessions();
      sessions_become(app_, 0);
      super_exec("DROP ROLE " + role_);
    }
    LanPg::TearDown();
  }
  void set_login(bool on) { super_exec("ALTER ROLE " + role_ + (on ? " LOGIN" : " NOLOGIN")); }
  // The count makes the server call the function for each matching session and return a single
  // number. The function only signals the sessions, so they may still be listed for a moment
  // afterwards.
  void terminate_sessions() {
    (void)super_number("SELECT count(pg_terminate_backend(pid))::bigint FROM pg_stat_activity WHERE usename = $1",
                       {role_});
  }
  // pg_stat_activity shows the last statement of an idle session, so this finds the listener only
  // while its LISTEN, spelled exactly so, is the latest thing it ran. Gives 0 when there is none.
  std::int64_t listening_pid() {
    return super_number(
        "SELECT pid::bigint FROM pg_stat_activity WHERE usename = $1 AND query = 'LISTEN \"tessary_desktop\"'",
        {role_});
  }
  bool wait_listening(std::int64_t other_than = 0) {
    for (int i = 0; i < 200; ++i) {
      auto pid = listening_pid();
      // Passing the old pid avoids mistaking a session that is still shutting down for the new
      // one.
      if (pid != 0 && pid != other_than) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  std::string role_, app_, role_url_;
};

TEST_F(LanPgRole, BrokenConnectionsReopenAtOnceAndFailuresWaitFromTwoSecondsAgain) {
  Store& a = open_store();
  Store& b = open_store();
  const std::string profile = "p-" + random_hex(12);
  // Declared before on_b, so they are destroyed after its thread has been joined.
  std::mutex waits_mutex;
  std::vector<std::chrono::seconds> waits;
  auto waits_seen = [&] {
    std::lock_guard lock(waits_mutex);
    return waits.size();
  };
  ListenerThread on_b(
      b, role_url_, [](const auto&) { return true; },
      [&](std::chrono::seconds d, const LanStop& stop) {
        // The count is copied out so that the lock is released before the slow steps below;
        // otherwise waits_seen() would block the test thread while this one sleeps.
        std::size_t n;
        {
          std::lock_guard lock(waits_mutex);
          waits.push_back(d);
          n = waits.size();
        }
        if (n == 2) set_login(true);  // the third attempt gets in
        while (n >= 3 && !stop()) std::this_thread::sleep_for(10ms);
      });
  ASSERT_TRUE(wait_listening());
  ASSERT_TRUE(notify_until({{&a, profile}}, [&] { return on_b.count_verifying(profile) > 0; }));
  // Attempts one and two were refused, with waits of 2 s and 4 s recorded; the second wait allowed
  // logins and the third attempt subscribed.
  EXPECT_EQ(on_b.empty_calls(), 2);

  // The server ends the session: the listener is back at once, unasked.
  const auto first_pid = listening_pid();
  terminate_sessions();
  ASSERT_TRUE(wait_listening(first_pid));
  const auto seen = on_b.count_verifying(profile);
  // The count has to rise above what was seen before, which proves that the new session delivers
  // notices and not just that it exists.
  ASSERT_TRUE(notify_until({{&a, profile}}, [&] { return on_b.count_verifying(profile) > seen; }));
  EXPECT_EQ(on_b.empty_calls(), 2);
  EXPECT_EQ(waits_seen(), 2u);

  // Now the re-opening fails too: that is a failure, and the wait after a
  // good subscription starts at 2 s again.
  set_login(false);
  terminate_sessions();
  for (int i = 0; i < 200 && waits_seen() < 3; ++i) std::this_thread::sleep_for(50ms);
  on_b.stop();
  EXPECT_TRUE(on_b.wait_done(5s));
  EXPECT_EQ(on_b.empty_calls(), 3);
  std::lock_guard lock(waits_mutex);
  EXPECT_EQ(waits, (std::vector<std::chrono::seconds>{2s, 4s, 2s}));
}

// --- the sync lock ------------------------------------------------------------

TEST_F(LanPg, TheSyncLockIsHeldByOneStoreAtATimeOnAConnectionOutsideThePool) {
  // A separate application_name for each store lets the server's session list be counted per
  // store.
  const std::string app_a = "lock-a-" + random_hex(8), app_b = "lock-b-" + random_hex(8);
  Store& a = open_store(url_ + "&application_name=" + app_a);
  Store& b = open_store(url_ + "&application_name=" + app_b);
  const std::string profile = "p-" + random_hex(12);
  ASSERT_TRUE(sessions_become(app_a, 1));
  ASSERT_TRUE(sessions_become(app_b, 1));

  // The result has two levels: an error if the attempt itself failed, an empty optional if someone
  // else holds the lock, and otherwise the lock.
  auto held = try_lan_sync_lock(a, profile);
  ASSERT_TRUE(held) << held.error().message();
  ASSERT_TRUE(held->has_value());
  // The pool forgot the locking connection; the store keeps working beside it.
  EXPECT_EQ(detail::pool(a).size(), 0u);
  // This needs a connection, and the pool is empty, so it opens a new one: two sessions now, the
  // locking one and the pooled one.
  EXPECT_TRUE(a.list_profiles());
  EXPECT_EQ(detail::pool(a).size(), 1u);
  EXPECT_TRUE(sessions_become(app_a, 2));

  auto busy = try_lan_sync_lock(b, profile);
  ASSERT_TRUE(busy) << busy.error().message();
  EXPECT_FALSE(busy->has_value());
  // The refused connection was closed as well.
  EXPECT_EQ(detail::pool(b).size(), 0u);
  EXPECT_TRUE(sessions_become(app_b, 0));
  // Another profile's lock is free.
  auto other = try_lan_sync_lock(b, profile + "-2");
  ASSERT_TRUE(other && other->has_value());
  // Destroying the lock object is enough to give the lock up; release() does it while the object
  // stays.
  other->reset();

  (*held)->release();
  EXPECT_TRUE(sessions_become(app_a, 1));  // the locking session is gone
  auto now_b = try_lan_sync_lock(b, profile);
  ASSERT_TRUE(now_b && now_b->has_value());
  // The same refusal in the other direction: b holds the lock now, so a gets the empty result.
  auto now_a = try_lan_sync_lock(a, profile);
  ASSERT_TRUE(now_a);
  EXPECT_FALSE(now_a->has_value());
  // Destroys a lock that was already released, so its destructor runs after release().
  held->reset();
}

TEST_F(LanPg, ALockEndsWithItsConnectionAndDoesNotHoldUpClose) {
  Store a = Store::open(PostgresLocation{url_}).value();
  Store& b = open_store();
  const std::string profile = "p-" + random_hex(12);
  {
    auto held = try_lan_sync_lock(a, profile);
    ASSERT_TRUE(held && held->has_value());
    a.close();  // returns although the lock is still held
    // Closing the store does not free the lock, because its connection no longer belongs to the
    // pool; b is still refused.
    auto busy = try_lan_sync_lock(b, profile);
    ASSERT_TRUE(busy);
    EXPECT_FALSE(busy->has_value());
  }  // dropped: unlocked and closed
  auto free = try_lan_sync_lock(b, profile);
  ASSERT_TRUE(free);
  EXPECT_TRUE(free->has_value());
  // A closed pool gives the store's error.
  auto refused = try_lan_sync_lock(a, profile);
  ASSERT_FALSE(refused);
  // Kind Db, where a SQLite store gives Config, so a caller can tell a closed pool from a
  // workspace without peers.
  EXPECT_EQ(refused.error().kind, StoreErrorKind::Db);
}

TEST(BrokenConnection, OnlyTheFourKindsCallForAnImmediateReconnect) {
  struct Case {
    int err;
    std::string message;
    bool broken;
  };
  // The error number is weighed before the text: "server closed the connection unexpectedly"
  // counts as broken with 0 but not with ECONNRESET, which needs one of the SSL endings. Messages
  // are built with strerror because its wording depends on the platform and locale.
  const std::vector<Case> cases = {
      {ECONNABORTED, "", true},
      {EPIPE, "server closed the connection unexpectedly", true},
      {ETIMEDOUT, "", true},
      {0, std::string("could not receive data from server: ") + std::strerror(ETIMEDOUT), true},
      {0, std::string("could not receive data from server: ") + std::strerror(ECONNABORTED), true},
      {0, "server closed the connection unexpectedly\n\tThis probably means ...", true},
      {ECONNRESET, "SSL connection has been closed unexpectedly", true},
      {ECONNRESET, "SSL SYSCALL error: EOF detected", true},
      {ECONNRESET, "server closed the connection unexpectedly", false},
      {ECONNRESET, std::string("SSL SYSCALL error: ") + std::strerror(ECONNRESET), false},
      {0, "no connection to the server", false},
      {EINVAL, "something else", false},
  };
  for (const auto& c : cases) EXPECT_EQ(sql::is_broken_connection(c.err, c.message), c.broken) << c.message;
}

}  // namespace
}  // namespace tessary::store::testing
