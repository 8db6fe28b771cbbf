#pragma once
// The test host's release service: an HTTPS feed on loopback offering one
// release whose package is signed by a key made at run time, which the
// state's updater is pointed at, and an installer that only records.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/state/app_state.h"
#include "tests/support/account_server.h"
#include "tests/support/minisign_signer.h"

namespace tessary::test_host {

class RecordingInstaller;

class UpdateDouble {
 public:
  UpdateDouble();
  ~UpdateDouble();

  // Offers `version` with `package` as its package, signed over `signed_text`
  // (the package itself unless a test wants a signature that does not hold),
  // and points the state's release address, key, trust and installer here.
  // With "feedStatus" the feed answers that status in place of the release;
  // "mandatory" marks the release so.
  [[nodiscard]] std::optional<std::string> offer(app::AppState& state, const nlohmann::json& args);

  // {"installed": [package texts in order], "restarts": n, "quits": n}
  [[nodiscard]] nlohmann::json record(int restarts, int quits) const;

 private:
  test::AccountServer feed_;
  test::MinisignSigner signer_;
  std::shared_ptr<RecordingInstaller> installer_;
};

}  // namespace tessary::test_host
