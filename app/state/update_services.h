#pragma once
// What the self-updater works with besides the configuration's release-feed
// address: the key that signs packages, the trust store of its requests and
// the installer it hands verified packages to. Not part of the saved
// configuration; tests replace them with a local HTTPS double, a key of
// their own and a recording installer.

#include <memory>
#include <string>

#include "app/assets/manifest.h"
#include "app/platform/package_installer.h"

namespace tessary::app {

struct UpdateServices {
  // Base64 of the minisign public key file that packages must be signed with.
  std::string public_key{kUpdaterPublicKey};
  // PEM file of the certificate authorities to trust; empty for the system store.
  std::string ca_file;
  std::shared_ptr<platform::PackageInstaller> installer = platform::system_package_installer();
};

}  // namespace tessary::app
