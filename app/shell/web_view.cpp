#include "app/shell/web_view.h"

#include <string>

#include "app/app_identity.h"
#include "app/bridge/bridge_protocol.h"
#include "app/logging/logging.h"
#include "app/navigation_policy.h"
#include "app/shell/shell.h"
#include "app/shell/uri_scheme.h"

namespace tessary::app {
namespace {

void open_outside(Shell& shell, const char* uri) {
  log_target(kLogTarget)->info("endereço entregue ao navegador: {}", navigation_log_text(uri));
  auto* opener = shell.plugin<OpenerPlugin>();
  // The opener logs the cause; its text names the whole address, which stays out of the log.
  (void)opener->open_url(uri);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  const auto cause = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED
                         ? NavigationCause::link_click
                         : NavigationCause::other;
  const auto gesture = webkit_navigation_action_is_user_gesture(action) ? UserGesture::yes : UserGesture::no;
  auto verdict = decide_navigation(uri != nullptr ? uri : "", cause, gesture);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && verdict == NavigationDecision::allow) {
    verdict = NavigationDecision::refuse;  // the program has one window
  }
  switch (verdict) {
    case NavigationDecision::allow: webkit_policy_decision_use(decision); break;
    case NavigationDecision::open_externally:
      webkit_policy_decision_ignore(decision);
      open_outside(*static_cast<Shell*>(data), uri);
      break;
    case NavigationDecision::refuse:
      webkit_policy_decision_ignore(decision);
      log_target(kLogTarget)->warn("navegação recusada: {}", navigation_log_text(uri != nullptr ? uri : ""));
      break;
  }
  return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  // A new document has none of the old page's handlers.
  if (event == WEBKIT_LOAD_COMMITTED) shell->page_reloaded();
  if (event == WEBKIT_LOAD_FINISHED) shell->answers().page_loaded(view);
}

gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
  if (g_strcmp0(webkit_user_message_get_name(message), kAnswerExtensionLoadedMessage) != 0) return FALSE;
  static_cast<Shell*>(data)->answers().extension_loaded(view);
  return TRUE;
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer data) {
  // A refused navigation ends here too; its address gets the same treatment.
  log_target(kLogTarget)
      ->error("falha ao carregar {}: {}", navigation_log_text(uri != nullptr ? uri : ""), error->message);
  // No interface to wait for: what waits on its first frame goes on.
  static_cast<Shell*>(data)->first_frame_done();
  return FALSE;
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  // The next process loads the extension anew, or fails to (its file gone with an upgrade).
  static_cast<Shell*>(data)->answers().web_process_ended(view);
  // Ended before its first frame, the page drew none: what waits on it goes on.
  static_cast<Shell*>(data)->first_frame_done();
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
    log_target(kLogTarget)->info("processo da interface encerrado após o bloqueio; recarregando");
  } else {
    log_target(kLogTarget)
        ->error("o processo da interface terminou (motivo {}); recarregando", static_cast<int>(reason));
  }
  webkit_web_view_reload(view);
}

