// Any text the page posts must be refused or read without a crash, and the
// shell's own argument readers must cope with whatever arguments it carries.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/bridge/bridge_protocol.h"
#include "app/bridge/command_acl.h"
#include "app/dialog_options.h"
#include "app/navigation_policy.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (auto gesture : {tessary::app::UserGesture::yes, tessary::app::UserGesture::no}) {
    (void)tessary::app::decide_navigation(text, tessary::app::NavigationCause::link_click, gesture);
  }
  (void)tessary::app::navigation_log_text(text);
  auto request = tessary::app::parse_bridge_message(text);
  if (!request) return 0;
  (void)tessary::app::admit_command(request->command, "main", tessary::app::CallOrigin::embedded_page,
                                    tessary::app::main_window_grants());
  (void)tessary::app::parse_listen_args(request->args);
  (void)tessary::app::parse_unlisten_args(request->args);
  if (auto options = tessary::app::parse_dialog_options(request->args, "plugin:dialog|open")) {
    (void)tessary::app::open_dialog_answer(*options, {"/a", "/b"});
  }
  (void)tessary::app::reject_reply(request->args);
  return 0;
}
