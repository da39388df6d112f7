// The server's output flood: the fixture server prints many lines (every
// tenth one not UTF-8) and the launcher forwards each as a process-log
// event, logging it as well. Reports the lines forwarded per second, the
// peak resident memory, and how long a stop takes to be answered while the
// flood runs.
//   server_output_bench [lines]   (default 300000)
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "config/settings_store.h"
#include "lib/bridge.h"
#include "lib/command_table.h"
#include "mossbell/server/port_cleanup.h"
#include "mossbell/server/server_stop.h"
#include "platform/current_exe.h"
#include "utils/logging.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// Counts what a real shell would send to the page, serialising each payload
// as the shell does.
class CountingApp : public mbl::App {
 public:
  CountingApp() : runtime_(0, 0) {}
  ~CountingApp() override { runtime_.shutdown(); }
  mbl::Runtime& runtime() override { return runtime_; }
  void emit(mbl::EventName event, const mbl::Json& payload) override {
    const std::string script = mbl::json_string(mbl::write_compact(payload));
    bytes += script.size();
    if (event.name == "process-log") ++lines;
    if (event.name == "process-exit") exits.fetch_add(1);
  }
  std::shared_ptr<mbl::Window> window(std::string_view) override { return nullptr; }
  [[noreturn]] void exit_now(int code) override { std::_Exit(code); }
  std::string package_version() const override { return "bench"; }

  std::atomic<std::uint64_t> lines{0};
  std::atomic<std::uint64_t> bytes{0};
  std::atomic<int> exits{0};

 private:
  mbl::Runtime runtime_;
};

std::string call(CountingApp& app, const char* command) {
  auto answer = std::make_shared<std::promise<std::string>>();
  auto future = answer->get_future();
  mbl::dispatch(mbl::command_table(),
                mbl::Invocation(command, mbl::Json::object(), &app,
                                [answer](bool ok, std::string json) {
                                  answer->set_value((ok ? "" : "error ") + json);
                                }));
  return future.get();
}

void wait_for_exits(CountingApp& app, int count) {
  while (app.exits.load() < count) std::this_thread::sleep_for(1ms);
}

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  const long lines = argc > 1 ? std::atol(argv[1]) : 300000;
  const fs::path root = fs::temp_directory_path() / ("mossbell-bench-" + std::to_string(::getpid()));
  const fs::path exe = root / "app" / "mossbell-launcher";
  fs::create_directories(exe.parent_path() / "data" / "mossbell");
  std::ofstream(exe).put('\n');
  mbl::platform::ScopedExePathOverride placed(exe);
  fs::copy(fs::path(MOSSBELL_FIXTURES_DIR) / "server_version", exe.parent_path() / "data/mossbell/1.0.0",
           fs::copy_options::recursive);
  // The log goes to its file as in a real run; its copy on standard output
  // goes nowhere, and the report to standard error.
  const int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, STDOUT_FILENO);
  if (!mbl::init_logging(exe.parent_path() / "data")) return 1;

  CountingApp app;
  mbl::AppConfig settings = mbl::load_app_config(app);
  settings.lang = "en";
  settings.mossbell.version = {"", "1.0.0", false};
  if (!mbl::write_app_config(app, settings)) return 1;
  // Port 0 always probes free: the flood server listens nowhere, and a
  // server of the machine on the real port must not stop the benchmark.
  mbl::platform::ScopedOverride<std::uint16_t> port(mbl::server_port_slot(), 0);

  // The whole flood, start to end.
  ::setenv("FIXTURE_SERVER", "flood", 1);
  ::setenv("FIXTURE_LINES", std::to_string(lines).c_str(), 1);
  const auto begin = Clock::now();
  if (auto answer = call(app, "start_mossbell"); answer != "null") {
    std::fprintf(stderr, "start failed: %s\n", answer.c_str());
    return 1;
  }
  wait_for_exits(app, 1);
  const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  const auto forwarded = app.lines.load();

  // A stop in the middle of a flood that would last much longer.
  ::setenv("FIXTURE_LINES", "50000000", 1);
  if (call(app, "start_mossbell") != "null") return 1;
  while (app.lines.load() < forwarded + 100000) std::this_thread::sleep_for(1ms);
  const auto stop_begin = Clock::now();
  const auto stopped = call(app, "stop_mossbell");
  const double stop_ms = std::chrono::duration<double, std::milli>(Clock::now() - stop_begin).count();
  wait_for_exits(app, 2);
  const double exit_ms = std::chrono::duration<double, std::milli>(Clock::now() - stop_begin).count();

  std::fprintf(stderr,
               "flood: %ld lines printed, %llu process-log events in %.2f s: %.0f lines/s (%.1f MiB of "
               "payload)\n"
               "stop during a flood: answered %s after %.1f ms, process-exit after %.1f ms\n"
               "peak resident memory: %.1f MiB\n",
               lines, static_cast<unsigned long long>(forwarded), seconds, forwarded / seconds,
               app.bytes.load() / 1048576.0, stopped.c_str(), stop_ms, exit_ms, peak_rss_kib() / 1024.0);
  mbl::flush_log();
  fs::remove_all(root);
  return 0;
}
