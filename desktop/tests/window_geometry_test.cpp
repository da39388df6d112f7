/*
 * Checks clamp_to_monitors against a table of monitor layouts, window sizes and size hints, then
 * drives the main-window lifecycle functions on fake windows registered with a FakeApp. Geometry
 * saved on close goes through the settings store, and each "next run" is a fresh FakeApp reading
 * the same launcher's settings, so restore and save are tested as a round trip. FramedWindow makes
 * the outer size differ from the client size, so the tests can tell which of the two is saved and
 * restored.
 */
#include <gtest/gtest.h>

#include "config/settings_store.h"
#include "lib/lifecycle.h"
#include "lib/main_window.h"
#include "lib/monitor_clamp.h"
#include "support/concurrent_saves.h"
#include "support/fake_app.h"
#include "support/temp_launcher.h"

using namespace mbl;
using mbl::testing::FakeWindow;

namespace {

struct ClampCase {
  const char* name;
  std::optional<std::vector<Monitor>> monitors;
  std::optional<Size> outer;
  SizeHint hint;
  Point requested;
  Point expected;
};

// Two side-by-side 1920 by 1080 monitors, and a valid 1200 by 800 size hint used by most cases.
const Monitor kLeft{{0, 0}, {1920, 1080}};
const Monitor kRight{{1920, 0}, {1920, 1080}};
const SizeHint kWindow{true, 1200, 800};

}  // namespace

// A window wholly inside any monitor stays where it was asked; otherwise the point is clamped
// against each monitor in turn, so the last one decides. For example, (5000, 2000) becomes (720,
// 280) on kLeft, then (-1200, 224) on the 1280 by 1024 monitor, since -1280 + 1280 - 1200 = -1200
// and 1024 - 800 = 224.
TEST(ClampToMonitors, Table) {
  const ClampCase cases[] = {
      {"monitors unknown", std::nullopt, Size{1200, 800}, kWindow, {5000, 5000}, {5000, 5000}},
      {"no monitors", std::vector<Monitor>{}, Size{1200, 800}, kWindow, {-9, 7}, {-9, 7}},
      {"fits on the only monitor",
       std::vector{kLeft},
       Size{1200, 800},
       kWindow,
       {720, 280},
       {720, 280}},
      {"wholly on the second monitor",
       std::vector{kLeft, kRight},
       Size{1200, 800},
       kWindow,
       {2000, 100},
       {2000, 100}},
      {"monitor removed: clamped onto the one left",
       std::vector{kLeft},
       Size{1200, 800},
       kWindow,
       {4000, 100},
       {720, 100}},
      {"clamps build on each other and end on the last monitor",
       std::vector<Monitor>{kLeft, {{-1280, 0}, {1280, 1024}}},
       Size{1200, 800},
       kWindow,
       {5000, 2000},
       {-1200, 224}},
      {"invalid hint: the window's outer size",
       std::vector{kLeft},
       Size{1900, 1000},
       SizeHint{false, 10, 10},
       {100, 100},
       {20, 80}},
      {"invalid hint, size unreadable: 1200 by 800",
       std::vector{kLeft},
       std::nullopt,
       SizeHint{},
       {1000, 500},
       {720, 280}},
      {"negative sizes count as 0",
       std::vector{kLeft},
       Size{1200, 800},
       SizeHint{true, -5, -5},
       {1920, 1080},
       {1920, 1080}},
      {"monitor smaller than the window: its top-left corner",
       std::vector<Monitor>{{{0, 0}, {1024, 768}}},
       Size{1200, 800},
       kWindow,
       {300, 300},
       {0, 0}},
      {"too wide only: x to the left edge, y clamped",
       std::vector<Monitor>{{{100, 0}, {1000, 1080}}},
       Size{1200, 800},
       kWindow,
       {700, 900},
       {100, 280}},
      {"a small monitor first does not hide a larger one that holds the window",
       std::vector<Monitor>{{{0, 0}, {800, 600}}, {{800, 0}, {1920, 1080}}},
       Size{1200, 800},
       kWindow,
       {900, 100},
       {900, 100}},
      {"ends on a small last monitor at its corner",
       std::vector<Monitor>{kLeft, {{1920, 0}, {800, 600}}},
       Size{1200, 800},
       kWindow,
       {9000, 9000},
       {1920, 0}},
  };
  for (const auto& c : cases) {
    FakeWindow window("main");
    // Each case starts from a fresh window whose monitor list and outer size are the case's own; a
    // null list stands for monitors that cannot be read.
    window.monitor_list = c.monitors;
    window.outer = c.outer;
    EXPECT_EQ(clamp_to_monitors(window, c.requested, c.hint), c.expected) << c.name;
  }
}

