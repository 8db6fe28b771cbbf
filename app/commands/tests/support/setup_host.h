#pragma once
// A desktop for the setup command tests: the autostart entry goes to a
// folder of the test, and the global shortcut "grabber" refuses the
// shortcuts it is told are taken by another program.
#include <expected>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform/autostart.h"
#include "app/shortcut_rules.h"
#include "app/state/app_state.h"
#include "app/tests/app_state_fixture.h"

namespace tessary::app::setup_test {

class SetupHost final : public AppHost {
 public:
  explicit SetupHost(std::filesystem::path autostart) : autostart_(std::move(autostart)) {}

  void emit(std::string_view event, std::string_view payload) override { recorder.emit(event, payload); }
  platform::Clipboard& clipboard() override { return recorder.clipboard(); }
  std::expected<void, std::string> open_url(const std::string& url) override { return recorder.open_url(url); }
  bool starts_with_session() override { return platform::autostart_enabled(autostart_); }
  std::expected<void, std::string> set_starts_with_session(bool enabled) override {
    static const std::vector<std::string> args = {"--minimized"};
    return platform::set_autostart(autostart_, enabled, args);
  }
  std::expected<void, std::string> replace_global_shortcut(std::string_view previous, std::string_view next) override {
    std::scoped_lock lock(mutex);
    if (taken.contains(std::string(next))) return std::unexpected(shortcut_failure_message(next, "já em uso"));
    if (!previous.empty()) active.erase(std::string(previous));
    if (!next.empty()) active.insert(std::string(next));
    return {};
  }

  void follow_theme(std::string_view theme) override {
    std::scoped_lock lock(mutex);
    themes.emplace_back(theme);
  }

  std::mutex mutex;
  std::vector<std::string> themes;  // what the window was told to follow, in order
  std::set<std::string> taken;      // held by another program
  std::set<std::string> active;     // grabbed by this one
  test::FakeHost recorder;

 private:
  std::filesystem::path autostart_;
};

}  // namespace tessary::app::setup_test
