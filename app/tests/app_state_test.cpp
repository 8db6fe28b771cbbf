/*
 * Drives AppState and its parts through the fakes of AppWorld and checks what a lock, a change of
 * profile, an ageing token, a failed save or a LAN notice leaves behind. The tests act on the
 * state, then read the events, page ends and clipboard digests that the fakes recorded, or the log
 * text captured meanwhile. Token ages depend on a clock moved by hand, so margins are checked to
 * the second without waiting. Tests that make their own Runtime shut it down before the states
 * using it are destroyed.
 */
#include "app/state/app_state.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <nlohmann/json.hpp>

#include "app/tests/app_state_fixture.h"
#include "app/tests/config_log_capture.h"
#include "store/lan_notices.h"
#include "store/temporary_record.h"
#include "tests/support/wait_until.h"

namespace tessary::app {
namespace {

using test::AppWorld;
using test::unlocked_session;

// Sets just the email, which is enough to tell one parked sign-in from another; the other fields
// keep their defaults.
PendingLogin login_for(std::string email) {
  PendingLogin login;
  login.email = std::move(email);
  return login;
}

// The fake clipboard records the digest it is asked to clear, not the text, so tests hash the text
// they expect and compare the two.
platform::ClipboardDigest sha(std::string_view text) {
  platform::ClipboardDigest d{};
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), d.data());
  return d;
}

// A run killed during a named save left plaintext under a hidden name and
// listed it: the next start removes it before any save, and empties the list.
TEST(AppStateStart, RemovesWhatAKilledSaveLeftAndEmptiesTheRecord) {
  // This world only lends its runtime, host and clocks; the state under test is built further
  // down, over a data folder of its own.
  AppWorld w;
  tessary::test::TempDir data;
  tessary::test::TempDir exports;
  // The leftover lies outside the data folder, so a start that swept only its own folder would
  // miss it: the record has to lead there.
  const auto leftover = exports.path() / ".tessary-exportacao-2026-12-01.csv.0123456789abcdef.tmp";
  std::ofstream(leftover) << "nome;senha\nBanco;s3nha\n";
  const auto record_file = data.path() / "pending-temporaries";
  {
    // The inner scope ends this record before the next state opens the same file. A falsy result
    // from enter means the path was listed.
    store::TemporaryRecord killed_run(record_file);
    ASSERT_FALSE(killed_run.enter(leftover));
  }
  ASSERT_TRUE(std::filesystem::exists(leftover));

  AppState started{data.path(), AppConfig{}, w.runtime, w.host, w.clock, w.wall};
  EXPECT_FALSE(std::filesystem::exists(leftover));
  EXPECT_TRUE(std::filesystem::is_empty(exports.path()));
  EXPECT_TRUE(started.data_folder().temporaries().entries().empty());
  // The record file itself stays, at zero bytes; file_size would throw if it had been deleted.
  EXPECT_EQ(std::filesystem::file_size(record_file), 0u);
}

TEST(AppStateLock, OnALockedVaultClearsEverythingButSendsNoEvent) {
  AppWorld w;
  // A token, an expired mark, a started post-unlock sync and a parked sign-in can all exist
  // without an installed session, so the lock has something to clear even though the vault was
  // never unlocked.
  w.state.sessions().cache_access_token("p1", crypto::SecretText("token"), 3600);
  w.state.sessions().set_session_expired(true);
  (void)w.state.sync_coordinator().start_post_unlock();
  w.state.sign_ins().park(login_for("a@b.c"));
  w.state.lock();
  // The epoch starts at 0 and counts this lock too, although there was no session to end.
  EXPECT_EQ(w.state.sessions().epoch(), 1u);
  EXPECT_FALSE(w.state.sessions().valid_cached_token("p1"));
  EXPECT_FALSE(w.state.sessions().session_expired());
  EXPECT_FALSE(w.state.sync_coordinator().post_unlock_started());
  EXPECT_FALSE(w.state.sign_ins().login()->has_value());
  EXPECT_TRUE(w.host.event_names().empty());
}

