/*
 * Runs a thread that holds a notifications hub connection for one unlocked profile and reconnects
 * with growing pauses. start_hub_task retires the previous task and installs a new one, whose loop
 * alternates attempt with a stoppable sleep. Each attempt gets a fresh ticket through prepare, and
 * notices go from the connection to handle_hub_notice, which books slower work through HubWaits.
 * The lock epoch and profile id, taken at the start, tie the task to its unlock and are compared
 * again before each attempt and each notice.
 */
#include "app/background/hub_supervisor.h"

#include <algorithm>
#include <utility>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "app/logging/logging.h"
#include "app/platform/thread_name.h"
#include "clients/hub_protocol.h"
#include "crypto/wipe.h"
#include "store/records.h"

namespace tessary::app::background {
namespace {

constexpr std::string_view kHubLogTarget = "tessary_desktop_lib::background";

class RuntimeHubWaits final : public HubWaits {
 public:
  explicit RuntimeHubWaits(Runtime& runtime) : runtime_(runtime) {}
  bool sleep(std::chrono::milliseconds delay, clients::HubStop& stop) override { return stop.wait_for(delay); }
  void after(std::chrono::milliseconds delay, std::function<void()> then) override {
    auto timer = std::make_shared<boost::asio::steady_timer>(runtime_.executor(), delay);
    // The handler holds its own timer: a steady_timer destroyed at the end of this function would
    // cancel the wait, and the work would be dropped with an error code. The work itself is posted
    // to the blocking pool, so a sync or token request does not hold up the executor.
    timer->async_wait([this, timer, then = std::move(then)](const boost::system::error_code& ec) mutable {
      if (!ec) boost::asio::post(runtime_.blocking(), std::move(then));
    });
  }

