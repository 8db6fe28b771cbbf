/*
 * Stamps each parked sign-in with the lock epoch and empties the two slots, either without waiting
 * or by age.
 */
#include "app/state/pending_sign_ins.h"

#include <utility>

namespace tessary::app {

void PendingSignIns::park(PendingLogin pending) {
  // Read before the wait for the slot: a lock during that wait leaves the older epoch on the
  // sign-in, so discard_made_before still removes it.
  pending.epoch = sessions_.epoch();
  *login() = std::move(pending);
}

void PendingSignIns::park(PendingSsoLogin pending) {
  pending.epoch = sessions_.epoch();
  *sso_login() = std::move(pending);
}

bool PendingSignIns::try_discard() {
  bool busy = false;
  if (std::unique_lock lock(login_mutex_, std::try_to_lock); lock.owns_lock()) {
    login_.reset();
  } else {
    busy = true;
  }
  if (std::unique_lock lock(sso_login_mutex_, std::try_to_lock); lock.owns_lock()) {
    sso_login_.reset();
  } else {
    busy = true;
  }
  return !busy;
}

void PendingSignIns::discard_made_before(std::uint64_t epoch) {
  {
    std::scoped_lock lock(login_mutex_);
    // With epoch 5, a sign-in parked under 4 goes and one parked under 5 stays.
    if (login_ && login_->epoch < epoch) login_.reset();
  }
  std::scoped_lock lock(sso_login_mutex_);
  if (sso_login_ && sso_login_->epoch < epoch) sso_login_.reset();
}

}  // namespace tessary::app