TEST(AppStateLock, TwoLocksSendOneEventAndRaiseTheEpochByTwo) {
  AppWorld w;
  w.state.install_session(unlocked_session("p1"));
  w.state.lock();
  w.state.lock();
  // The epoch goes 0, 1, 2, while the event is sent only by the lock that finds a session. Code
  // that compares epochs therefore notices a lock that the page never hears about.
  EXPECT_EQ(w.state.sessions().epoch(), 2u);
  EXPECT_EQ(w.host.event_names(), std::vector<std::string>{"vault-locked"});
  ASSERT_EQ(w.host.events.size(), 1u);
  // The payload is the JSON text null, not an empty string.
  EXPECT_EQ(w.host.events[0].second, "null");
}

// Script strings of the page cannot be wiped: each lock of an unlocked vault
// ends the page and names its cause in the log; a lock of a locked one does neither.
TEST(AppStateLock, EachLockOfAnUnlockedVaultEndsThePageAndLogsItsCause) {
  const struct {
    LockCause cause;
    const char* line;
  } cases[] = {
      {LockCause::user, "cofre bloqueado: pelo usuário"},
      {LockCause::idle, "cofre bloqueado: por inatividade"},
      {LockCause::desktop_session, "cofre bloqueado: com a sessão do sistema"},
      {LockCause::tray, "cofre bloqueado: pela bandeja"},
      {LockCause::update, "cofre bloqueado: antes de uma atualização"},
  };
  // Each cause gets a fresh world, so its page count and log start from nothing.
  for (const auto& c : cases) {
    AppWorld w;
    tessary::test::LogCapture log("tessary_desktop_lib::state");
    // Locks before any session exists: the zero count and the empty log must hold for this cause
    // as well.
    w.state.lock(c.cause);
    EXPECT_EQ(w.host.pages_ended, 0) << c.line;
    EXPECT_EQ(log.text(), "") << c.line;
    w.state.install_session(unlocked_session("p1"));
    w.state.lock(c.cause);
    // The second lock of the pair meets a locked vault, so one page end and a single log line show
    // that it stayed silent.
    w.state.lock(c.cause);
    EXPECT_EQ(w.host.pages_ended, 1) << c.line;
    EXPECT_EQ(log.text(), std::string(c.line) + "\n");
  }
}

// A notice waits for the next page through any number of locks, is handed
// out once, and only the newest few are kept.
TEST(KeptNotices, SurviveTheLockAreTakenOnceAndKeepTheNewest) {
  AppWorld w;
  w.state.install_session(unlocked_session("p1"));
  w.state.kept_notices().keep(R"({"kind":"a"})");
  w.state.lock();
  w.state.kept_notices().keep(R"({"kind":"b"})");
  // Keeping a notice announces it at once, whether the vault is locked or not. The event comes
  // first and the content waits for take_json, so the order here is keep, lock, keep.
  EXPECT_EQ(w.host.event_names(), (std::vector<std::string>{"notice-kept", "vault-locked", "notice-kept"}));
  EXPECT_EQ(w.state.kept_notices().take_json(), R"([{"kind":"a"},{"kind":"b"}])");
  // Taking empties the list, and an empty list is still a valid JSON array.
  EXPECT_EQ(w.state.kept_notices().take_json(), "[]");

  // Goes two past the limit: n runs from 0 to kMaxKept + 1, so 0 and 1 are pushed out and 2 is the
  // oldest one left.
  for (std::size_t i = 0; i < KeptNotices::kMaxKept + 2; ++i) {
    // Doubled braces are fmt's escape for literal ones, so i = 3 gives {"n":3}.
    w.state.kept_notices().keep(fmt::format(R"({{"n":{}}})", i));
  }
  const auto kept = nlohmann::json::parse(w.state.kept_notices().take_json());
  ASSERT_EQ(kept.size(), KeptNotices::kMaxKept);
  EXPECT_EQ(kept.front()["n"], 2);
  EXPECT_EQ(kept.back()["n"], KeptNotices::kMaxKept + 1);
}

TEST(AppStateLock, UnlockingAnotherProfileEndsThePageOfTheFirst) {
  AppWorld w;
  tessary::test::LogCapture log("tessary_desktop_lib::state");
  w.state.install_session(unlocked_session("p1"));
  // No lock is called here: the install itself ends p1's session and logs a cause of its own. The
  // count stays at 1 because p2 remains unlocked.
  w.state.install_session(unlocked_session("p2"));
  EXPECT_EQ(w.host.pages_ended, 1);
  EXPECT_EQ(log.text(), "cofre bloqueado: outro perfil aberto\n");
}

