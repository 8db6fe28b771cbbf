// The GTK clipboard against a real X server (Xvfb, see scripts/e2e-desktop.sh),
// read and replaced by another program (xclip) as a user's paste would.
#include "app/platform/gtk_clipboard.h"

#include <openssl/sha.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace tessary::app::platform {
namespace {

// SHA-256 over the raw bytes of the text, without a terminator. The clipboard is told what to
// clear by this digest, so the text itself need not be passed again.
ClipboardDigest digest_of(std::string_view text) {
  ClipboardDigest d{};
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), d.data());
  return d;
}

// Runs the main loop on this thread until `done` holds or time is up. Iterations do not block, so
// the deadline is checked even when no event arrives. A timeout is not reported; callers must
// check their condition again.
void pump_until(const std::function<bool()>& done, int max_ms = 5000) {
  // The clock counts microseconds: the default 5000 ms becomes 5,000,000.
  const gint64 deadline = g_get_monotonic_time() + gint64{max_ms} * 1000;
  while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE), g_usleep(1000);
}

// Used before checking that something did not happen: queued work gets its chance to run first.
void pump_for(int ms) {
  pump_until([] { return false; }, ms);
}

struct Output {
  bool ok = false;  // exited with 0
  std::string out;
};

// Runs a program while the main loop serves the clipboard to it.
Output run(std::vector<std::string> argv, std::optional<std::string> input = std::nullopt) {
  // The pointers refer to the strings in `argv`, which must stay unchanged until the process has
  // started. The list ends with a null pointer, as the call requires.
  std::vector<const char*> args;
  for (const auto& a : argv) args.push_back(a.c_str());
  args.push_back(nullptr);
  GError* error = nullptr;
  // The stdin pipe is requested only when there is input, because GLib accepts input for a process
  // only if it was created with that pipe.
  auto flags = static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE |
                                             (input ? G_SUBPROCESS_FLAGS_STDIN_PIPE : 0));
  GSubprocess* process = g_subprocess_newv(args.data(), flags, &error);
  if (process == nullptr) {
    ADD_FAILURE() << "cannot start " << argv[0] << ": " << error->message;
    g_clear_error(&error);
    return {};
  }
  struct Done {
    bool finished = false;
    Output result;
  } done;
  // The call has to be asynchronous. The program asks this very process for the clipboard's
  // contents, so a blocking wait would leave its request unanswered and both sides stuck.
  g_subprocess_communicate_utf8_async(
      process, input ? input->c_str() : nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* d = static_cast<Done*>(data);
        char* out = nullptr;
        // A failed finish leaves `ok` false and the text empty, but `finished` is still set, so
        // the waiting loop ends.
        if (g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), res, &out, nullptr, nullptr)) {
          d->result.out = out != nullptr ? out : "";
          d->result.ok = g_subprocess_get_if_exited(G_SUBPROCESS(source)) &&
                         g_subprocess_get_exit_status(G_SUBPROCESS(source)) == 0;
        }
        g_free(out);
        d->finished = true;
      },
      &done);
  pump_until([&] { return done.finished; }, 10000);
  if (!done.finished) {
    g_subprocess_force_exit(process);
    // The callback writes into `done` on this stack frame, so after the kill the loop is pumped
    // again to let it run before the function returns.
    pump_until([&] { return done.finished; });
    ADD_FAILURE() << argv[0] << " did not finish";
  }
  g_object_unref(process);
  return done.result;
}

// Reads the clipboard through a separate process. Without a target xclip asks for text; with
// nobody owning the clipboard it exits with an error, which the tests read as empty.
Output paste(const char* target = nullptr) {
  std::vector<std::string> argv{"xclip", "-selection", "clipboard", "-o"};
  if (target != nullptr) argv.insert(argv.end(), {"-t", target});
  return run(argv);
}

// Another program taking the clipboard with `text`; it serves it until stopped.
class OtherProgramCopy {
 public:
  explicit OtherProgramCopy(const char* text) {
    // `-quiet` keeps xclip in the foreground. Otherwise it would fork to serve the text, and the
    // destructor would stop the parent while the copy stayed alive.
    const char* argv[] = {"xclip", "-selection", "clipboard", "-i", "-quiet", nullptr};
    process_ = g_subprocess_newv(
        argv,
        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_SILENCE |
                                      G_SUBPROCESS_FLAGS_STDERR_SILENCE),
        nullptr);
    GOutputStream* in = g_subprocess_get_stdin_pipe(process_);
    g_output_stream_write_all(in, text, std::strlen(text), nullptr, nullptr, nullptr);
    // xclip reads its input to the end before taking the clipboard, so the pipe must be closed.
    // Taking it happens some time later; a test that depends on it has to wait.
    g_output_stream_close(in, nullptr, nullptr);
  }
  ~OtherProgramCopy() {
    g_subprocess_force_exit(process_);
    // Waiting after the kill ensures that the process is gone before the next test uses the
    // clipboard.
    g_subprocess_wait(process_, nullptr, nullptr);
    g_object_unref(process_);
  }

 private:
  GSubprocess* process_ = nullptr;
};

class GtkClipboardTest : public testing::Test {
 protected:
  // The X clipboard is shared by all tests. By now the test's own GtkSecretClipboard has been
  // destroyed, so this removes what may be left behind.
  void TearDown() override { gtk_clipboard_clear(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD)); }
};

