#include "lib/monitor_clamp.h"
#include "support/fake_app.h"

#include <gtest/gtest.h>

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

const Monitor kLeft{{0, 0}, {1920, 1080}};
const Monitor kRight{{1920, 0}, {1920, 1080}};
const SizeHint kWindow{true, 1200, 800};

}  // namespace

TEST(ClampToMonitors, Table) {
  const ClampCase cases[] = {
      {"monitors unknown", std::nullopt, Size{1200, 800}, kWindow, {5000, 5000}, {5000, 5000}},
      {"no monitors", std::vector<Monitor>{}, Size{1200, 800}, kWindow, {-9, 7}, {-9, 7}},
      {"fits on the only monitor", std::vector{kLeft}, Size{1200, 800}, kWindow, {720, 280}, {720, 280}},
      {"wholly on the second monitor", std::vector{kLeft, kRight}, Size{1200, 800}, kWindow,
       {2000, 100}, {2000, 100}},
      {"monitor removed: clamped onto the one left", std::vector{kLeft}, Size{1200, 800}, kWindow,
       {4000, 100}, {720, 100}},
      {"clamps build on each other and end on the last monitor",
       std::vector<Monitor>{kLeft, {{-1280, 0}, {1280, 1024}}}, Size{1200, 800}, kWindow,
       {5000, 2000}, {-1200, 224}},
      {"invalid hint: the window's outer size", std::vector{kLeft}, Size{1900, 1000},
       SizeHint{false, 10, 10}, {100, 100}, {20, 80}},
      {"invalid hint, size unreadable: 1200 by 800", std::vector{kLeft}, std::nullopt, SizeHint{},
       {1000, 500}, {720, 280}},
      {"negative sizes count as 0", std::vector{kLeft}, Size{1200, 800}, SizeHint{true, -5, -5},
       {1920, 1080}, {1920, 1080}},
      {"monitor smaller than the window: its top-left corner", std::vector<Monitor>{{{0, 0}, {1024, 768}}},
       Size{1200, 800}, kWindow, {300, 300}, {0, 0}},
      {"too wide only: x to the left edge, y clamped", std::vector<Monitor>{{{100, 0}, {1000, 1080}}},
       Size{1200, 800}, kWindow, {700, 900}, {100, 280}},
      {"a small monitor first does not hide a larger one that holds the window",
       std::vector<Monitor>{{{0, 0}, {800, 600}}, {{800, 0}, {1920, 1080}}}, Size{1200, 800}, kWindow,
       {900, 100}, {900, 100}},
      {"ends on a small last monitor at its corner", std::vector<Monitor>{kLeft, {{1920, 0}, {800, 600}}},
       Size{1200, 800}, kWindow, {9000, 9000}, {1920, 0}},
  };
  for (const auto& c : cases) {
    FakeWindow window("main");
    window.monitor_list = c.monitors;
    window.outer = c.outer;
    EXPECT_EQ(clamp_to_monitors(window, c.requested, c.hint), c.expected) << c.name;
  }
}