TEST(AppStateLock, AHeldSessionKeepsWorkingWhileNewCallersAreRefused) {
  AppWorld w;
  w.state.install_session(unlocked_session("p1"));
  // Taken before the lock, this handle keeps the session and its keys usable, so work already
  // under way can finish. The lock neither waits for it nor revokes it; it only stops require from
  // handing out new ones.
  auto held = w.state.sessions().require();
  ASSERT_TRUE(held);
  w.state.lock();
  EXPECT_EQ((*held)->profile_id(), "p1");
  EXPECT_TRUE((*held)->encrypt_text(std::nullopt, "ainda funciona").has_value());
  auto after = w.state.sessions().require();
  ASSERT_FALSE(after);
  // Compares the whole error, so a change to the code or to the Portuguese text fails here.
  EXPECT_EQ(after.error(), AppError::make("LOCKED", "O cofre está bloqueado"));
}

TEST(AppStateLock, ASignInHeldByAWizardStepIsDiscardedOnceItsHolderLetsGo) {
  AppWorld w;
  // The guard stays held across the lock below, as a wizard step in progress would hold it. The
  // lock must return all the same: waiting for the guard on this thread would hang the test.
  auto held = w.state.sign_ins().login();
  *held = login_for("feito@antes.do.bloqueio");
  w.state.lock();
  // The discard may come a moment after the guard is let go, so the test polls for it. The poll's
  // own result is ignored; the check on a fresh guard gives the verdict.
  held.unlock();
  (void)tessary::test::wait_until([&] { return !w.state.sign_ins().login()->has_value(); });
  auto lock = w.state.sign_ins().login();
  EXPECT_FALSE(lock->has_value());
}

TEST(AppStateLock, ASignInMadeAfterTheLockSurvivesIt) {
  AppWorld w;
  w.state.lock();
  w.state.sign_ins().park(login_for("depois@do.bloqueio"));
  // Nothing of the earlier lock may reach it.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // That something does not happen cannot be polled for, so the short sleep gives a late discard
  // time to do its damage before this look.
  auto lock = w.state.sign_ins().login();
  ASSERT_TRUE(lock->has_value());
  EXPECT_EQ((*lock)->email, "depois@do.bloqueio");
}

TEST(AppStateDevice, OneIdentifierForTheInstallationAcrossRuns) {
  std::string first;
  std::filesystem::path dir;
  {
    AppWorld w;
    auto id = w.state.data_folder().device_identifier();
    ASSERT_TRUE(id);
    // 36 characters is the text form of a UUID: 32 hexadecimal digits and four hyphens.
    EXPECT_EQ(id->size(), 36u);
    EXPECT_EQ(w.state.data_folder().device_identifier().value(), *id);
    first = *id;
    // A later run over the same data folder reads the kept identifier.
    Runtime runtime{1, 1};
    test::FakeHost host;
    AppState again{w.dir.path(), AppConfig{}, runtime, host, w.clock};
    EXPECT_EQ(again.data_folder().device_identifier().value(), first);
    runtime.shutdown();
    // A damaged file gives a new identifier, kept from then on.
    std::ofstream(w.dir.path() / "device-id") << "nao-e-um-uuid\n";
    AppState damaged{w.dir.path(), AppConfig{}, runtime, host, w.clock};
    const std::string replaced = damaged.data_folder().device_identifier().value();
    EXPECT_NE(replaced, first);
    EXPECT_EQ(replaced.size(), 36u);
    // Reads the file itself, since the replacement has to be on disk for a later run to find it,
    // not just in this object's memory.
    std::ifstream in(w.dir.path() / "device-id");
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, replaced);
  }
}