namespace {

// A window whose frame adds to its client area, as real ones do.
class FramedWindow : public FakeWindow {
 public:
  // Outer size is always client size plus this frame, so a 1200 by 800 client gives 1216 by 840
  // outer.
  static constexpr Size kFrame{16, 40};
  explicit FramedWindow(Size inner_size) : FakeWindow("main") { set_inner(inner_size); }
  // Recording the call lets tests tell whether a restore resized the window, and the outer size
  // follows the new client size.
  bool set_inner_size(Size s) override {
    calls.push_back("set_inner_size");
    set_inner(s);
    return true;
  }

 private:
  void set_inner(Size s) {
    inner = s;
    outer = Size{s.width + kFrame.width, s.height + kFrame.height};
  }
};

class MainWindowTest : public ::testing::Test {
 protected:
  AppConfig settings() { return load_app_config(app); }
  void save(const AppConfig& config) { ASSERT_TRUE(write_app_config(app, config)); }
  std::shared_ptr<FramedWindow> open_main(Size inner = {1200, 800}) {
    auto window = std::make_shared<FramedWindow>(inner);
    app.add_window(window);
    return window;
  }

  mbl::testing::TempLauncher launcher;
  mbl::testing::FakeApp app;
};

}  // namespace

TEST_F(MainWindowTest, FirstStartCentresAndTheFirstCloseSavesPositionAndClientSize) {
  auto window = open_main();
  restore_main_window_geometry(app);
  // With nothing saved, the only geometry call on first start is centring.
  EXPECT_EQ(window->calls, std::vector<std::string>{"center"});

  watch_main_window_close(app);
  window->position = Point{100, 50};
  window->close();
  // The close saves the client size 1200 by 800, not the 1216 by 840 outer size.
  EXPECT_EQ(settings().window_position, (WindowPosition{100, 50, 1200, 800}));
}

TEST_F(MainWindowTest, RestoreAndSaveKeepTheSameSizeRunAfterRun) {
  AppConfig config = settings();
  config.window_position = WindowPosition{300, 200, 1000, 700};
  save(config);
  for (int run = 0; run < 3; ++run) {
    mbl::testing::FakeApp next;
    auto window = std::make_shared<FramedWindow>(Size{1200, 800});
    next.add_window(window);
    restore_main_window_geometry(next);
    EXPECT_EQ(window->position, (Point{300, 200})) << run;
    // The client size is restored as saved, so repeated runs never grow by the frame.
    EXPECT_EQ(window->inner, (Size{1000, 700})) << run;
    watch_main_window_close(next);
    window->close();
    EXPECT_EQ(load_app_config(next).window_position, (WindowPosition{300, 200, 1000, 700})) << run;
  }
}

TEST_F(MainWindowTest, SavedGeometryIsClampedAndAnInvalidSizeIsNotRestored) {
  struct Case {
    const char* name;
    WindowPosition saved;
    Point position;
    std::vector<std::string> calls;
  };
  // The expected numbers fit a 1920 by 1080 monitor at the origin: 720 is 1920 - 1200 with the
  // valid saved size, and an invalid saved size only moves the window and never calls
  // set_inner_size.
  const Case cases[] = {
      {"off every monitor",
       {5000, 100, 1200, 800},
       {720, 100},
       {"set_outer_position", "set_inner_size"}},
      // Without a valid saved size the current outer size (1216 by 840) is fitted.
      {"width 0", {5000, 5000, 0, 800}, {704, 240}, {"set_outer_position"}},
      {"height missing", {-50, 10, 1000, std::nullopt}, {0, 10}, {"set_outer_position"}},
  };
  for (const auto& c : cases) {
    AppConfig config = settings();
    config.window_position = c.saved;
    save(config);
    mbl::testing::FakeApp next;
    auto window = std::make_shared<FramedWindow>(Size{1200, 800});
    next.add_window(window);
    restore_main_window_geometry(next);
    EXPECT_EQ(window->position, c.position) << c.name;
    EXPECT_EQ(window->calls, c.calls) << c.name;
  }
}

