/*
 * Keeps the one open store behind a shared mutex and opens it from the configuration. Readers
 * leave with a copy of their own, so a swap need not wait for work that still uses the old store.
 * connect reveals the address and opens the store before install takes the write lock, so the slot
 * stays readable meanwhile.
 */
#include "app/state/store_slot.h"

#include <mutex>
#include <utility>
#include <variant>

#include "app/config/storage_config.h"

namespace tessary::app {

StoreSlot::StoreSlot(ConfigHolder& config, std::shared_ptr<const store::Clock> wall_clock)
    : config_(config), wall_clock_(std::move(wall_clock)) {}

AppResult<store::Store> StoreSlot::require() const {
  std::shared_lock lock(mutex_);
  if (!store_) return std::unexpected(AppError::make("NO_STORAGE", "Banco de dados não configurado"));
  return *store_;
}

std::optional<store::Store> StoreSlot::current() const {
  std::shared_lock lock(mutex_);
  return store_;
}

std::optional<store::Store> StoreSlot::take() {
  std::unique_lock lock(mutex_);
  return std::exchange(store_, std::nullopt);
}

void StoreSlot::install(store::Store store) {
  std::optional<store::Store> old;
  {
    std::unique_lock lock(mutex_);
    old = std::exchange(store_, std::move(store));
  }
  // The old pool goes with its last copy, outside the lock.
}

AppResult<std::optional<store::Store>> StoreSlot::connect() {
  const AppConfig first = config_.current();
  if (!first.storage) return std::optional<store::Store>{};
  auto location = reveal_protected_url(*first.storage);
  if (!location) return std::unexpected(AppError::make("STORAGE_CONFIG", location.error()));
  // The result of the rewrite is ignored: the address is already in hand, so the open below goes
  // on either way.
  if (auto mended = mended_display(*first.storage, *location)) {
    // Rewritten only while the file still names this storage.
    (void)config_.update([&](AppConfig& c) {
      if (c.storage == first.storage) c.storage = std::move(*mended);
    });
  }
  auto opened = store::Store::open(*location, wall_clock_);
  if (!opened) return std::unexpected(AppError::from_store_error(opened.error()));
  // Read again because the update above may have changed the configuration since `first`. The
  // folder is set before install, so no reader takes a copy from the slot ahead of it.
  const AppConfig second = config_.current();
  opened->set_attachments_folder(
      second.attachments_folder ? std::optional<std::filesystem::path>(*second.attachments_folder) : std::nullopt);
  install(*opened);
  return std::optional<store::Store>(std::move(*opened));
}

}  // namespace tessary::app
