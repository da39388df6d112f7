// The desktop window command and the stop that follows the window's end.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "lib/bridge.h"
#include "mossbell/server/desktop_window.h"
#include "mossbell/server/server_control.h"
#include "platform/process.h"
#include "support/fake_app.h"
#include "support/fake_program.h"

namespace mbl {
namespace {

using namespace std::chrono_literals;
using testing::FakeApp;
using testing::FakeWindow;
using testing::run_task;

// A fake application that builds windows the way the shell would.
class WindowingApp : public FakeApp {
 public:
  // Every options set is recorded before `refuse` is checked, so a refused creation still appears
  // in `created`. Otherwise a FakeWindow is registered under the requested label and returned as a
  // plain Window.
  std::expected<std::shared_ptr<Window>, std::string> create_window(const WindowOptions& options) override {
    created.push_back(options);
    if (refuse) return std::unexpected(std::string("no display"));
    return std::shared_ptr<Window>(add_window(options.label));
  }
  // Looks the window up by kDesktopWindowLabel and casts it back to FakeWindow, so tests can read
  // its recorded calls and handlers. The cast holds only because every window here is made by
  // add_window.
  std::shared_ptr<FakeWindow> desktop() {
    return std::static_pointer_cast<FakeWindow>(window(kDesktopWindowLabel));
  }

  std::vector<WindowOptions> created;
  bool refuse = false;
};

// run_task drives the command on the app's runtime until it finishes, so each call returns the
// command's final result.
std::expected<void, std::string> open(WindowingApp& app, std::string url) {
  return run_task(app.runtime(), open_bell_desktop_window(app, std::move(url)));
}

// Polls up to 500 times, 10 ms apart (about five seconds), then checks once more, so a condition
// that turns true during the last sleep still counts.
template <class F>
bool eventually(F done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

TEST(DesktopWindow, OpensOneWindowAndFocusesItOnLaterCalls) {
  WindowingApp app;
  ASSERT_TRUE(open(app, "http://127.0.0.1:8000/"));
  // The first call hands exactly one options set to create_window, and the checks below fix its
  // label, title, address, sizes and flags.
  ASSERT_EQ(app.created.size(), 1u);
  const auto& o = app.created[0];
  EXPECT_EQ(o.label, "mossbell-desktop");
  EXPECT_EQ(o.title, "MossBell Desktop");
  EXPECT_EQ(o.url, "http://127.0.0.1:8000/");
  EXPECT_EQ(o.inner_size, (Size{1200, 800}));
  EXPECT_EQ(o.min_inner_size, (Size{800, 600}));
  EXPECT_TRUE(o.resizable && o.focused && o.centered);

  // Another address does not navigate: the open window only takes the focus.
  ASSERT_TRUE(open(app, "http://127.0.0.1:9999/other"));
  // `created` is still one long after the second call, so the open window was reused, and
  // `handlers` still holds one entry, so the end-of-window handler is not attached again on each
  // call.
  EXPECT_EQ(app.created.size(), 1u);
  EXPECT_EQ(app.desktop()->calls, (std::vector<std::string>{"set_focus"}));
  EXPECT_EQ(app.desktop()->handlers.size(), 1u);
}

TEST(DesktopWindow, RefusesAddressesThatAreNotAbsolute) {
  WindowingApp app;
  // Each address fails as an absolute URL: empty, no scheme, a bare path, and an unclosed IPv6
  // bracket.
  for (const char* url : {"", "127.0.0.1:8000", "/index.html", "http://[::1"}) {
    auto opened = open(app, url);
    ASSERT_FALSE(opened) << url;
    EXPECT_TRUE(opened.error().starts_with("URL 解析失败: ")) << opened.error();
    // The length check requires some parser detail after the fixed prefix, not the prefix alone.
    EXPECT_GT(opened.error().size(), std::string("URL 解析失败: ").size());
  }
  // Nothing was created, so the address is checked before any window is asked for.
  EXPECT_TRUE(app.created.empty());
}

TEST(DesktopWindow, WindowSystemErrorIsReported) {
  WindowingApp app;
  app.refuse = true;
  auto opened = open(app, "http://127.0.0.1:8000/");
  ASSERT_FALSE(opened);
  // The window system's own text follows the command's prefix unchanged.
  EXPECT_EQ(opened.error(), "创建子窗口失败: no display");
}

TEST(DesktopWindow, ClosingTheWindowStopsTheServerAndEndsItsProcessTree) {
  WindowingApp app;
  auto& state = app.services().get<ServerControl>();
  auto [sender, receiver] = make_stop_channel();
  platform::Command sleeper;
  sleeper.program = "sleep";
  sleeper.args = {"30"};
  auto child = platform::spawn(sleeper);
  ASSERT_TRUE(child) << child.error();
  **state.stop_sender().try_lock() = std::move(sender);
  **state.process().try_lock() = (*child)->group();

  // Before opening, the stop sender and the sleeper's process group sit in ServerControl, where a
  // running server keeps them.
  ASSERT_TRUE(open(app, "http://127.0.0.1:8000/"));
  app.desktop()->fire(WindowEvent::close_requested);
  // close_requested alone must not emit the stop event; the stop waits for destroyed.
  EXPECT_TRUE(app.events_named("process-intentional-stop").empty()) << "only the end of the window stops";
  app.desktop()->fire(WindowEvent::destroyed);

  // The stop message reaches the server's watcher and the process is gone.
  run_task(app.runtime(), receiver.receive());
  // wait yields no value here because the sleep 30 child was ended by a signal, not by exiting.
  EXPECT_FALSE((*child)->wait().has_value()) << "ended by a signal";
  // Succeeds only when both locks are taken and both slots are empty, which shows the watcher
  // cleared the sender and the process group after the stop.
  ASSERT_TRUE(eventually([&] {
    auto s = state.stop_sender().try_lock();
    auto p = state.process().try_lock();
    return s && p && !s->operator*().has_value() && !p->operator*();
  }));
  auto events = app.events_named("process-intentional-stop");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].payload.is_null());
}

TEST(DesktopWindow, ClosingWithoutAServerOnlyTellsTheFrontend) {
  WindowingApp app;
  ASSERT_TRUE(open(app, "http://127.0.0.1:8000/"));
  app.desktop()->fire(WindowEvent::destroyed);
  // With no sender or process stored, destroying the window still emits the stop event exactly
  // once; the test polls for it instead of checking immediately.
  ASSERT_TRUE(eventually([&] { return app.events_named("process-intentional-stop").size() == 1; }));
}

}  // namespace
}  // namespace mbl