 private:
  Runtime& runtime_;
};

// Everything an attempt needs before it connects.
struct Prepared {
  std::string hub_url;
  std::string ticket;
  // Declaring a destructor suppresses the implicit move, so returning a Prepared copies the ticket
  // and the local one is wiped here as it goes.
  ~Prepared() { crypto::wipe(ticket); }
};

// Stops at the first step that fails and passes its error on. Both the access token and the
// profile are taken while the session is held, since the ticket request that follows runs without
// it.
AppResult<Prepared> prepare(AppState& state) {
  auto session = state.sessions().require();
  if (!session) return std::unexpected(session.error());
  auto token = state.ensure_access_token(**session);
  if (!token) return std::unexpected(token.error());
  const store::Profile profile = (*session)->profile();
  // The connection must not keep the session's keys alive after a lock.
  session->reset();
  const std::string base = state.config().server_url_or_default(profile.server_url);
  auto client = state.api_client(base);
  if (!client) return std::unexpected(client.error());
  auto ticket = clients::request_hub_ticket(*client, *token, store::profile_tenant(profile));
  if (!ticket) return std::unexpected(AppError::from_api_error(ticket.error()));
  Prepared prepared{clients::hub_url(base), std::move(*ticket)};
  return prepared;
}

}  // namespace

// Returns the stored delay and doubles it for the next call, so after 80 s the stored value is
// min(160, 120) = 120 s. The reset comes first: a connection of 121 s gives a pause of 5 s and
// leaves 10 s stored, while one of exactly 120 s resets nothing.
std::chrono::milliseconds HubBackoff::next(MonotonicClock::time_point::duration lasted) {
  if (lasted > kHubLongConnection) delay_ = kHubFirstDelay;
  const auto pause = delay_;
  delay_ = std::min(delay_ * 2, kHubLongestDelay);
  return pause;
}

std::shared_ptr<HubWaits> runtime_hub_waits(Runtime& runtime) { return std::make_shared<RuntimeHubWaits>(runtime); }

// Compares the profile id, not the session object, so a session replaced by a renewed sign-in
// under the same epoch still counts as current.
bool hub_still_current(const AppState& state, std::uint64_t epoch, const std::string& profile_id) {
  if (state.sessions().epoch() != epoch) return false;
  const auto session = state.sessions().current();
  return session && session->profile_id() == profile_id;
}

bool handle_hub_notice(AppState& state, HubWaits& waits, std::uint64_t epoch, const std::string& profile_id,
                       clients::HubNotice notice) {
  if (!hub_still_current(state, epoch, profile_id)) return false;
  switch (notice) {
    case clients::HubNotice::Sync:
      // Notices during the pause are absorbed into the sync already waiting.
      if (state.hub_tasks().claim_sync()) waits.after(kHubSyncDelay, [&state] { sync_after_hub_notice(state); });
      break;
    case clients::HubNotice::SendsChanged: state.host().emit("sends-changed", "null"); break;
    case clients::HubNotice::SessionRevoked:
      // One token request answers every notice of a burst.
      if (state.hub_tasks().claim_check()) {
        waits.after(kHubSessionCheckDelay, [&state] { check_session_after_hub_notice(state); });
      }
      break;
  }
  return true;
}

// The pending mark is ended before the sync runs, so that a notice arriving during the sync can
// book another one.
void sync_after_hub_notice(AppState& state) {
  state.hub_tasks().sync_started();
  if (auto synced = state.run_sync(); !synced) {
    log_target(kHubLogTarget)->info("sync após aviso não concluído: {}", synced.error().message);
  }
}

void check_session_after_hub_notice(AppState& state) {
  state.hub_tasks().check_started();
  auto session = state.sessions().require();
  if (!session) return;
  // The server is asked, not the cache: only it knows the session was revoked.
  state.sessions().clear_cached_token();
  auto token = state.ensure_access_token(**session);
  // Dropped before a possible lock, so this function does not keep the session alive through it.
  session->reset();
  if (token) return;
  // Other errors, such as a failed request, do not show that the session was revoked, so they
  // leave the vault unlocked.
  if (token.error().code != "SESSION_EXPIRED") return;
  log_target(kHubLogTarget)->info("sessão revogada no servidor — cofre bloqueado");
  state.lock(LockCause::revoked);  // also stops the hub
}

void start_hub_task(AppState& state, const vault::SessionPtr& session) {
  // Read before the session: a lock in between then shows as a moved epoch
  // and the new task ends at its first check.
  const std::uint64_t epoch = state.sessions().epoch();
  // Every call retires the task before it, also one that starts nothing.
  state.hub_tasks().stop();
  // The pointers are compared, so a session that has since been replaced starts nothing even when
  // it belongs to the same profile.
  if (!session || !session->sync_enabled() || state.sessions().current() != session) return;
  HubServices services = state.hub_tasks().services();
  // A start function among the services takes over completely: it gets the profile id and epoch,
  // and no HubSupervisor is made.
  if (services.start) {
    state.hub_tasks().install(services.start(session->profile_id(), epoch));
    return;
  }
  state.hub_tasks().install(HubSupervisor::start(state, session->profile_id(), epoch, std::move(services)));
}

HubSupervisor::HubSupervisor(AppState& state, std::string profile_id, std::uint64_t epoch, HubServices services)
    : state_(state), profile_id_(std::move(profile_id)), epoch_(epoch), services_(std::move(services)) {}

std::unique_ptr<HubSupervisor> HubSupervisor::start(AppState& state, std::string profile_id, std::uint64_t epoch,
                                                    HubServices services) {
  // Filled in before construction because services_ is const afterwards and the loop uses waits
  // without a null check.
  if (!services.waits) services.waits = runtime_hub_waits(state.runtime());
  std::unique_ptr<HubSupervisor> hub(new HubSupervisor(state, std::move(profile_id), epoch, std::move(services)));
  // The thread starts only once the object is fully built. Its raw pointer stays valid because
  // moving the unique_ptr does not move the object and the destructor joins the thread.
  hub->thread_ = std::thread([raw = hub.get()] {
    platform::name_this_thread("hub");
    raw->run();
  });
  return hub;
}

// The stop signal must come before the join, which would otherwise wait for a connection or pause
// to end by itself. This must not run on the hub's own thread, since a thread cannot join itself.
HubSupervisor::~HubSupervisor() {
  stop_.stop();
  if (thread_.joinable()) thread_.join();
}

// An attempt that fails in prepare counts as zero time, so repeated failures wait 5, 10, then 20
// s. Whether the task is still current is checked again after each pause, before a new ticket is
// requested.
void HubSupervisor::run() {
  HubBackoff backoff;
  while (!stop_.stopped() && hub_still_current(state_, epoch_, profile_id_)) {
    const auto lasted = attempt();
    // A stopped task ends at once rather than after one more pause.
    if (stop_.stopped() || !services_.waits->sleep(backoff.next(lasted), stop_)) break;
  }
  finished_.store(true);
}

MonotonicClock::time_point::duration HubSupervisor::attempt() {
  auto prepared = prepare(state_);
  if (!prepared) {
    log_target(kHubLogTarget)->info("hub de notificações indisponível: {}", prepared.error().message);
    return {};
  }
  HubWaits& waits = *services_.waits;
  const auto on_notice = [this, &waits](clients::HubNotice notice) {
    return handle_hub_notice(state_, waits, epoch_, profile_id_, notice);
  };
  const auto still_current = [this] { return hub_still_current(state_, epoch_, profile_id_); };
  // Taken after prepare, so a slow ticket request cannot pass for a long connection and reset the
  // delays.
  const auto began = state_.clock().now();
  auto ended =
      clients::run_hub(prepared->hub_url, prepared->ticket, on_notice, still_current, services_.client, &stop_);
  if (!ended) log_target(kHubLogTarget)->info("hub de notificações: {}", ended.error());
  return state_.clock().now() - began;
}

}  // namespace tessary::app::background
