#include "app/shell/dialogs.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessary::app {
namespace {

struct PendingDialog {
  DialogOptions options;
  bool save = false;
  std::unique_ptr<CallResponder> responder;
};

std::string upper(const std::string& s) {
  g_autofree char* u = g_ascii_strup(s.c_str(), -1);
  return u;
}

void add_filters(GtkFileChooser* chooser, const DialogOptions& options) {
  for (const auto& f : options.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) {
      // Patterns are case-sensitive; take the usual two spellings.
      gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
      gtk_file_filter_add_pattern(filter, ("*." + upper(ext)).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

void apply_default_path(GtkFileChooser* chooser, const DialogOptions& options, bool save) {
  if (!options.default_path) return;
  const std::string& path = *options.default_path;
  if (g_path_is_absolute(path.c_str())) {
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, path.c_str());
      return;
    }
    g_autofree char* dir = g_path_get_dirname(path.c_str());
    g_autofree char* base = g_path_get_basename(path.c_str());
    gtk_file_chooser_set_current_folder(chooser, dir);
    if (save) gtk_file_chooser_set_current_name(chooser, base);
    else gtk_file_chooser_set_filename(chooser, path.c_str());
    return;
  }
  if (save) gtk_file_chooser_set_current_name(chooser, path.c_str());
}

std::optional<std::string> existing_folder(const char* path) {
  if (path == nullptr || !g_file_test(path, G_FILE_TEST_IS_DIR)) return std::nullopt;
  return std::string(path);
}

// Without a folder of its own a save dialog would open in the working folder
// the program was started from.
void apply_start_folder(GtkFileChooser* chooser, const DialogOptions& options) {
  const auto folder = save_dialog_start_folder(
      options, existing_folder(g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS)), existing_folder(g_get_home_dir()));
  if (folder) gtk_file_chooser_set_current_folder(chooser, folder->c_str());
}

// The files the program's dialogs chose (exports, recovery kits, imports):
// the chooser records every accepted file in the desktop's recent list, for
// any program's dialog to offer later. GTK's own switch for the list
// (gtk-recent-files-enabled) is no answer: with it off, the chooser's next
// record rewrites the list empty, dropping every other program's entries.
// Touched on the GTK thread only.
std::set<std::string>& chosen_uris() {
  static std::set<std::string> uris;
  return uris;
}

// Takes the chosen files back out of the list and writes it at once, so
// the file on disk holds them for no longer than the write that put them
// there. Runs after GTK's own handler, which writes the list.
void forget_chosen_files(GtkRecentManager* manager, gpointer) {
  bool removed = false;
  for (const auto& uri : chosen_uris()) {
    if (gtk_recent_manager_has_item(manager, uri.c_str())) {
      removed = gtk_recent_manager_remove_item(manager, uri.c_str(), nullptr) || removed;
    }
  }
  if (removed) g_signal_emit_by_name(manager, "changed");
}

void keep_out_of_recent_list(const std::vector<std::string>& paths) {
  static const gulong watch =
      g_signal_connect(gtk_recent_manager_get_default(), "changed", G_CALLBACK(forget_chosen_files), nullptr);
  (void)watch;
  for (const auto& path : paths) {
    g_autofree char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (uri != nullptr) chosen_uris().insert(uri);
  }
  // Entries an earlier run left go too.
  forget_chosen_files(gtk_recent_manager_get_default(), nullptr);
}

std::vector<std::string> chosen_paths(GtkFileChooser* chooser) {
  std::vector<std::string> out;
  GSList* files = gtk_file_chooser_get_files(chooser);
  for (GSList* it = files; it != nullptr; it = it->next) {
    g_autofree char* path = g_file_get_path(G_FILE(it->data));
    if (path != nullptr) out.emplace_back(path);
  }
  g_slist_free_full(files, g_object_unref);
  return out;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
  std::vector<std::string> paths;
  if (response == GTK_RESPONSE_ACCEPT) paths = chosen_paths(GTK_FILE_CHOOSER(dialog));
  keep_out_of_recent_list(paths);
  nlohmann::json answer = nullptr;
  if (pending->save) {
    if (!paths.empty()) answer = paths.front();
  } else {
    answer = open_dialog_answer(pending->options, paths);
  }
  pending->responder->resolve(answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  g_object_unref(dialog);
}

void show(const DialogOptions& options, bool save, GtkWindow* parent, std::unique_ptr<CallResponder> responder) {
  const auto action = save                ? GTK_FILE_CHOOSER_ACTION_SAVE
                      : options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                          : GTK_FILE_CHOOSER_ACTION_OPEN;
  const std::string title = dialog_title(options, save);
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title.c_str(), parent, action, save ? "_Salvar" : "_Abrir", "_Cancelar");
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_select_multiple(chooser, !save && options.multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  add_filters(chooser, options);
  if (save) apply_start_folder(chooser, options);
  apply_default_path(chooser, options, save);
  auto* pending = new PendingDialog{options, save, std::move(responder)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

void DialogPlugin::open(const DialogOptions& options, GtkWindow* parent,
                        std::unique_ptr<CallResponder> responder) const {
  show(options, false, parent, std::move(responder));
}

void DialogPlugin::save(const DialogOptions& options, GtkWindow* parent,
                        std::unique_ptr<CallResponder> responder) const {
  show(options, true, parent, std::move(responder));
}

}  // namespace tessary::app
