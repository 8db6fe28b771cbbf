#pragma once
// SyncError: what an engine step (push, attachment pass, pull, clean-up)
// fails with. Only the driver turns it into the application's error.

#include <expected>
#include <string>
#include <variant>

#include "api/api_error.h"
#include "store/store_error.h"

namespace tessary::sync {

class SyncError {
 public:
  enum class Kind { Api, Store, ProfileNotFound };

  [[nodiscard]] static SyncError api(api::ApiError error) { return SyncError(std::move(error)); }
  [[nodiscard]] static SyncError store(store::StoreError error) { return SyncError(std::move(error)); }
  [[nodiscard]] static SyncError profile_not_found() { return SyncError(ProfileMissing{}); }

  [[nodiscard]] Kind kind() const { return static_cast<Kind>(value_.index()); }
  [[nodiscard]] bool is(Kind kind) const { return this->kind() == kind; }
  // The carried error, or null for another kind.
  [[nodiscard]] const api::ApiError* api_error() const { return std::get_if<api::ApiError>(&value_); }
  [[nodiscard]] const store::StoreError* store_error() const { return std::get_if<store::StoreError>(&value_); }

  // The display text: the carried error's own text, or "perfil não encontrado".
  [[nodiscard]] std::string message() const;

  friend bool operator==(const SyncError&, const SyncError&) = default;

 private:
  struct ProfileMissing {
    friend bool operator==(ProfileMissing, ProfileMissing) = default;
  };
  using Value = std::variant<api::ApiError, store::StoreError, ProfileMissing>;
  explicit SyncError(Value value) : value_(std::move(value)) {}
  Value value_;
};

template <class T>
using SyncResult = std::expected<T, SyncError>;

}  // namespace tessary::sync