TEST(AppStateSession, InstallingAnotherProfileEndsTheCurrentSessionFirst) {
  AppWorld w;
  w.state.install_session(unlocked_session("p1"));
  // p1 leaves a clipboard copy, a cached token and an expired mark behind. None of them may reach
  // p2, and each is checked after the switch.
  ASSERT_TRUE(w.state.clipboard().copy(crypto::SecretText("senha de p1")));
  w.state.sessions().cache_access_token("p1", crypto::SecretText("token-p1"), 3600);
  w.state.sessions().set_session_expired(true);
  const auto epoch = w.state.sessions().epoch();

  w.state.install_session(unlocked_session("p2"));
  EXPECT_EQ(w.state.sessions().current()->profile_id(), "p2");
  // Exactly one step: changing profile counts as a single lock, and installing p2 adds nothing to
  // the epoch.
  EXPECT_EQ(w.state.sessions().epoch(), epoch + 1);
  EXPECT_FALSE(w.state.sessions().valid_cached_token("p1"));
  EXPECT_FALSE(w.state.sessions().session_expired());
  EXPECT_EQ(w.host.event_names(), std::vector<std::string>{"vault-locked"});
  // The fake guards its vectors with this mutex, so both reads below see the same state.
  std::scoped_lock lock(w.host.board.mutex);
  ASSERT_EQ(w.host.board.cleared.size(), 1u);
  EXPECT_EQ(w.host.board.cleared[0], sha("senha de p1"));
}

TEST(AppStateSession, ReinstallingTheSameProfileKeepsTheVaultUnlocked) {
  AppWorld w;
  w.state.install_session(unlocked_session("p1"));
  // A new session object with a freshly generated key, but for the same profile: it replaces the
  // first without a lock, so the epoch stays at 0 and no event is sent.
  w.state.install_session(unlocked_session("p1"));
  EXPECT_EQ(w.state.sessions().epoch(), 0u);
  EXPECT_TRUE(w.host.event_names().empty());
}

TEST(AppStateToken, TheSixtySecondMarginAndTheProfileBinding) {
  AppWorld w;
  w.state.sessions().cache_access_token("p1", crypto::SecretText("t"), 120);
  // A token is served only while more than 60 seconds remain: 120 - 59 = 61 passes, and one second
  // later 120 - 60 = 60 is refused.
  w.clock->advance(std::chrono::seconds(59));  // 61 s left
  EXPECT_EQ(w.state.sessions().valid_cached_token("p1"), "t");
  EXPECT_FALSE(w.state.sessions().valid_cached_token("p2")) << "a token never goes to another profile";
  w.clock->advance(std::chrono::seconds(1));  // exactly 60 s left
  EXPECT_FALSE(w.state.sessions().valid_cached_token("p1"));
}

TEST(AppStateToken, ShortLivesCountAsSixtySecondsAndAreNeverServedFromMemory) {
  AppWorld w;
  // Lives of 30 and -5 seconds lie within the sixty-second margin from the start, so the token is
  // refused without the clock moving. A negative life must not be taken for a huge one.
  w.state.sessions().cache_access_token("p1", crypto::SecretText("t"), 30);
  EXPECT_FALSE(w.state.sessions().valid_cached_token("p1"));
  w.state.sessions().cache_access_token("p1", crypto::SecretText("t"), -5);
  EXPECT_FALSE(w.state.sessions().valid_cached_token("p1"));
  // The largest possible life must not overflow when it is added to the clock: a wrapped expiry
  // would lie in the past and the token would be refused.
  w.state.sessions().cache_access_token("p1", crypto::SecretText("t"), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(w.state.sessions().valid_cached_token("p1"), "t");
}

TEST(AppStateConfig, AFailedSaveKeepsTheChangeInMemory) {
  tessary::test::TempDir dir;
  const auto blocked = dir.path() / "arquivo";
  // A plain file stands where the data folder's parent should be, so the folder cannot be created
  // whatever rights the test runs with.
  std::ofstream(blocked) << "not a folder";
  Runtime runtime(1, 1);
  test::FakeHost host;
  AppState state(blocked / "dados", AppConfig{}, runtime, host);
  auto saved = state.config().update([](AppConfig& c) { c.theme = "dark"; });
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().code, "IO");
  // The change is applied before the save and not rolled back, so callers get an error while the
  // running program already uses the new theme.
  EXPECT_EQ(state.config().current().theme, "dark");
  runtime.shutdown();
}

