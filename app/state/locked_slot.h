#pragma once
// A value and the lock that guards it, kept together: the value is reached
// only through LockedSlot, which holds the lock for as long as it lives.

#include <mutex>
#include <utility>

namespace tessary::app {

// A slot and its lock, held for as long as this lives (or until unlock()).
template <class T>
class LockedSlot {
 public:
  LockedSlot(std::mutex& mutex, T& value) : lock_(mutex), value_(&value) {}
  [[nodiscard]] T& operator*() const { return *value_; }
  [[nodiscard]] T* operator->() const { return value_; }
  // Lets the slot go early; the slot is not to be touched through this after.
  void unlock() { lock_.unlock(); }

 private:
  std::unique_lock<std::mutex> lock_;
  T* value_;
};

// A value with a lock of its own: read as a copy, changed through lock().
template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}

  [[nodiscard]] T get() const {
    std::scoped_lock lock(mutex_);
    return value_;
  }
  [[nodiscard]] LockedSlot<T> lock() { return {mutex_, value_}; }

 private:
  mutable std::mutex mutex_;
  T value_;
};

}  // namespace tessary::app