TEST_F(GtkClipboardTest, ServesTheSecretWithThePasswordManagerHint) {
  GtkSecretClipboard clipboard;
  // Accented letters and the euro sign take several bytes in UTF-8, so a wrong encoding or a
  // length counted in characters would show.
  const std::string secret = "s3nh@ çã €";
  ASSERT_TRUE(clipboard.offer_secret(crypto::SecretText(secret)));
  EXPECT_TRUE(clipboard.serving());
  const auto pasted = paste();
  ASSERT_TRUE(pasted.ok);
  EXPECT_EQ(pasted.out, secret);
  const auto targets = paste("TARGETS");
  ASSERT_TRUE(targets.ok);
  EXPECT_NE(targets.out.find("x-kde-passwordManagerHint"), std::string::npos) << targets.out;
  EXPECT_NE(targets.out.find("UTF8_STRING"), std::string::npos) << targets.out;
  // The hint is a separate target with the value "secret", by which clipboard managers can
  // recognise a password. It must not replace the text targets, which still give the password.
  EXPECT_EQ(paste("x-kde-passwordManagerHint").out, "secret");
  EXPECT_EQ(paste("text/plain;charset=utf-8").out, secret);
}

TEST_F(GtkClipboardTest, ClearsOnlyTheTextWhoseDigestItIsGiven) {
  GtkSecretClipboard clipboard;
  ASSERT_TRUE(clipboard.offer_secret(crypto::SecretText("first")));
  // A digest that does not match must change nothing, since the clipboard may hold a newer copy by
  // the time a clear arrives.
  clipboard.clear_if_holds(digest_of("something else"));
  EXPECT_EQ(paste().out, "first");
  clipboard.clear_if_holds(digest_of("first"));
  EXPECT_FALSE(clipboard.serving());
  EXPECT_FALSE(paste().ok) << "the clipboard still had an owner";
}

TEST_F(GtkClipboardTest, ReplacingItsOwnTextReleasesTheOldOne) {
  GtkSecretClipboard clipboard;
  ASSERT_TRUE(clipboard.offer_secret(crypto::SecretText("old secret")));
  ASSERT_TRUE(clipboard.offer_secret(crypto::SecretText("new secret")));
  EXPECT_EQ(paste().out, "new secret");
  clipboard.clear_if_holds(digest_of("old secret"));
  EXPECT_EQ(paste().out, "new secret") << "a stale digest cleared the newer copy";
  clipboard.clear_if_holds(digest_of("new secret"));
  EXPECT_FALSE(paste().ok);
}

TEST_F(GtkClipboardTest, LeavesAloneWhatTheUserCopiedSinceAndDropsItsOwnBuffer) {
  GtkSecretClipboard clipboard;
  ASSERT_TRUE(clipboard.offer_secret(crypto::SecretText("our secret")));
  OtherProgramCopy other("user text");
  // Losing ownership reaches this process as an event, so the loop must run before `serving()` can
  // turn false.
  pump_until([&] { return !clipboard.serving(); });
  EXPECT_FALSE(clipboard.serving()) << "the secret was still held after another program took the clipboard";
  clipboard.clear_if_holds(digest_of("our secret"));
  // Gives a wrongly issued clear time to take effect before the other program's text is checked.
  pump_for(100);
  EXPECT_EQ(paste().out, "user text");
}

TEST_F(GtkClipboardTest, WorkerThreadsGoThroughTheMainThread) {
  GtkSecretClipboard clipboard;
  std::atomic<bool> finished = false;
  // A plain variable is enough: the worker writes it and this thread reads it after the join.
  // `finished` is polled while the worker runs, so it has to be atomic.
  std::expected<void, std::string> offered;
  std::thread worker([&] {
    offered = clipboard.offer_secret(crypto::SecretText("from a worker"));
    finished = true;
  });
  // The worker waits inside `offer_secret` for this thread, so the loop must run before the join.
  // Joining first would leave the request unanswered.
  pump_until([&] { return finished.load(); });
  worker.join();
  ASSERT_TRUE(offered) << offered.error();
  EXPECT_EQ(paste().out, "from a worker");

  std::thread clearer([&] { clipboard.clear_if_holds(digest_of("from a worker")); });
  clearer.join();  // queued, not done: the main thread has not run yet
  EXPECT_TRUE(clipboard.serving());
  pump_until([&] { return !clipboard.serving(); });
  EXPECT_FALSE(paste().ok);
}

TEST_F(GtkClipboardTest, AMainLoopThatNeverAnswersFailsTheCopyAndNeverPlacesItLater) {
  GtkSecretClipboard clipboard;
  std::expected<void, std::string> offered;
  std::thread worker([&] { offered = clipboard.offer_secret(crypto::SecretText("late")); });
  // The join returns because the offer gives up waiting by itself. The pump further down then runs
  // whatever was queued, and the abandoned request must not put the secret on the clipboard after
  // its caller was told that it failed.
  worker.join();  // the main loop is not run meanwhile
  ASSERT_FALSE(offered);
  EXPECT_EQ(offered.error(),
            "Unknown error while interacting with the clipboard: Could not place the specified text to the clipboard");
  pump_for(100);
  EXPECT_FALSE(clipboard.serving());
  EXPECT_FALSE(paste().ok);
}

TEST_F(GtkClipboardTest, GoingAwayEmptiesTheClipboardItStillServes) {
  {
    GtkSecretClipboard clipboard;
    ASSERT_TRUE(clipboard.offer_secret(crypto::SecretText("short-lived")));
  }
  // The inner scope has destroyed the clipboard object, and with it the text. No clear was
  // requested, so the destructor must have given up ownership.
  EXPECT_FALSE(paste().ok);
}

}  // namespace
}  // namespace tessary::app::platform

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // The check variant returns false without a display, where plain `gtk_init` would end the
  // process itself. That leaves room to say how to run the tests and to exit with 1 before any of
  // them starts.
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fputs("gtk_clipboard_test: no display (run it through scripts/e2e-desktop.sh)\n", stderr);
    return 1;
  }
  return RUN_ALL_TESTS();
}