// A folder left where config.json belongs: the save says so in Portuguese,
// with the path, instead of the system's text; once it is gone the save works.
TEST(AppStateConfig, AFolderInPlaceOfTheFileIsNamedByTheFailedSave) {
  tessary::test::TempDir dir;
  // The inner folder gives config.json content, so a plain remove could not clear it out of the
  // save's way.
  std::filesystem::create_directories(dir.path() / "config.json" / "velho");
  Runtime runtime(1, 1);
  test::FakeHost host;
  AppState state(dir.path(), AppConfig{}, runtime, host);
  auto saved = state.config().update([](AppConfig& c) { c.setup_complete = true; });
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().code, "IO");
  EXPECT_EQ(saved.error().message, "Não foi possível salvar as configurações: “" +
                                       (dir.path() / "config.json").string() +
                                       "” é uma pasta, e não o arquivo das configurações. Remova ou renomeie essa "
                                       "pasta e tente de novo");
  std::filesystem::remove_all(dir.path() / "config.json");
  // The same state saves once the obstacle is gone, so a failure does not stick. Loading from disk
  // afterwards matters because memory has held the value since the failed attempt.
  EXPECT_TRUE(state.config().update([](AppConfig& c) { c.setup_complete = true; }));
  EXPECT_TRUE(AppConfig::load(dir.path()).setup_complete);
  runtime.shutdown();
}

TEST(AppStateConfig, ServerUrlFallsBackToTheConfiguredOneEvenWhenEmpty) {
  AppWorld w;
  ASSERT_TRUE(w.state.config().update([](AppConfig& c) { c.account_server_url = ""; }));
  // Without an argument the configured address comes back just as it stands, with no other default
  // put in its place; an argument wins over it.
  EXPECT_EQ(w.state.config().server_url_or_default(std::nullopt), "");
  EXPECT_EQ(w.state.config().server_url_or_default("https://proprio.example"), "https://proprio.example");
}

TEST(AppStateStore, NoStoreIsTheMissingStorageError) {
  AppWorld w;
  auto store = w.state.store_slot().require();
  ASSERT_FALSE(store);
  EXPECT_EQ(store.error(), AppError::make("NO_STORAGE", "Banco de dados não configurado"));
  // require and connect treat missing storage differently: for require it is an error, for connect
  // a success that holds no store. Callers of connect must check both levels.
  auto connected = w.state.store_slot().connect();
  ASSERT_TRUE(connected);
  EXPECT_FALSE(connected->has_value()) << "no storage configured: nothing opened, nothing logged";
}

TEST(AppStateStore, AWorkspaceAddressThatDoesNotOpenIsAStorageConfigError) {
  AppWorld w;
  // The configuration accepts and saves the address unchecked; the fault shows only on connecting.
  ASSERT_TRUE(w.state.config().update(
      [](AppConfig& c) { c.storage = PostgresStorage{.protected_url = "abc-", .display = "ana@srv/cofre"}; }));
  auto connected = w.state.store_slot().connect();
  ASSERT_FALSE(connected);
  EXPECT_EQ(connected.error().code, "STORAGE_CONFIG");
  // The hyphen is character code 45 and sits at offset 3 of "abc-", counting from 0. The decoder's
  // own text becomes the error's message.
  EXPECT_EQ(connected.error().message, "Invalid symbol 45, offset 3.");
}

TEST(AppStateStore, TheConfiguredSqliteFileIsOpenedAndInstalledWithItsAttachmentsFolder) {
  AppWorld w;
  const auto file = (w.dir.path() / "vault.db").string();
  ASSERT_TRUE(w.state.config().update([&](AppConfig& c) { c.storage = SqliteStorage{file}; }));
  auto connected = w.state.store_slot().connect();
  ASSERT_TRUE(connected) << connected.error().message;
  ASSERT_TRUE(connected->has_value());
  // connect both returns the store and puts it in the slot, so require succeeds from here on with
  // a handle to the same instance.
  auto installed = w.state.store_slot().require();
  ASSERT_TRUE(installed);
  EXPECT_EQ(installed->instance_id(), (*connected)->instance_id()) << "one handle, shared";
  const auto generation = w.state.lan_listeners().generation();
  w.state.start_lan_listener();
  EXPECT_EQ(w.state.lan_listeners().generation(), generation + 1) << "bumped even when nothing starts";
}