TEST_F(MainWindowTest, NothingRememberedWhenSwitchedOff) {
  AppConfig config = settings();
  config.remember_window_position = false;
  config.window_position = WindowPosition{10, 20, 900, 700};
  save(config);
  auto window = open_main();
  restore_main_window_geometry(app);
  // Turned off, restore only centres and ignores the saved geometry, and the later close keeps the
  // saved value unchanged.
  EXPECT_EQ(window->calls, std::vector<std::string>{"center"});
  watch_main_window_close(app);
  window->position = Point{400, 400};
  window->close();
  EXPECT_EQ(settings().window_position, (WindowPosition{10, 20, 900, 700}));
}

TEST_F(MainWindowTest, CloseWithUnreadableGeometry) {
  auto window = open_main();
  watch_main_window_close(app);
  // Without a readable position nothing is written, not even a size.
  window->position = std::nullopt;
  window->close();
  EXPECT_EQ(settings().window_position, std::nullopt) << "no position, nothing saved";

  window->position = Point{1, 2};
  // With both sizes unreadable, the saved size falls back to 1200 by 800.
  window->inner = std::nullopt;
  window->outer = std::nullopt;
  window->close();
  EXPECT_EQ(settings().window_position, (WindowPosition{1, 2, 1200, 800}));

  window->position = Point{3000, 2};
  window->inner = Size{1000, 600};
  // With the monitors unreadable, the off-screen position is saved as it is, not clamped.
  window->monitor_list = std::nullopt;
  window->close();
  EXPECT_EQ(settings().window_position, (WindowPosition{3000, 2, 1000, 600}))
      << "monitors unknown: the position is kept";
}

// The geometry is written under the settings' lock: saves of other keys
// from other threads meanwhile all stay.
TEST_F(MainWindowTest, CloseLosesNoConcurrentSave) {
  auto window = open_main();
  watch_main_window_close(app);
  mbl::testing::ConcurrentSaves saves(app, 3, 20);
  for (int i = 0; i < 40; ++i) {
    window->position = Point{i, 10};
    window->close();
  }
  saves.join();
  const AppConfig config = settings();
  EXPECT_EQ(config.local_mossbell_list.size(), saves.count());
  // Each close saves the position, so the last one, i equal to 39, wins, and the background saves'
  // count proves none of them was overwritten.
  EXPECT_EQ(config.window_position, (WindowPosition{39, 10, 1200, 800}));
}

TEST_F(MainWindowTest, WithoutAMainWindowNothingHappens) {
  // Only the desktop window exists, so every call below must neither touch it nor attach handlers
  // to it.
  auto desktop = app.add_window("mossbell-desktop");
  restore_main_window_geometry(app);
  watch_main_window_close(app);
  watch_main_window_destroyed(app);
  focus_main_window(app);
  EXPECT_TRUE(desktop->calls.empty());
  EXPECT_TRUE(desktop->handlers.empty());
}

TEST_F(MainWindowTest, DestroyedMainWindowClosesTheDesktopWindow) {
  auto window = open_main();
  watch_main_window_destroyed(app);
  // Firing destroyed before any desktop window exists must not fail.
  window->fire(WindowEvent::destroyed);  // no desktop window: nothing to do
  auto desktop = app.add_window("mossbell-desktop");
  window->fire(WindowEvent::close_requested);
  EXPECT_TRUE(desktop->calls.empty()) << "a close request alone leaves it";
  window->fire(WindowEvent::destroyed);
  // Only the main window's destruction closes the desktop window, exactly once.
  EXPECT_EQ(desktop->calls, std::vector<std::string>{"close"});
}

TEST_F(MainWindowTest, SecondInstanceBringsTheMainWindowForward) {
  auto window = open_main();
  focus_main_window(app);
  // A second start restores and focuses the main window in this exact order: show, unminimize,
  // then set_focus.
  EXPECT_EQ(window->calls, (std::vector<std::string>{"show", "unminimize", "set_focus"}));
}
