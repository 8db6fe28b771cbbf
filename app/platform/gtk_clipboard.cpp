#include "app/platform/gtk_clipboard.h"

#include <future>
#include <mutex>

#include <openssl/crypto.h>

namespace tessary::app::platform {
namespace {

enum TargetInfo : guint { kTextInfo = 1, kHintInfo = 2 };
constexpr std::string_view kHintData = "secret";

}  // namespace

// What the clipboard serves while we own it. GTK holds a pointer to it as the
// contents' user data; it is released (and the text wiped) by the clear
// callback, which GTK runs when the contents are replaced or another program
// takes the clipboard.
struct Served {
  GtkSecretClipboard::Core* core;
  crypto::SecretText text;
  ClipboardDigest digest;
};

struct GtkSecretClipboard::Core {
  GtkClipboard* clipboard = nullptr;
  std::unique_ptr<Served> served;   // the contents GTK serves now
  std::unique_ptr<Served> placing;  // contents being handed to GTK
  bool closed = false;              // the owner is gone: queued requests do nothing

  static void get(GtkClipboard*, GtkSelectionData* data, guint info, gpointer user) {
    const auto* s = static_cast<const Served*>(user);
    if (info == kHintInfo) {
      gtk_selection_data_set(data, gdk_atom_intern_static_string(kPasswordManagerHintTarget.data()), 8,
                             reinterpret_cast<const guchar*>(kHintData.data()), static_cast<gint>(kHintData.size()));
      return;
    }
    gtk_selection_data_set_text(data, s->text.data(), static_cast<gint>(s->text.size()));
  }

  static void clear(GtkClipboard*, gpointer user) {
    auto* s = static_cast<Served*>(user);
    Core* core = s->core;
    // Destroying the record wipes its text.
    if (core->served.get() == s) core->served.reset();
    if (core->placing.get() == s) core->placing.reset();
  }

  std::expected<void, std::string> offer(crypto::SecretText text) {
    if (closed) return std::unexpected(std::string(kClipboardPlaceError));
    auto digest = clipboard_digest(text.view());
    placing = std::make_unique<Served>(Served{this, std::move(text), digest});
    Served* raw = placing.get();

    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_text_targets(list, kTextInfo);
    gtk_target_list_add(list, gdk_atom_intern_static_string(kPasswordManagerHintTarget.data()), 0, kHintInfo);
    gint count = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
    gtk_target_list_unref(list);
    // Replacing our own earlier contents runs `clear` for them first, which wipes them.
    const gboolean placed =
        gtk_clipboard_set_with_data(clipboard, targets, static_cast<guint>(count), &Core::get, &Core::clear, raw);
    gtk_target_table_free(targets, count);
    if (!placed || placing.get() != raw) {
      placing.reset();
      return std::unexpected(std::string(kClipboardPlaceError));
    }
    served = std::move(placing);
    return {};
  }

  void clear_if_holds(const ClipboardDigest& digest) {
    // The check and the clearing happen in one step on the main thread: no
    // paste or copy of another program can come between them.
    if (!served || CRYPTO_memcmp(served->digest.data(), digest.data(), digest.size()) != 0) return;
    gtk_clipboard_clear(clipboard);  // runs `clear`, which wipes the text
    served.reset();
  }
};

GtkSecretClipboard::GtkSecretClipboard(GdkAtom selection)
    : core_(std::make_shared<Core>()), main_thread_(std::this_thread::get_id()) {
  core_->clipboard = gtk_clipboard_get(selection);
}

GtkSecretClipboard::~GtkSecretClipboard() {
  core_->closed = true;
  if (core_->served) {
    gtk_clipboard_clear(core_->clipboard);
    core_->served.reset();
  }
}

bool GtkSecretClipboard::serving() const { return core_->served != nullptr; }

std::expected<void, std::string> GtkSecretClipboard::offer_secret(crypto::SecretText text) {
  if (std::this_thread::get_id() == main_thread_) return core_->offer(std::move(text));

  // The main thread skips a job its worker gave up on, so a copy reported as
  // failed never reaches the clipboard afterwards.
  struct Job {
    std::shared_ptr<Core> core;
    crypto::SecretText text;
    std::mutex mutex;
    bool started = false;
    bool abandoned = false;
    std::promise<std::expected<void, std::string>> done;
  };
  auto job = std::make_shared<Job>();
  job->core = core_;
  job->text = std::move(text);
  auto answer = job->done.get_future();
  // Queued on the main loop, never run on this thread (GTK is not thread-safe).
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto& j = **static_cast<std::shared_ptr<Job>*>(data);
        {
          std::scoped_lock lock(j.mutex);
          if (j.abandoned) return G_SOURCE_REMOVE;
          j.started = true;
        }
        j.done.set_value(j.core->offer(std::move(j.text)));
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<Job>(job), [](gpointer data) { delete static_cast<std::shared_ptr<Job>*>(data); });
  // A main loop that does not answer (it has stopped, or is stuck) fails the
  // copy instead of hanging the worker.
  if (answer.wait_for(kMainThreadWait) != std::future_status::ready) {
    std::unique_lock lock(job->mutex);
    if (!job->started) {
      job->abandoned = true;
      job->text.clear();
      return std::unexpected(std::string(kClipboardPlaceError));
    }
  }
  return answer.get();
}

void GtkSecretClipboard::clear_if_holds(const ClipboardDigest& digest) {
  if (std::this_thread::get_id() == main_thread_) {
    core_->clear_if_holds(digest);
    return;
  }
  struct Job {
    std::shared_ptr<Core> core;
    ClipboardDigest digest;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* j = static_cast<Job*>(data);
        if (!j->core->closed) j->core->clear_if_holds(j->digest);
        return G_SOURCE_REMOVE;
      },
      new Job{core_, digest}, [](gpointer data) { delete static_cast<Job*>(data); });
}

}  // namespace tessary::app::platform
