#pragma once
// SyncContext: what the driver lends every engine step for one run.

#include <string>

#include "api/api_client.h"
#include "crypto/secret_text.h"
#include "store/store.h"

namespace tessary::sync {

struct SyncContext {
  api::ApiClient api;               // the profile's account server for this run
  store::Store store;               // the open store holding the profile
  crypto::SecretText access_token;  // put on every request
  std::string tenant;               // the profile's tenant value, sent as its header
};

}  // namespace tessary::sync
