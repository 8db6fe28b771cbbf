#pragma once
// What the command benchmarks share: an AppState over a fresh data folder,
// with a runtime and a host that goes nowhere, and a call as the dispatcher
// makes it (a CommandArgs, the command function, the answer JSON text).

#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/commands/args.h"
#include "app/commands/dispatcher.h"
#include "app/runtime.h"
#include "app/state/app_state.h"
#include "store/store.h"

namespace tessary::bench {

inline std::filesystem::path fresh_dir() {
  std::random_device device;
  auto dir = std::filesystem::temp_directory_path() /
             ("tessary-commands-bench-" + std::to_string(device()) + std::to_string(device()));
  std::filesystem::create_directories(dir);
  return dir;
}

// The commands never reach the desktop here: events and the clipboard go nowhere.
class NullClipboard final : public app::platform::Clipboard {
 public:
  std::expected<void, std::string> offer_secret(crypto::SecretText) override { return {}; }
  void clear_if_holds(const app::platform::ClipboardDigest&) override {}
};

class NullHost final : public app::AppHost {
 public:
  void emit(std::string_view, std::string_view) override {}
  app::platform::Clipboard& clipboard() override { return board_; }
  std::expected<void, std::string> open_url(const std::string&) override { return {}; }
  bool starts_with_session() override { return false; }

 private:
  NullClipboard board_;
};

// The data folder goes with the world; a store left in `store` is closed first.
struct CommandWorld {
  CommandWorld() : dir(fresh_dir()) {}
  ~CommandWorld() {
    runtime.shutdown();
    if (store) store->close();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  CommandWorld(const CommandWorld&) = delete;
  CommandWorld& operator=(const CommandWorld&) = delete;

  app::commands::CommandAnswer call(app::commands::CommandFunction f, std::string_view name, nlohmann::json args) {
    app::commands::CommandArgs a(name, std::move(args));
    return f(&state, a);
  }

  std::filesystem::path dir;
  app::Runtime runtime{2, 2};
  NullHost host;
  app::AppState state{dir, app::AppConfig{}, runtime, host};
  std::optional<store::Store> store;
};

}  // namespace tessary::bench
