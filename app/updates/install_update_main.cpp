// tessary-install-update FILE SIGNATURE-IN-BASE64 VERSION: the updater's root
// helper, started by the program through pkexec. It checks the offered
// package again on a copy of its own, with the key built into the program,
// and only then installs it (app/updates/root_install.h); its exit status
// says why it refused.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>

#include "app/assets/manifest.h"
#include "app/updates/root_install.h"

namespace {

// Only root enters it: the helper's copies are out of every user's reach.
constexpr const char* kStoreParent = "/var/lib/tessary";
constexpr const char* kStore = "/var/lib/tessary/updates";

}  // namespace

int main(int argc, char** argv) {
  using tessary::app::RootInstallOutcome;
  if (::geteuid() != 0) return static_cast<int>(RootInstallOutcome::bad_request);
  ::umask(077);
  const auto offered = tessary::app::read_update_helper_arguments(
      std::span<char* const>(argv, static_cast<std::size_t>(argc)).subspan(argc > 0 ? 1 : 0));
  if (!offered) return static_cast<int>(RootInstallOutcome::bad_request);
  ::mkdir(kStoreParent, 0755);
  ::mkdir(kStore, 0700);
  const tessary::app::RootInstallSetup setup{.store = kStore,
                                             .public_key = std::string(tessary::app::kUpdaterPublicKey)};
  return static_cast<int>(tessary::app::install_offered_package(setup, *offered));
}
