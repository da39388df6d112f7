#pragma once
// The runtime state of the features: one object of each state class, made
// on first use and kept for the life of the application. A feature adds
// state by writing one class in its own folder and asking for it here (or
// through inject::state<T> in a command row); nothing else changes.
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

namespace mbl {

class Services {
 public:
  Services() = default;
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  // The one T of this application. T is default-constructible; the object
  // never moves, so the reference stays valid while the application lives.
  template <class T>
  T& get() {
    std::lock_guard hold(mu_);
    auto& slot = slots_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
  }

 private:
  std::mutex mu_;
  std::map<std::type_index, std::shared_ptr<void>> slots_;
};

}  // namespace mbl
