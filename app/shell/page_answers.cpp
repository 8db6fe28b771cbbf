#include "app/shell/page_answers.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include <gio/gunixfdlist.h>
#include <openssl/rand.h>

#include "app/app_identity.h"
#include "app/bridge/bridge_protocol.h"
#include "app/logging/logging.h"
#include "crypto/wipe.h"

namespace tessary::app {

std::string unguessable_token() {
  unsigned char bytes[24];
  if (RAND_bytes(bytes, sizeof bytes) != 1) std::abort();  // no secure randomness: nothing is safe
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

namespace {

// A sealed memory file of `text` and one zero byte (the extension parses a C
// text); -1 when it cannot be made.
int answer_file(const std::string& text) {
  const int fd = memfd_create("tessary-answer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  // One write fills the file's pages as the kernel makes them: a mapping
  // would take a page fault, and a zeroing, for each page before the copy.
  const std::string_view bytes(text.c_str(), text.size() + 1);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      return -1;
    }
    done += static_cast<std::size_t>(n);
  }
  // Its size is fixed, so the web process reads exactly what was written.
  fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
  return fd;
}

}  // namespace

void PageAnswers::page_loaded(WebKitWebView* view) {
  // Said once: with the extension gone, every page to come takes the slower
  // way, and the cause is the same.
  if (loaded_.contains(view) || absence_logged_) return;
  absence_logged_ = true;
  log_target(kLogTarget)
      ->warn(
          "a extensão de respostas não carregou no processo da interface; as respostas grandes seguem na "
          "própria resposta");
}

std::string PageAnswers::reply_for(WebKitWebView* view, std::string text) {
  if (!is_handed_answer(text) || !loaded_.contains(view)) return text;
  const int fd = answer_file(text);
  if (fd < 0) return text;
  crypto::wipe(text);  // the file holds it now
  auto token = unguessable_token();
  GUnixFDList* files = g_unix_fd_list_new_from_array(&fd, 1);  // takes the file
  WebKitUserMessage* message =
      webkit_user_message_new_with_fd_list(kAnswerMessage, g_variant_new("(s)", token.c_str()), files);
  g_object_unref(files);
  webkit_web_view_send_message_to_page(view, message, nullptr, nullptr, nullptr);  // takes the floating message
  return handed_reply(token);
}

}  // namespace tessary::app
