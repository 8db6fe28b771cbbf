#pragma once
// StoreSlot: the open store, if any. Readers take copies (a store is a
// shared handle to its pool) under the slot's read lock; installing and
// taking the store hold its write lock, and the store a change lets go is
// closed outside it, by its last copy.

#include <memory>
#include <optional>
#include <shared_mutex>

#include "app/error.h"
#include "app/state/config_holder.h"
#include "store/clock.h"
#include "store/store.h"

namespace tessary::app {

class StoreSlot {
 public:
  StoreSlot(ConfigHolder& config, std::shared_ptr<const store::Clock> wall_clock);

  // "NO_STORAGE" "Banco de dados não configurado" when none is open.
  [[nodiscard]] AppResult<store::Store> require() const;
  [[nodiscard]] std::optional<store::Store> current() const;
  // Replaces the open store under the write lock.
  void install(store::Store store);
  // Empties the slot under the write lock and gives what it held, for the
  // caller to close.
  [[nodiscard]] std::optional<store::Store> take();
  // Opens the store the configuration names and installs it; nothing when
  // no storage is configured. A failure leaves the installed store in place.
  [[nodiscard]] AppResult<std::optional<store::Store>> connect();

 private:
  ConfigHolder& config_;
  const std::shared_ptr<const store::Clock> wall_clock_;
  mutable std::shared_mutex mutex_;
  std::optional<store::Store> store_;
};

}  // namespace tessary::app
