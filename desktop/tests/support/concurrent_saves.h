#pragma once
// Other threads saving the settings while a test's own write runs: each
// adds its own items to the list of known installations through the
// store's locked update. A write that loads, lets go of the lock and then
// writes loses some of them.
#include <fmt/format.h>

#include <thread>
#include <vector>

#include "config/settings_store.h"

namespace mbl::testing {

class ConcurrentSaves {
 public:
  ConcurrentSaves(App& app, int threads, int saves) : count_(threads * saves) {
    for (int t = 0; t < threads; ++t)
      threads_.emplace_back([&app, t, saves] {
        for (int i = 0; i < saves; ++i)
          (void)update_app_config(app, [&](AppConfig& c) {
            c.local_mossbell_list.push_back({fmt::format("/saved/{}/{}", t, i), "1", false});
            return true;
          });
      });
  }
  ~ConcurrentSaves() { join(); }

  void join() {
    for (auto& t : threads_)
      if (t.joinable()) t.join();
  }
  // The items every save together adds.
  std::size_t count() const { return static_cast<std::size_t>(count_); }

 private:
  int count_;
  std::vector<std::thread> threads_;
};

}  // namespace mbl::testing
