#pragma once
// The Git processes that extension installs and repairs run, so that the
// exit clean-up can end every one of them.
#include <cstdint>
#include <mutex>
#include <set>
#include <utility>

namespace mbl {

class GitChildren {
 public:
  void add(std::uint32_t pid) {
    std::lock_guard hold(mu_);
    pids_.insert(pid);
  }
  void remove(std::uint32_t pid) {
    std::lock_guard hold(mu_);
    pids_.erase(pid);
  }
  // Every tracked id, forgotten at once.
  std::set<std::uint32_t> take_all() {
    std::lock_guard hold(mu_);
    return std::exchange(pids_, {});
  }

 private:
  std::mutex mu_;
  std::set<std::uint32_t> pids_;
};

}  // namespace mbl
