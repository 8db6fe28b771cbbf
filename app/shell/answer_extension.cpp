// The web process's end of a large answer (page_answers.h). The program
// writes the answer into a sealed memory file and sends it to the view's page
// with its token; the page's bridge takes it once with the token, and the
// value is parsed here straight from the file's bytes in the page's own
// script world: no script string of the text in the program, no 8 KiB
// pieces of a fetch, no copy between script worlds. The file is wiped once
// parsed, and every answer not taken is wiped when its document goes.

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include <gio/gunixfdlist.h>
#include <webkit2/webkit-web-extension.h>

#include "app/bridge/bridge_protocol.h"

namespace {

// What bridge.js takes from the window at its start, before any page script.
constexpr const char* kTakeName = "__tessaryTakeAnswer";

// A file not yet taken, or a take that came before its file.
struct Pending {
  int fd = -1;
  JSCValue* resolve = nullptr;
  JSCValue* reject = nullptr;
};

std::string& page_origin() {
  static std::string origin;
  return origin;
}

// By the page (the view) an answer was sent to, and its token.
using Key = std::pair<guint64, std::string>;

std::map<Key, Pending>& pending() {
  static std::map<Key, Pending> held;
  return held;
}

// Overwrites the file's bytes (shared with the program's end) and closes it.
void wipe_file(int fd) {
  struct stat st {};
  if (fstat(fd, &st) == 0 && st.st_size > 0) {
    void* bytes = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (bytes != MAP_FAILED) {
      explicit_bzero(bytes, static_cast<size_t>(st.st_size));
      munmap(bytes, static_cast<size_t>(st.st_size));
    }
  }
  close(fd);
}

void drop(Pending& p) {
  if (p.fd >= 0) wipe_file(p.fd);
  g_clear_object(&p.resolve);
  g_clear_object(&p.reject);
}

void call(JSCValue* function, JSCValue* argument) {
  JSCValue* result = jsc_value_function_call(function, JSC_TYPE_VALUE, argument, G_TYPE_NONE);
  g_clear_object(&result);
}

void fail(JSCValue* reject, const char* why) {
  JSCValue* text = jsc_value_new_string(jsc_value_get_context(reject), why);
  call(reject, text);
  g_object_unref(text);
}

// Parses the file (the text and one zero byte) in the caller's context,
// settles the take and wipes the file. One mapping, its pages filled at once,
// serves both the parse and the wipe: a fault per page, twice, costs more
// than the parse's own reading of a large answer.
void settle(Pending& p) {
  struct stat st {};
  void* bytes = MAP_FAILED;
  const auto size = fstat(p.fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
  if (size > 0) bytes = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, p.fd, 0);
  if (bytes == MAP_FAILED || static_cast<const char*>(bytes)[size - 1] != '\0') {
    if (bytes != MAP_FAILED) munmap(bytes, size);
    fail(p.reject, "the answer could not be read");
    return drop(p);
  }
  JSCContext* context = jsc_value_get_context(p.resolve);
  JSCValue* value = jsc_value_new_from_json(context, static_cast<const char*>(bytes));
  explicit_bzero(bytes, size);
  munmap(bytes, size);
  close(p.fd);
  p.fd = -1;
  JSCException* exception = jsc_context_get_exception(context);
  if (value == nullptr || exception != nullptr) {
    jsc_context_clear_exception(context);
    fail(p.reject, "the answer could not be parsed");
  } else {
    call(p.resolve, value);
  }
  g_clear_object(&value);
  drop(p);
}

// __tessaryTakeAnswer(token, resolve, reject) of the page `page_id`: settles once the token's file is here.
void take(const char* token, JSCValue* resolve, JSCValue* reject, gpointer page_id) {
  if (token == nullptr || !jsc_value_is_function(resolve) || !jsc_value_is_function(reject)) return;
  auto& held = pending();
  const Key key{GPOINTER_TO_SIZE(page_id), token};
  auto found = held.find(key);
  if (found == held.end()) {
    held.emplace(key, Pending{-1, JSC_VALUE(g_object_ref(resolve)), JSC_VALUE(g_object_ref(reject))});
    return;
  }
  if (found->second.fd < 0) return fail(reject, "the answer was already asked for");
  Pending p = found->second;
  held.erase(found);
  p.resolve = JSC_VALUE(g_object_ref(resolve));
  p.reject = JSC_VALUE(g_object_ref(reject));
  settle(p);
}

gboolean on_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), tessary::app::kAnswerMessage) != 0) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  GUnixFDList* files = webkit_user_message_get_fd_list(message);
  if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)")) || files == nullptr ||
      g_unix_fd_list_get_length(files) != 1) {
    return TRUE;
  }
  const char* token = nullptr;
  g_variant_get(parameters, "(&s)", &token);
  const int fd = g_unix_fd_list_get(files, 0, nullptr);
  if (fd < 0) return TRUE;
  auto& held = pending();
  const Key key{webkit_web_page_get_id(page), token};
  auto found = held.find(key);
  if (found == held.end()) {
    held.emplace(key, Pending{fd, nullptr, nullptr});
  } else if (found->second.fd >= 0) {
    wipe_file(fd);  // a second file for one token: the first stays
  } else {
    Pending p = found->second;
    held.erase(found);
    p.fd = fd;
    settle(p);
  }
  return TRUE;
}

// A new document of the main frame: the old one's answers go, and only the
// embedded interface's documents get the take function.
void on_window_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  const guint64 page_id = webkit_web_page_get_id(page);
  auto& held = pending();
  for (auto at = held.begin(); at != held.end();) {
    if (at->first.first != page_id) {
      ++at;
      continue;
    }
    drop(at->second);
    at = held.erase(at);
  }
  const char* uri = webkit_frame_get_uri(frame);
  const std::string& origin = page_origin();
  if (origin.empty() || uri == nullptr || !std::string_view(uri).starts_with(origin + "/")) return;
  JSCContext* context = webkit_frame_get_js_context(frame);
  JSCValue* function = jsc_value_new_function(context, kTakeName, G_CALLBACK(take), GSIZE_TO_POINTER(page_id), nullptr,
                                              G_TYPE_NONE, 3, G_TYPE_STRING, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
  JSCValue* global = jsc_context_get_global_object(context);
  jsc_value_object_define_property_data(global, kTakeName, JSC_VALUE_PROPERTY_CONFIGURABLE, function);
  g_object_unref(global);
  g_object_unref(function);
  g_object_unref(context);
}

// The program hands large answers over only to a page whose web process has
// said this: with the file unloadable, they go in the reply instead.
void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), nullptr);
  WebKitUserMessage* loaded = webkit_user_message_new(tessary::app::kAnswerExtensionLoadedMessage, nullptr);
  webkit_web_page_send_message_to_view(page, loaded, nullptr, nullptr, nullptr);  // takes the floating message
}

}  // namespace

// `data`: the embedded interface's origin, as the program gave it.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               GVariant* data) {
  if (data != nullptr && g_variant_is_of_type(data, G_VARIANT_TYPE_STRING)) {
    page_origin() = g_variant_get_string(data, nullptr);
  }
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_cleared), nullptr);
}