void apply_settings(WebKitWebView* view) {
  WebKitSettings* s = webkit_web_view_get_settings(view);
#ifdef NDEBUG
  webkit_settings_set_enable_developer_extras(s, FALSE);
#else
  webkit_settings_set_enable_developer_extras(s, TRUE);
#endif
  webkit_settings_set_javascript_can_open_windows_automatically(s, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(s, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(s, FALSE);
  webkit_settings_set_allow_modal_dialogs(s, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(s, FALSE);
  webkit_settings_set_enable_html5_local_storage(s, TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(s, FALSE);
  webkit_settings_set_enable_media_stream(s, TRUE);
  webkit_settings_set_javascript_can_access_clipboard(s, FALSE);
  // Lean: one page that never goes back or forward, draws no 3D and plays no sound.
  webkit_settings_set_enable_page_cache(s, FALSE);
  webkit_settings_set_enable_webgl(s, FALSE);
  webkit_settings_set_enable_webaudio(s, FALSE);
  webkit_settings_set_enable_site_specific_quirks(s, FALSE);
  // A flat form interface gains nothing from GPU compositing, which costs
  // about a third of the program's memory and a quarter of its start.
  webkit_settings_set_hardware_acceleration_policy(s, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

gboolean on_zoom_key(GtkWidget*, GdkEventKey* event, gpointer) {
  return is_zoom_key(event->keyval, static_cast<GdkModifierType>(event->state)) ? TRUE : FALSE;
}

gboolean on_zoom_scroll(GtkWidget*, GdkEventScroll* event, gpointer) {
  return (event->state & GDK_CONTROL_MASK) != 0 ? TRUE : FALSE;
}

// Forms the page builds later get the same mark: the web view must not offer
// to fill them from what was typed elsewhere.
constexpr const char* kNoAutofillScript =
    "(() => { const mark = () => { for (const f of document.forms) if (!f.hasAttribute('autocomplete')) "
    "f.setAttribute('autocomplete', 'off'); }; new MutationObserver(mark).observe(document, { childList: true, "
    "subtree: true }); })();";

void apply_window_settings(WebKitWebView* view, WebKitUserContentManager* content, const WindowSettings& settings) {
  if (!settings.drag_drop_enabled) gtk_drag_dest_unset(GTK_WIDGET(view));
  if (!settings.zoom_hotkeys_enabled) {
    g_signal_connect(view, "key-press-event", G_CALLBACK(on_zoom_key), nullptr);
    g_signal_connect(view, "scroll-event", G_CALLBACK(on_zoom_scroll), nullptr);
  }
  if (!settings.general_autofill_enabled) {
    WebKitUserScript* script = webkit_user_script_new(kNoAutofillScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
}

// The answer extension's folder: web-extensions beside the program, where
// the build puts it, or lib/tessary/web-extensions of the program's prefix,
// where the package does; none when it is in neither.
std::optional<std::string> answer_extension_folder() {
  std::error_code failed;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) return std::nullopt;
  const auto here = self.parent_path();
  for (const auto& folder :
       {here / "web-extensions", (here / ".." / "lib" / "tessary" / "web-extensions").lexically_normal()}) {
    if (std::filesystem::exists(folder / "tessary_answer_extension.so", failed)) return folder.string();
  }
  return std::nullopt;
}

// Large answers reach the page through the extension once it says, from the
// page's web process, that it has loaded there (page_answers.h).
void load_answer_extension(WebKitWebContext* context) {
  const auto folder = answer_extension_folder();
  if (!folder) return;
  webkit_web_context_set_web_extensions_directory(context, folder->c_str());
  const std::string origin(kAssetOrigin);
  webkit_web_context_set_web_extensions_initialization_user_data(context, g_variant_new_string(origin.c_str()));
}

}  // namespace

bool is_zoom_key(guint keyval, GdkModifierType state) {
  if ((state & GDK_CONTROL_MASK) == 0) return false;
  switch (keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_minus:
    case GDK_KEY_0:
    case GDK_KEY_KP_Add:
    case GDK_KEY_KP_Subtract:
    case GDK_KEY_KP_0:
    case GDK_KEY_KP_Insert: return true;
    default: return false;
  }
}

void choose_script_engine_tiers() {
  // The page is the program's own, and its baseline-compiled scripts keep up
  // with a 10,000-item vault. The optimizing compilers tier React's largest
  // functions up during the first render after an unlock: on a busy or single
  // core that compile added about 150 ms from the unlock to the rows, typing
  // in the search was no faster for it even later, and the web process held
  // 18 MiB more.
  g_setenv("JSC_useDFGJIT", "false", FALSE);
}

WebKitWebContext* create_web_context(const AppManifest& manifest,
                                     const std::optional<std::filesystem::path>& data_dir) {
  WebKitWebContext* context = nullptr;
  if (data_dir) {
    const auto base = (*data_dir / "webview").string();
    const auto cache = (*data_dir / "webview" / "cache").string();
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", base.c_str(),
                                                                     "base-cache-directory", cache.c_str(), nullptr);
    context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
  } else {
    context = webkit_web_context_new_ephemeral();
  }
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_asset_scheme(context, manifest);
  load_answer_extension(context);
  return context;
}

WebKitWebView* create_web_view(Shell& shell, WebKitWebContext* context, const WindowSettings& settings) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  apply_window_settings(view, content, settings);
  g_object_unref(content);
  apply_settings(view);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
  g_signal_connect(view, "create", G_CALLBACK(on_create), &shell);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission), &shell);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &shell);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), &shell);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &shell);
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), &shell);
  return view;
}

}  // namespace tessary::app
