#pragma once
// The one shape of every test seam of the program: a process-wide slot that
// is empty in a normal run and, while a test holds a ScopedOverride on it,
// holds a value that replaces what the system would answer.
#include <mutex>
#include <optional>
#include <utility>

namespace mbl::platform {

template <class T>
class OverrideSlot {
 public:
  std::optional<T> get() const {
    std::lock_guard hold(mu_);
    return value_;
  }
  std::optional<T> exchange(std::optional<T> value) {
    std::lock_guard hold(mu_);
    return std::exchange(value_, std::move(value));
  }

 private:
  mutable std::mutex mu_;
  std::optional<T> value_;
};

// Sets the slot for as long as the object lives, then puts back what was
// there before (so scopes nest).
template <class T>
class ScopedOverride {
 public:
  ScopedOverride(OverrideSlot<T>& slot, T value)
      : slot_(slot), previous_(slot.exchange(std::move(value))) {}
  ~ScopedOverride() { slot_.exchange(std::move(previous_)); }
  ScopedOverride(const ScopedOverride&) = delete;
  ScopedOverride& operator=(const ScopedOverride&) = delete;

 private:
  OverrideSlot<T>& slot_;
  std::optional<T> previous_;
};

}  // namespace mbl::platform