namespace mbl {
namespace {

TEST(DesktopWindowCommand, TheBridgeTakesTheUrlAndInjectsTheState) {
  WindowingApp app;
  std::promise<std::pair<bool, std::string>> answer;
  auto answered = answer.get_future();
  // Invocation carries the command name, JSON arguments, the app and a callback that gets success
  // plus a JSON reply; the promise turns that callback into a value the test can wait on.
  Invocation call{"open_bell_desktop_window", Json{{"url", "http://127.0.0.1:8000/"}}, &app,
                  [&](bool ok, std::string json) { answer.set_value({ok, json}); }};
  ASSERT_TRUE(invoke_handler(std::move(call)));
  // A successful open answers with the JSON literal null, and the desktop window exists
  // afterwards.
  EXPECT_EQ(answered.get(), std::make_pair(true, std::string("null")));
  EXPECT_TRUE(app.desktop());

  // The second call passes an empty object, so `url` is missing. invoke_handler still returns
  // true, and the refusal arrives through the callback as a quoted JSON string that names the
  // missing key.
  std::promise<std::pair<bool, std::string>> refusal;
  auto refused = refusal.get_future();
  ASSERT_TRUE(invoke_handler({"open_bell_desktop_window", Json::object(), &app,
                              [&](bool ok, std::string json) { refusal.set_value({ok, json}); }}));
  EXPECT_EQ(refused.get(),
            std::make_pair(false, std::string("\"invalid args `url` for command `open_bell_desktop_window`: "
                                              "command open_bell_desktop_window missing required key url\"")));
}

}  // namespace
}  // namespace mbl
