#pragma once
// Keys, profiles and a temporary SQLite store for the vault tests.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "crypto/master_key.h"
#include "crypto/rsa_keys.h"
#include "crypto/symmetric_key.h"
#include "store/store.h"
#include "tests/support/temp_dir.h"
#include "vault/session.h"

namespace tessary::vault::testing {

// A fixed master key (the tests never derive one from a password).
crypto::MasterKey test_master_key(std::uint8_t fill = 7);

// One RSA key pair shared by every test of the process (generation is slow).
const crypto::RsaKeyPair& test_key_pair();

// A profile whose user key is wrapped under test_master_key(); with a private
// key sealed under that user key when `with_private_key`.
store::Profile make_profile(const crypto::SymmetricKey& user_key, bool sync_enabled, bool with_private_key);

// A fresh session over a random user key.
struct SessionSetup {
  crypto::SymmetricKey user_key;
  SessionPtr session;
};
SessionSetup make_session(bool sync_enabled = false, bool with_private_key = true);

// The key of an organization row sealed for the session's account (type 4).
std::string org_key_for_member(const crypto::SymmetricKey& org_key);

// A store in a fresh temporary folder, removed with the object.
class TempStore {
 public:
  explicit TempStore(std::shared_ptr<const store::Clock> clock = store::system_wall_clock());
  ~TempStore();
  TempStore(const TempStore&) = delete;
  TempStore& operator=(const TempStore&) = delete;
  const store::Store& store() const { return *store_; }
  const std::filesystem::path& dir() const { return dir_.path(); }

 private:
  test::TempDir dir_;  // outlives the store: members go in reverse order
  std::optional<store::Store> store_;
};

}  // namespace tessary::vault::testing
