#include "async/async_mutex.h"
#include "async/runtime.h"
#include "async/stop_channel.h"
#include "support/fake_app.h"

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>

using namespace mbl;
using mbl::testing::run_task;

TEST(Runtime, BlockingWorkAnswersItsValueOrTheJoinFailureText) {
  Runtime rt(2, 2);
  auto task = [&rt](bool fail) -> asio::awaitable<std::expected<int, std::string>> {
    auto work = [fail] {
      if (fail) throw std::runtime_error("disk on fire");
      return 42;
    };
    co_return co_await spawn_blocking(rt, std::move(work));
  };
  EXPECT_EQ(run_task(rt, task(false)), 42);
  auto failed = run_task(rt, task(true));
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(std::regex_match(failed.error(), std::regex(R"(task \d+ panicked with message "disk on fire")")))
      << failed.error();
}

TEST(AsyncMutex, SerialisesTasksWithoutBlockingWorkers) {
  Runtime rt(2, 2);
  AsyncMutex<int> counter;
  constexpr int kTasks = 200;
  std::atomic<int> finished{0};
  std::promise<void> all_done;
  // A coroutine's closure dies with the statement that starts it, so the
  // task takes what it needs as parameters, which live in its frame.
  auto task = [](AsyncMutex<int>& counter, std::atomic<int>& finished,
                 std::promise<void>& all_done) -> asio::awaitable<void> {
    {
      auto guard = co_await counter.lock();
      const int seen = *guard;
      // Yield while holding the lock: another task must not slip in.
      co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
      *guard = seen + 1;
    }
    // Only once the lock is released, so the check below finds it free.
    if (++finished == kTasks) all_done.set_value();
  };
  for (int i = 0; i < kTasks; ++i) rt.spawn(task(counter, finished, all_done));
  all_done.get_future().wait();
  auto guard = counter.try_lock();
  ASSERT_TRUE(guard.has_value());
  EXPECT_EQ(**guard, kTasks);
}

TEST(StopChannel, DroppingTheSenderWakesTheReceiver) {
  Runtime rt(2, 2);
  for (bool send : {true, false}) {
    auto [tx, rx] = make_stop_channel();
    auto sender = std::make_optional(std::move(tx));
    auto waited = asio::co_spawn(rt.io(), rx.receive(), asio::use_future);
    if (send) {
      run_task(rt, sender->send());
    } else {
      sender.reset();
    }
    EXPECT_EQ(waited.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  }
}

TEST(Runtime, BlockingWorkThatOwnsMemoryIsDestroyedOnce) {
  // The work owns a heap string; destroying it twice corrupts the heap.
  struct Counted {
    std::atomic<int>* destroyed;
    std::string payload = std::string(1000, 'x');
    explicit Counted(std::atomic<int>* d) : destroyed(d) {}
    Counted(Counted&& other) noexcept : destroyed(other.destroyed), payload(std::move(other.payload)) {
      other.destroyed = nullptr;
    }
    ~Counted() {
      if (destroyed) ++*destroyed;
    }
  };
  std::atomic<int> destroyed{0};
  {
    Runtime rt(2, 2);
    auto task = [](Runtime& rt, std::atomic<int>* d) -> asio::awaitable<std::size_t> {
      auto work = [owned = Counted(d)] { return owned.payload.size(); };
      auto size = co_await spawn_blocking(rt, std::move(work));
      co_return *size;
    };
    EXPECT_EQ(run_task(rt, task(rt, &destroyed)), 1000u);
  }
  EXPECT_EQ(destroyed.load(), 1);
}