TEST(AppStateLan, OnlyAGenuineNoticeOfTheUnlockedProfileTellsThePage) {
  AppWorld w;
  // retire returns the generation that is now current, and the calls below present it as the
  // listener's own.
  const auto generation = w.state.lan_listeners().retire();
  store::LanChangeNotice notice{};
  // The nonce can be anything, because the MAC is computed from it and the profile id just below.
  notice.nonce.fill(7);
  notice.mac = store::change_notice_mac("p1", notice.nonce);

  EXPECT_TRUE(w.state.emit_vault_changed(generation, notice)) << "locked: dropped, listening goes on";
  w.state.install_session(unlocked_session("p1"));
  // The result tells the listener whether to go on, not whether the page was told, so a missing or
  // forged notice also gives true.
  EXPECT_TRUE(w.state.emit_vault_changed(generation, std::nullopt));
  auto first_byte = notice;
  // One bit is flipped in byte 0 and, in the other copy, one in byte 15, so a comparison that
  // looked at only part of the MAC would be caught.
  first_byte.mac[0] ^= 1;
  auto last_byte = notice;
  last_byte.mac[15] ^= 1;
  EXPECT_TRUE(w.state.emit_vault_changed(generation, first_byte));
  EXPECT_TRUE(w.state.emit_vault_changed(generation, last_byte));
  EXPECT_TRUE(w.host.event_names().empty());

  EXPECT_TRUE(w.state.emit_vault_changed(generation, notice));
  EXPECT_EQ(w.host.event_names(), std::vector<std::string>{"vault-changed"});

  w.state.lan_listeners().retire();
  EXPECT_FALSE(w.state.emit_vault_changed(generation, notice)) << "a newer listener retires this one";
  EXPECT_EQ(w.host.event_names().size(), 1u);
}

TEST(AppStateClipboard, AFailedCopyIsStillRememberedAndClearedOnLock) {
  AppWorld w;
  // The fake stores the text first and then reports failure, like a clipboard that took the copy
  // before erring. The digest has to be remembered even so, or the lock would leave the secret
  // there.
  w.host.board.fail_next = true;
  auto copied = w.state.clipboard().copy(crypto::SecretText("meio copiado"));
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().code, "CLIPBOARD");
  w.state.lock();
  std::scoped_lock lock(w.host.board.mutex);
  ASSERT_EQ(w.host.board.cleared.size(), 1u);
  EXPECT_EQ(w.host.board.cleared[0], sha("meio copiado"));
}

TEST(AppStateClipboard, ClearingForgetsTheCopySoALaterClearTouchesNothing) {
  AppWorld w;
  ASSERT_TRUE(w.state.clipboard().copy(crypto::SecretText("uma vez")));
  // The generation counts copies from 0, so the first one makes it 1.
  EXPECT_EQ(w.state.clipboard().generation(), 1u);
  w.state.clipboard().clear_if_ours();
  // The first clear forgot the digest, so this one never reaches the clipboard: the fake sees one
  // request, not two.
  w.state.clipboard().clear_if_ours();
  std::scoped_lock lock(w.host.board.mutex);
  EXPECT_EQ(w.host.board.cleared.size(), 1u);
}

// A host without a shortcut facility refuses every grab, but turning the
// shortcut off must go through: otherwise the setup could never be finished.
TEST(AppHostShortcut, WithoutAFacilityOnlyTurningItOffSucceeds) {
  // FakeHost does not override replace_global_shortcut, so this exercises the behaviour AppHost
  // itself provides.
  test::FakeHost host;
  struct Case {
    std::string_view previous, next;
    bool ok;
  };
  for (const auto& c : {Case{"", "", true}, Case{"Ctrl+Alt+N", "", true}, Case{"", "Ctrl+Alt+N", false},
                        Case{"Ctrl+Alt+N", "Ctrl+Shift+Space", false}}) {
    const auto switched = host.replace_global_shortcut(c.previous, c.next);
    EXPECT_EQ(switched.has_value(), c.ok) << c.previous << " -> " << c.next;
    if (!switched) {
      // The message names the shortcut that was refused, not the previous one.
      EXPECT_EQ(switched.error(),
                "Não foi possível usar " + std::string(c.next) + ": atalhos globais indisponíveis neste ambiente");
    }
  }
}

}  // namespace
}  // namespace tessary::app
