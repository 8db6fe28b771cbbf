#pragma once

#include <memory>

#include <gtk/gtk.h>

#include "app/bridge/command_call.h"
#include "app/dialog_options.h"
#include "app/shell/plugins.h"

namespace tessary::app {

// 5. Dialogs: native open and save dialogs, modal over the calling window.
// Each answers its call once the user closes it: the chosen path(s), or null.
class DialogPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "dialogs"; }
  void open(const DialogOptions& options, GtkWindow* parent, std::unique_ptr<CallResponder> responder) const;
  void save(const DialogOptions& options, GtkWindow* parent, std::unique_ptr<CallResponder> responder) const;
};

}  // namespace tessary::app
